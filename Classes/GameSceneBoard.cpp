// The board model and the closed-group search.
#include <algorithm>

#include "BoardGeometry.h"
#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Clock.h"

namespace {
// Which colours each skin's palette offers; rows are padded with 11.
constexpr int ary_color_cnt[10] = {7, 5, 6, 8, 9, 8, 7, 7, 6, 7};
constexpr int ary_color_data[10][11] = {
    {0, 1, 5, 6, 7, 9, 10, 11, 11, 11, 11},  {0, 1, 3, 7, 8, 11, 11, 11, 11, 11, 11},
    {0, 1, 2, 5, 7, 8, 11, 11, 11, 11, 11},  {0, 1, 5, 6, 7, 8, 9, 10, 11, 11, 11},
    {0, 1, 3, 4, 5, 6, 7, 8, 10, 11, 11},    {0, 1, 4, 5, 6, 7, 8, 10, 11, 11, 11},
    {0, 3, 4, 5, 7, 8, 10, 11, 11, 11, 11},  {0, 1, 2, 5, 9, 10, 11, 11, 11, 11, 11},
    {0, 1, 3, 5, 7, 11, 11, 11, 11, 11, 11}, {0, 1, 2, 5, 6, 7, 10, 11, 11, 11, 11},
};

}  // namespace

// Writes just the colours the skin offers and leaves the rest of out untouched. A skin outside 0
// to 9 returns 0 and writes nothing.
int skinPalette(int skin, PIECE_COLOR out[11]) {
  if (skin < 0 || skin > 9) {
    return 0;
  }
  for (int i = 0; i < ary_color_cnt[skin]; ++i) {
    out[i] = static_cast<PIECE_COLOR>(ary_color_data[skin][i]);
  }
  return ary_color_cnt[skin];
}

void GameScene::initPieces() {
  for (int i = 0; i < kBoardCells; ++i) {
    // The piece adds itself and its overlays to this layer, which keeps them.
    Piece* piece = new (std::nothrow) Piece(this, &m_piece_host);
    // Gives up the creating reference; the layer's reference keeps the piece alive, while
    // m_ary_pieces holds plain pointers.
    piece->autorelease();
    m_ary_pieces[i] = piece;
    piece->setVisible(false);
    m_ary_piece_info[i].piece_state = false;
    // Cell i starts with sprite i, so each sprite belongs to exactly one cell.
    m_ary_piece_info[i].piece_idx = i;
  }
}

void GameScene::initBuffer() { m_in_idx = 0; }

// Draws three different colours from the skin's row. back_color indexes the tables unchecked, so
// it must be 0 to 9.
void GameScene::initRandomColor(int back_color) {
  engine::seedRandom(engine::wallClockSeconds());
  const int count = ary_color_cnt[back_color];
  int candidates[11];
  std::copy(ary_color_data[back_color], ary_color_data[back_color] + count, candidates);
  for (int i = 0; i < 3; ++i) {
    const int k = static_cast<int>(engine::nextRandom() % (count - i));
    m_ary_colors[i] = static_cast<PIECE_COLOR>(candidates[k]);
    // Closes the gap so that a colour cannot be drawn twice: from 0, 1, 3, 7, 8, drawing k = 1
    // takes 1 and leaves 0, 3, 7, 8 for the next draw.
    std::copy(candidates + k + 1, candidates + count - i, candidates + k);
  }
}

bool GameScene::isInBuffer(int idx) {
  for (int i = 0; i < m_new_buffer_cnt; ++i) {
    if (m_new_piece_buffer[i] == idx) {
      return true;
    }
  }
  return false;
}

// Converts a count that runs down each column from the top into a cell index: 0 is column 0, row
// 7, cell 42; 7 is cell 0; 8 is cell 43.
int GameScene::getPieceIdx(int idx) {
  const int column = idx / 8;
  const int row = 7 - idx % 8;
  return row * 6 + column;
}

bool GameScene::isConnectPieces(int idx_1, int idx_2) {
  return cellsConnect(RecordedBoard{m_ary_piece_info}, idx_1, idx_2);
}

// Does not test for duplicates; callers pass cells not yet marked, which keeps the slot within its
// 48 entries.
void GameScene::pushMatchedIdx(int idx) {
  m_matched_state[idx] = true;
  m_matched_pieces[m_in_idx][m_matched_cnt[m_in_idx]] = idx;
  ++m_matched_cnt[m_in_idx];
}

// Gathers the group around idx into the current slot, which may already hold earlier groups, and
// keeps it if closed. Otherwise the marks and count go back to their saved values, so a failed
// search leaves no cell taken.
bool GameScene::searchMatchedGroup(int idx) {
  const int slot = m_in_idx;
  const int savedCount = m_matched_cnt[slot];
  bool savedState[kBoardCells];
  std::copy(m_matched_state, m_matched_state + kBoardCells, savedState);

  pushMatchedIdx(idx);
  int minColumn = cellColumn(idx), maxColumn = minColumn;
  int minRow = cellRow(idx), maxRow = minRow;
  int groupCount = 1;
  const RecordedBoard board{m_ary_piece_info};
  spreadGroup(
      board, idx, [this](int cell) { return m_matched_state[cell]; },
      [&](int cell) {
        pushMatchedIdx(cell);
        minColumn = std::min(minColumn, cellColumn(cell));
        maxColumn = std::max(maxColumn, cellColumn(cell));
        minRow = std::min(minRow, cellRow(cell));
        maxRow = std::max(maxRow, cellRow(cell));
        ++groupCount;
      });

  // Closed: every cell recorded in the slot points at an occupied cell of its own colour.
  bool closed = true;
  for (int i = 0; i < m_matched_cnt[slot] && closed; ++i) {
    closed = pointsAtOwnColour(board, m_matched_pieces[slot][i]);
  }
  if (!closed || m_matched_cnt[slot] < 2) {
    std::copy(savedState, savedState + kBoardCells, m_matched_state);
    m_matched_cnt[slot] = savedCount;
    return false;
  }

  const int n = m_start_cnt[slot];
  m_start_pieces[slot][n] = idx;
  m_group_state[slot] = true;
  // A group of 4 at weight 1 stores 2 × 4 = 8, worth 1300 points and 5 bonus seconds by the entry
  // rules.
  m_score_val[slot][n] = (m_score_weight + 1) * groupCount;
  // The badge goes to the middle of the group's bounding box: columns 1 to 2 give 1.5 × 107 + 53 =
  // 213.5, cut to 213 before scaling.
  const int t = static_cast<int>((minColumn + (maxColumn - minColumn) * 0.5) * 107 + 53);
  const int u = static_cast<int>((minRow + (maxRow - minRow) * 0.5) * 107);
  m_score_pos[slot][n].x = getScaleRateX(t);
  m_score_pos[slot][n].y = (static_cast<float>(getScreenHeight()) - getScaleRateX(891)) +
                           getScaleRateX(u) + static_cast<float>(m_pos_y);
  ++m_start_cnt[slot];
  return true;
}

// Skips empty cells and those already in a group, so one group is not scored again from another of
// its cells.
bool GameScene::checkPiece(int idx) {
  if (m_matched_state[idx] || !m_ary_piece_info[idx].piece_state) {
    return false;
  }
  return searchMatchedGroup(idx);
}
