#pragma once

#include <algorithm>
#include <set>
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

// The colours (PIECE_COLOR values) each of the ten skins offers, written out as expected.
inline const std::set<int>& skinPalette(int skin) {
  static const std::set<int> palettes[10] = {
      {0, 1, 5, 6, 7, 9, 10},       {0, 1, 3, 7, 8},
      {0, 1, 2, 5, 7, 8},           {0, 1, 5, 6, 7, 8, 9, 10},
      {0, 1, 3, 4, 5, 6, 7, 8, 10}, {0, 1, 4, 5, 6, 7, 8, 10},
      {0, 3, 4, 5, 7, 8, 10},       {0, 1, 2, 5, 9, 10, 11},
      {0, 1, 3, 5, 7, 11},          {0, 1, 2, 5, 6, 7, 10},
  };
  return palettes[skin];
}

}  // namespace testsupport
