/*
 * Turns the sprites of a running game into a board of cells as a player would read it, and works
 * out on that board what a turn would achieve. lookAt fills a SeenBoard from the pieces at rest
 * and leaves the other cells unsettled; pointsAtOwnColour and closedGroupAfterTurn then use this
 * snapshot alone. Cells are numbered row by row, and a direction is a count of quarter turns from
 * 0 to 3.
 */
#include "SeenBoard.h"

#include <cmath>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"

namespace tools {

namespace {
// Pixels and degrees within which a sprite counts as at rest.
constexpr float kPlaceSlack = 0.5f;
constexpr float kAngleSlack = 0.01f;

// Compares exact RGB values over the enum from PIECE_COLOR_Black to PIECE_COLOR_DarkYellow; a
// colour added outside that span would not be recognised.
int colourOfTint(engine::Color3B tint) {
  for (int c = PIECE_COLOR_Black; c <= PIECE_COLOR_DarkYellow; ++c) {
    const engine::Color3B candidate = pieceTint(static_cast<PIECE_COLOR>(c));
    if (candidate.r == tint.r && candidate.g == tint.g && candidate.b == tint.b) {
      return c;
    }
  }
  return -1;  // the pause grey, or something no cell holds
}

bool squareAngle(float degrees, int& quarterTurns) {
  const float turns = degrees / 90.0f;
  const float whole = std::round(turns);
  // The gap is turned back into degrees before the test: 89.995 is 0.005 off and counts as one
  // quarter turn, 89.9 is 0.1 off and does not.
  if (std::fabs(turns - whole) * 90.0f > kAngleSlack) {
    return false;
  }
  // In C++ the remainder of a negative number is negative, hence the + 4: -90 degrees is -1 turn
  // and becomes 3, while 450 is 5 turns and becomes 1.
  quarterTurns = ((static_cast<int>(whole) % 4) + 4) % 4;
  return true;
}

// The cell a piece at `cell` pointing `direction` points at, or -1 off the play area.
int pointed(int cell, int direction) {
  const int column = cell % SeenBoard::kColumns;
  const int row = cell / SeenBoard::kColumns;
  switch (direction) {
    case 0:
      return row + 1 < SeenBoard::kRows ? cell + SeenBoard::kColumns : -1;
    case 1:
      // Without the column test, cell + 1 in the last column would land on the first cell of the
      // next row.
      return column + 1 < SeenBoard::kColumns ? cell + 1 : -1;
    case 2:
      return row > 0 ? cell - SeenBoard::kColumns : -1;
    default:
      return column > 0 ? cell - 1 : -1;
  }
}

// One piece pointing at the other is enough, whichever it is. That makes a group, not yet a closed
// one.
bool connected(const SeenBoard& board, int a, int b) {
  const SeenBoard::Cell& x = board.cells[a];
  const SeenBoard::Cell& y = board.cells[b];
  return x.settled && y.settled && x.color == y.color &&
         (pointed(a, x.direction) == b || pointed(b, y.direction) == a);
}
}  // namespace

int SeenBoard::settledCount() const {
  int n = 0;
  for (const Cell& cell : cells) {
    n += cell.settled ? 1 : 0;
  }
  return n;
}

SeenBoard lookAt(const GameScene& scene) {
  SeenBoard board;
  std::array<int, SeenBoard::kCells> sprites{};  // how many pieces are drawn at each cell
  const float scale = getScaleValX();
  std::array<engine::Vec2, SeenBoard::kCells> centres;
  for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
    centres[cell] =
        cellCentre(cell % SeenBoard::kColumns, cell / SeenBoard::kColumns, scene.m_pos_y);
  }
  // The index in m_ary_pieces is not used, as the cell comes from where the piece is drawn.
  // Hidden, faded or resized pieces are passed over.
  for (const Piece* piece : scene.m_ary_pieces) {
    if (piece == nullptr || !piece->isVisible() || piece->getOpacity() != 255 ||
        std::fabs(piece->getScaleX() - scale) > 1e-4f ||
        std::fabs(piece->getScaleY() - scale) > 1e-4f) {
      continue;
    }
    if ((piece->m_spr_blink != nullptr && piece->m_spr_blink->isVisible()) ||
        (piece->m_spr_animate != nullptr && piece->m_spr_animate->isVisible())) {
      continue;  // blinking in a pending group, or vanishing
    }
    int direction = 0;
    if (!squareAngle(piece->getRotation(), direction)) {
      continue;  // turning
    }
    const int color = colourOfTint(piece->getColor());
    if (color < 0) {
      continue;
    }
    const engine::Vec2 at = piece->getPosition();
    for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
      const engine::Vec2 centre = centres[cell];
      if (std::fabs(centre.x - at.x) <= kPlaceSlack && std::fabs(centre.y - at.y) <= kPlaceSlack) {
        ++sprites[cell];
        board.cells[cell] = {true, color, direction};
        break;
      }
    }
  }
  for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
    if (sprites[cell] > 1) {
      board.cells[cell] = {};  // pieces drawn over each other: nothing a player can read
    }
  }
  return board;
}

bool pointsAtOwnColour(const SeenBoard& board, int cell, int quarterTurns) {
  const SeenBoard::Cell& piece = board.cells[cell];
  if (!piece.settled) {
    return false;
  }
  // quarterTurns has to be 0 or more, since a negative sum would leave a negative remainder.
  // Direction 3 plus 2 turns gives 1.
  const int target = pointed(cell, (piece.direction + quarterTurns) % 4);
  return target >= 0 && board.cells[target].settled && board.cells[target].color == piece.color;
}

int closedGroupAfterTurn(const SeenBoard& seen, int cell, int quarterTurns) {
  // A closed group's every member points at its own colour, the turned piece first of all.
  if (!pointsAtOwnColour(seen, cell, quarterTurns)) {
    return 0;
  }
  SeenBoard board = seen;
  board.cells[cell].direction = (board.cells[cell].direction + quarterTurns) % 4;

  std::array<bool, SeenBoard::kCells> member{};
  // Serves as both the work list and the list of members. A cell enters it once at most, so kCells
  // places are enough.
  std::array<int, SeenBoard::kCells> queue{};
  int size = 0;
  queue[size++] = cell;
  member[cell] = true;
  for (int next = 0; next < size; ++next) {
    const int at = queue[next];
    const int column = at % SeenBoard::kColumns;
    const int row = at / SeenBoard::kColumns;
    const int neighbours[4] = {row > 0 ? at - SeenBoard::kColumns : -1, column > 0 ? at - 1 : -1,
                               column + 1 < SeenBoard::kColumns ? at + 1 : -1,
                               row + 1 < SeenBoard::kRows ? at + SeenBoard::kColumns : -1};
    for (const int other : neighbours) {
      if (other >= 0 && !member[other] && connected(board, at, other)) {
        member[other] = true;
        queue[size++] = other;
      }
    }
  }
  if (size < 2) {
    return 0;
  }
  // A single member pointing off the board, at an unsettled cell or at another colour leaves the
  // group open. Two equal neighbours facing each other give 2; if one of them points at another
  // colour instead, they are still connected but the result is 0.
  for (int i = 0; i < size; ++i) {
    const SeenBoard::Cell& piece = board.cells[queue[i]];
    const int target = pointed(queue[i], piece.direction);
    if (target < 0 || !board.cells[target].settled || board.cells[target].color != piece.color) {
      return 0;
    }
  }
  return size;
}

}  // namespace tools
