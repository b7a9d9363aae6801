#include "SeenBoard.h"

#include <cmath>

#include "BoardGeometry.h"
#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"

namespace tools {

namespace {
// Pixels and degrees within which a sprite counts as at rest.
constexpr float kPlaceSlack = 0.5f;
constexpr float kAngleSlack = 0.01f;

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
  if (std::fabs(turns - whole) * 90.0f > kAngleSlack) {
    return false;
  }
  quarterTurns = ((static_cast<int>(whole) % 4) + 4) % 4;
  return true;
}

// The seen board as the game's rules read it (they ask of the play area alone): a settled piece
// is an occupied cell. One piece may be read as turned by some quarter turns.
struct SeenCells {
  SeenCells(const SeenBoard& board, int cell, int quarterTurns)
      : seen(board),
        turnedCell(cell),
        turnedDirection(
            static_cast<PIECE_DIRECTION>((board.cells[cell].direction + quarterTurns) & 3)) {}

  bool occupied(int idx) const { return seen.cells[idx].settled; }
  int color(int idx) const { return seen.cells[idx].color; }
  PIECE_DIRECTION direction(int idx) const {
    return idx == turnedCell ? turnedDirection
                             : static_cast<PIECE_DIRECTION>(seen.cells[idx].direction);
  }

  const SeenBoard& seen;
  int turnedCell;
  PIECE_DIRECTION turnedDirection;
};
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
  return board.cells[cell].settled &&
         ::pointsAtOwnColour(SeenCells(board, cell, quarterTurns), cell);
}

int closedGroupAfterTurn(const SeenBoard& seen, int cell, int quarterTurns) {
  // A closed group's every member points at its own colour, the turned piece first of all.
  if (!pointsAtOwnColour(seen, cell, quarterTurns)) {
    return 0;
  }
  const SeenCells board(seen, cell, quarterTurns);
  std::array<bool, kBoardCells> member{};
  std::array<int, kBoardCells> members{};
  int size = 0;
  member[cell] = true;
  members[size++] = cell;
  spreadGroup(
      board, cell, [&member](int idx) { return member[idx]; },
      [&](int idx) {
        member[idx] = true;
        members[size++] = idx;
      });
  if (size < 2) {
    return 0;
  }
  for (int i = 0; i < size; ++i) {
    if (!::pointsAtOwnColour(board, members[i])) {
      return 0;
    }
  }
  return size;
}

}  // namespace tools
