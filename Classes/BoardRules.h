#pragma once

#include "GameTypes.h"

// The rules' numbers, and the rules that the board, the scoring and the tools watching a game
// share: where a piece points, which cells connect, which point at their own colour, how a group
// spreads, and what a score entry is worth.

// 6 columns by 8 rows, row 0 at the bottom, cell index = row × 6 + column. Rows 0 to 6 are the
// play area; row 7 is drawn but never touched, connected or searched.
inline constexpr int kBoardColumns = 6;
inline constexpr int kBoardRows = 8;
inline constexpr int kPlayRows = 7;
// Cells of the board, and so the piece sprites and the score entries a slot can hold.
inline constexpr int kBoardCells = kBoardColumns * kBoardRows;
inline constexpr int kPlayCells = kBoardColumns * kPlayRows;
// The ring of per-check group slots.
inline constexpr int kGroupSlots = 50;
// Seconds on the clock before bonus seconds.
inline constexpr int kPlaySeconds = 60;
// The two stored records.
inline constexpr const char* kBestScoreKey = "BEST_SCORE";
inline constexpr const char* kLastScoreKey = "LAST_SCORE";

// The colours skin `skin` (0 to 9) deals its games' three from, into `out`; returns how many.
int skinPalette(int skin, PIECE_COLOR out[11]);

inline int cellColumn(int idx) { return idx % kBoardColumns; }
inline int cellRow(int idx) { return idx / kBoardColumns; }
inline int cellIndex(int column, int row) { return row * kBoardColumns + column; }
inline bool inPlayArea(int column, int row) {
  return column >= 0 && column < kBoardColumns && row >= 0 && row < kPlayRows;
}

// The cell a piece at (column, row) pointing in `direction` points at, worked out from column
// and row so that an edge piece never points into the next or previous row. False when it is
// off the board.
inline bool pointedCell(int column, int row, PIECE_DIRECTION direction, int& targetColumn,
                        int& targetRow) {
  targetColumn = column;
  targetRow = row;
  switch (direction) {
    case PIECE_DIRECTION_UP:
      ++targetRow;
      break;
    case PIECE_DIRECTION_RIGHT:
      ++targetColumn;
      break;
    case PIECE_DIRECTION_DOWN:
      --targetRow;
      break;
    case PIECE_DIRECTION_LEFT:
      --targetColumn;
      break;
  }
  return targetColumn >= 0 && targetColumn < kBoardColumns && targetRow >= 0 &&
         targetRow < kBoardRows;
}

// What a score entry of `value` (chain step × group size) adds: points, and bonus seconds for
// more than three.
inline int entryPoints(int value) { return (value - 1) * 200 - 100; }
inline int entryBonusSeconds(int value) { return value > 3 ? value - 3 : 0; }

// The rules below read a board through three questions, asked by cell index of the play area:
//   bool occupied(int idx) const; int color(int idx) const; PIECE_DIRECTION direction(int idx)
//   const;
// (the board's records, or what a player sees of it).

// Whether the piece in `idx` points at a cell of the play area that is occupied by its colour.
template <class Board>
bool pointsAtOwnColour(const Board& board, int idx) {
  int column = 0;
  int row = 0;
  if (!pointedCell(cellColumn(idx), cellRow(idx), board.direction(idx), column, row) ||
      row >= kPlayRows) {
    return false;
  }
  const int target = cellIndex(column, row);
  return board.occupied(target) && board.color(target) == board.color(idx);
}

// Same-coloured occupied cells of the play area connect when one points at the other.
template <class Board>
bool cellsConnect(const Board& board, int a, int b) {
  auto pointsAt = [&board](int from, int to) {
    int column = 0;
    int row = 0;
    return pointedCell(cellColumn(from), cellRow(from), board.direction(from), column, row) &&
           cellIndex(column, row) == to;
  };
  return cellRow(a) < kPlayRows && cellRow(b) < kPlayRows && board.color(a) == board.color(b) &&
         board.occupied(a) && board.occupied(b) && (pointsAt(a, b) || pointsAt(b, a));
}

// How a group spreads from `start`: breadth first, level by level, each cell's neighbours below,
// left, right and above; every cell not yet taken that connects to a cell of the group is
// handed to take(idx), which must take it.
template <class Board, class IsTaken, class Take>
void spreadGroup(const Board& board, int start, IsTaken isTaken, Take take) {
  int queue[kBoardCells];
  int size = 0;
  queue[size++] = start;
  for (int next = 0; next < size; ++next) {
    const int cell = queue[next];
    const int column = cellColumn(cell);
    const int row = cellRow(cell);
    const int neighbours[4][2] = {
        {column, row - 1}, {column - 1, row}, {column + 1, row}, {column, row + 1}};
    for (const auto& [nc, nr] : neighbours) {
      if (nc < 0 || nc >= kBoardColumns || nr < 0 || nr >= kBoardRows) {
        continue;
      }
      const int neighbour = cellIndex(nc, nr);
      if (isTaken(neighbour) || !cellsConnect(board, cell, neighbour) || size == kBoardCells) {
        continue;
      }
      take(neighbour);
      queue[size++] = neighbour;
    }
  }
}

// The board's own records as the rules read them.
struct RecordedBoard {
  const PIECE_INFO* cells;
  bool occupied(int idx) const { return cells[idx].piece_state; }
  int color(int idx) const { return cells[idx].color; }
  PIECE_DIRECTION direction(int idx) const { return cells[idx].direction; }
};
