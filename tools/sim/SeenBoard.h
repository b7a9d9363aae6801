#pragma once

#include <array>

#include "BoardRules.h"

class GameScene;

namespace tools {

// The play area (6 columns, rows 0 to 6 from the bottom) as a player sees it on screen: for
// each cell, whether a settled piece is drawn there (at rest at the cell's centre, full size
// and opacity, square to the board, not blinking or vanishing) and, if so, its colour and
// direction. Everything else (a piece turning, falling, blinking or fading, an empty cell, a
// board greyed by the pause) is unknown. Bots decide from this alone.
struct SeenBoard {
  static constexpr int kColumns = kBoardColumns;
  static constexpr int kRows = kPlayRows;
  static constexpr int kCells = kPlayCells;

  struct Cell {
    bool settled = false;
    int color = -1;
    int direction = 0;  // quarter turns clockwise from up
  };
  std::array<Cell, kCells> cells{};

  int settledCount() const;
};

// Reads the drawn board: the pieces' sprites (where they are, how they are turned, tinted,
// scaled and faded) and their overlays, never the board's records.
SeenBoard lookAt(const GameScene& scene);

// The size of the closed group that turning the piece in `cell` by `quarterTurns` (1 to 3, or
// 0 for the board as it stands) would make, judged on the seen board with the game's rules
// (same-coloured neighbours connect when one points at the other; a group is closed when every
// member points at a settled piece of its colour in the play area); 0 when it would close none.
int closedGroupAfterTurn(const SeenBoard& board, int cell, int quarterTurns);

// Whether the piece in `cell`, turned by `quarterTurns`, would point at a settled piece of its
// own colour (a connector a later turn can close).
bool pointsAtOwnColour(const SeenBoard& board, int cell, int quarterTurns);

}  // namespace tools
