/*
 * Steps one cell in the piece's direction, then tests the result against the board's edges; on
 * false the two targets still hold the cell outside the board.
 */
#include "BoardRules.h"

bool pointedCell(int column, int row, PIECE_DIRECTION direction, int& targetColumn,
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
