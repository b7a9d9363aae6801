#pragma once

#include "engine/Geometry.h"

// Screen point of the centre of board cell (column, row), rows counted from the bottom; rows 8
// and above are the points above the board that new pieces fall from. Cells stay square: both
// pitches use the horizontal scale.
engine::Vec2 cellCentre(int column, int row, int pos_y);

// Column and row of a board cell index.
inline int cellColumn(int idx) { return idx % 6; }
inline int cellRow(int idx) { return idx / 6; }
