// Touch input and the end of a turn.
#include <cmath>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"

namespace {
constexpr const char* kNormal = "piece_normal.png";

// The cell under a touch. Truncation toward zero makes up to one more pitch below the bottom
// row or left of the first column count as row or column 0. False when the screen has not been
// measured yet (no pitch to divide by).
bool touchedCell(const engine::Touch* touch, int pos_y, int& column, int& row) {
  const float pitch = getScaleRateX(107);
  if (!(pitch > 0)) {
    return false;
  }
  const engine::Vec2 at = touch->getLocation();
  column = static_cast<int>((at.x - getScaleRateX(0)) / pitch);
  row = static_cast<int>((at.y - (static_cast<float>(getScreenHeight()) - getScaleRateX(891)) +
                          getScaleRateX(53) - static_cast<float>(pos_y)) /
                         pitch);
  return true;
}
}  // namespace

void GameScene::onTouchesBegan(const std::vector<engine::Touch*>& touches, engine::Event*) {
  if (m_pause_state || m_gameover_state || touches.empty()) {
    return;
  }
  int column = 0;
  int row = 0;
  if (!touchedCell(touches.front(), m_pos_y, column, row) || !inPlayArea(column, row)) {
    return;
  }
  const int c = row * 6 + column;
  Piece* p = m_ary_pieces[m_ary_piece_info[c].piece_idx];
  if (p->m_move_state || p->m_score_animation_state || !m_ary_piece_info[c].piece_state) {
    return;
  }
  m_sel_idx = c;
  setPressState(true);
  setSelNum(c);
  readyRotation(c);
  if (p->rotation_state) {
    p->addRotationCount();
    return;
  }
  if (p->m_action_state) {
    stopGroupAction(p->getMatchIdx());
  }
  p->clickPiece(c);
}

void GameScene::onTouchesMoved(const std::vector<engine::Touch*>& touches, engine::Event*) {
  if (m_pause_state || m_gameover_state || touches.empty()) {
    return;
  }
  int column = 0;
  int row = 0;
  if (!touchedCell(touches.front(), m_pos_y, column, row)) {
    return;
  }
  const int c = row * 6 + column;
  if (c == getSelNum()) {
    return;
  }
  // Even off the board: the piece the finger left then stops after its queued turns.
  setSelNum(c);
  if (!inPlayArea(column, row)) {
    return;
  }
  Piece* p = m_ary_pieces[m_ary_piece_info[c].piece_idx];
  if (p->m_move_state || p->m_score_animation_state || !m_ary_piece_info[c].piece_state) {
    return;
  }
  m_sel_idx = c;
  if (p->m_action_state) {
    return;  // a slide never breaks a pending group
  }
  if (p->rotation_state) {
    p->addRotationCount();
  } else {
    p->clickPiece(c);
  }
}

void GameScene::onTouchesEnded(const std::vector<engine::Touch*>&, engine::Event*) {
  setPressState(false);
}

bool GameScene::PieceHost::isTimeUp() const { return scene_.m_gameover_state; }

bool GameScene::PieceHost::isFingerOn(int idx) const { return isPress() && getSelNum() == idx; }

void GameScene::readyRotation(int idx) {
  const PIECE_INFO& cell = m_ary_piece_info[idx];
  m_ary_pieces[cell.piece_idx]->setTexture(kNormal);
  const int column = cellColumn(idx);
  const int row = cellRow(idx);
  // Each neighbour is bounded on its own axis only: a piece moving into row 7 still takes the
  // links off its neighbours in that row.
  struct Neighbour {
    int column, row;
    bool exists;
  };
  const Neighbour neighbours[4] = {{column, row + 1, row + 1 < kPlayRows},
                                   {column, row - 1, row - 1 >= 0},
                                   {column + 1, row, column + 1 < kBoardColumns},
                                   {column - 1, row, column - 1 >= 0}};
  for (const Neighbour& n : neighbours) {
    if (!n.exists) {
      continue;
    }
    const PIECE_INFO& other = m_ary_piece_info[cellIndex(n.column, n.row)];
    int tc = 0;
    int tr = 0;
    if (other.color == cell.color && pointedCell(n.column, n.row, other.direction, tc, tr) &&
        cellIndex(tc, tr) == idx) {
      m_ary_pieces[other.piece_idx]->setTexture(kNormal);
    }
  }
}

void GameScene::stopGroupAction(int idx) {
  // A cancelled group never vanishes, so nothing else would end the check that found it.
  if (m_group_state[idx] && m_matched_cnt[idx] > 0) {
    --m_group_cnt;
  }
  m_group_state[idx] = false;
  for (int i = 0; i < m_matched_cnt[idx]; ++i) {
    const int c = m_matched_pieces[idx][i];
    Piece* p = m_ary_pieces[m_ary_piece_info[c].piece_idx];
    p->stopBlinkAction();
    m_ary_piece_info[c].piece_state = true;
    p->m_action_state = false;
    m_matched_state[c] = false;
  }
  m_matched_cnt[idx] = 0;
}

void GameScene::procAfterRotation(int sel_idx) {
  m_score_weight = 0;
  PIECE_INFO& cell = m_ary_piece_info[sel_idx];
  Piece* p = m_ary_pieces[cell.piece_idx];

  int angle = static_cast<int>(p->getRotation()) % 360;
  if (angle < 0) {
    angle += 360;
  }
  PIECE_DIRECTION direction = PIECE_DIRECTION_UP;
  if (angle >= 45 && angle <= 134) {
    direction = PIECE_DIRECTION_RIGHT;
  } else if (angle >= 135 && angle <= 224) {
    direction = PIECE_DIRECTION_DOWN;
  } else if (angle >= 225 && angle <= 314) {
    direction = PIECE_DIRECTION_LEFT;
  }
  p->setRotation(static_cast<float>(direction * 90));
  cell.direction = direction;
  p->m_direction = direction;

  const int column = cellColumn(sel_idx);
  const int row = cellRow(sel_idx);
  REFRESH_PIECE_INFO kept;
  for (int r = row - 1; r <= row + 1; ++r) {
    for (int c = column - 1; c <= column + 1; ++c) {
      if ((r != row && c != column) || !inPlayArea(c, r)) {
        continue;
      }
      if (r == row && c == column) {
        kept = rereshLongPiece(c, r, true);
      } else {
        rereshLongPiece(c, r, false);
      }
    }
  }
  // Turned into a pending group: that group was just cancelled, and is searched again together
  // with the turned piece from its own start cell.
  const int start = kept.refresh_state ? kept.start_idx : sel_idx;

  m_start_cnt[m_in_idx] = 0;
  m_matched_cnt[m_in_idx] = 0;
  ++m_group_cnt;
  const bool matched = checkPiece(start);
  procAfterCheckMatchPiece(true, m_in_idx);
  if (matched) {
    m_in_idx = m_in_idx + 1 >= kGroupSlots ? 0 : m_in_idx + 1;
  }
}
