#pragma once

#include "BoardRules.h"
#include "engine/Geometry.h"

// Screen point of the centre of board cell (column, row), rows counted from the bottom; rows 8
// and above are the points above the board that new pieces fall from. Cells stay square: both
// pitches use the horizontal scale.
engine::Vec2 cellCentre(int column, int row, int pos_y);
