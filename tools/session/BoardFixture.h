#pragma once

#include "GameTypes.h"

class GameScene;

namespace tools {

// Puts a piece in a cell of the running play scene to build a fixture: the cell's record and
// its sprite (visible when occupied, at the cell centre, idle, drawn as the record says).
void setBoardCell(GameScene& scene, int idx, PIECE_COLOR color, PIECE_DIRECTION direction,
                  bool occupied);

// Screen point of the centre of a board cell of the running play scene (of a play scene at the
// top of the screen when none runs).
struct CellPoint {
  float x = 0;
  float y = 0;
};
CellPoint cellPoint(const GameScene* scene, int idx);

}  // namespace tools
