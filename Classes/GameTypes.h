#pragma once

#include <cstdint>

// The board's shared types: colours, directions, one cell's record, and the outcome of a
// connector refresh.

enum PIECE_COLOR : int32_t {
  PIECE_COLOR_Black = 0,
  PIECE_COLOR_Blue = 1,
  PIECE_COLOR_RightBlue = 2,
  PIECE_COLOR_Green = 3,
  PIECE_COLOR_RightPink = 4,
  PIECE_COLOR_Gray = 5,
  PIECE_COLOR_Red = 6,
  PIECE_COLOR_White = 7,
  PIECE_COLOR_Yellow = 8,
  PIECE_COLOR_Orange = 9,
  PIECE_COLOR_Pink = 10,
  PIECE_COLOR_DarkYellow = 11,
  // The pause grey: laid over a piece, never stored in a cell.
  PIECE_COLOR_Shadow = 12,
};

// Clockwise; direction d is drawn turned d × 90 degrees.
enum PIECE_DIRECTION : int32_t {
  PIECE_DIRECTION_UP = 0,
  PIECE_DIRECTION_RIGHT = 1,
  PIECE_DIRECTION_DOWN = 2,
  PIECE_DIRECTION_LEFT = 3,
};

struct PIECE_INFO {
  int32_t piece_idx = 0;     // the sprite shown in the cell (stale when the cell is empty)
  bool piece_state = false;  // occupied
  PIECE_COLOR color = PIECE_COLOR_Black;
  PIECE_DIRECTION direction = PIECE_DIRECTION_UP;
};

struct REFRESH_PIECE_INFO {
  int32_t start_idx = 0;  // start cell of the pending group that was cancelled
  bool refresh_state = false;
};
