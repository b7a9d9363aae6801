#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "GameScene.h"
#include "Piece.h"

namespace testsupport {

// Cell index of (column, row), rows counted from the bottom.
constexpr int at(int column, int row) { return row * 6 + column; }

// The piece that a cell of the board shows.
inline Piece* pieceIn(GameScene* scene, int idx) {
  return scene->m_ary_pieces[scene->m_ary_piece_info[idx].piece_idx];
}

// How often `file` appears among the effects played.
inline int countOf(const std::vector<std::string>& effects, const char* file) {
  return static_cast<int>(std::count(effects.begin(), effects.end(), file));
}

}  // namespace testsupport
