// Points, bonus seconds and the score badges; clearing a finished group.
#include <algorithm>
#include <cstdio>

#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Actions.h"

namespace {
// Rise, hold, then flatten to nothing; the badge stays until its next use resets its scale.
void popBadge(engine::Node* badge, float scale) {
  const float H = static_cast<float>(getScreenHeight());
  badge->runAction(engine::Sequence::create({
      engine::Eased::create(engine::Ease::BackInOut, engine::MoveBy::create(0.3f, {0, 0.08f * H})),
      engine::Wait::create(0.7f),
      engine::Eased::create(engine::Ease::SineInOut,
                            engine::ScaleTo::create(0.3f, scale * 1.5f, 0)),
  }));
}
}  // namespace

void GameScene::startScoreAnimation(int num, int idx) {
  if (!m_group_state[idx]) {
    return;  // cancelled while it blinked
  }
  const int value = m_score_val[idx][num];
  const float SX = getScaleValX();
  engine::Sprite* badge = m_spr_scores[num];
  badge->stopAllActions();
  const float s = static_cast<float>((std::min(value, 10) * 0.1 + 1.25) * SX);
  badge->setScale(s);
  badge->setPosition(m_score_pos[idx][num]);
  const int points = entryPoints(value);
  char text[24];
  std::snprintf(text, sizeof text, "+%d", points);
  m_lbl_scores[num]->setString(text);
  badge->setVisible(true);
  popBadge(badge, s);

  m_score += points;
  std::snprintf(text, sizeof text, "%09d", m_score);
  lbl_score->setString(text);

  if (entryBonusSeconds(value) > 0 && !m_gameover_state) {
    const int bonus = entryBonusSeconds(value);
    engine::Sprite* plus = m_spr_plustime[num];
    plus->stopAllActions();
    const float s2 = SX * 1.5f;
    plus->setScale(s2);
    const engine::Vec2 at = m_score_pos[idx][num];
    plus->setPosition(at.x, at.y - 0.06f * static_cast<float>(getScreenHeight()));
    std::snprintf(text, sizeof text, "+%d SEC", bonus);
    m_lbl_plustime[num]->setString(text);
    plus->setVisible(true);
    popBadge(plus, s2);
    m_game_tm -= static_cast<float>(bonus);
    m_rest_tm = kPlaySeconds - static_cast<int>(m_game_tm);
  }
}

void GameScene::showScoreAnimation(engine::Node*, int num, int idx) {
  startScoreAnimation(num, idx);
}

void GameScene::showScoreCount(int idx) {
  engine::Sprite* badge = m_spr_matched_cnt;
  badge->stopAllActions();
  const float s = getScaleValX() * 1.25f;
  badge->setScale(s);
  const engine::Vec2 at = m_score_pos[idx][0];
  int x = static_cast<int>(at.x);
  const int y = static_cast<int>(at.y);
  const int w = static_cast<int>(badge->getBoundingBox().size.width);
  const float W = static_cast<float>(getScreenWidth());
  // Keep the whole badge on screen.
  if (at.x < w * 0.5) {
    x = static_cast<int>(w * 0.5);
  } else if (W - w * 0.5 < at.x) {
    x = static_cast<int>(W - w * 0.5);
  }
  badge->setPosition(static_cast<float>(x), static_cast<float>(y));
  char text[24];
  std::snprintf(text, sizeof text, "%d CO-NNECT", m_score_val[idx][0]);
  m_lbl_matched_cnt->setString(text);
  badge->setVisible(true);
  popBadge(badge, s);
}

void GameScene::procFinishScoreAnimation(int idx) {
  if (idx < 0 || idx >= kGroupSlots) {
    return;
  }
  // The end-of-game sweep plays the match animation again on pieces that once spoke for a
  // group; that group is long over, and the board neither counts checks nor refills any more.
  if (m_gameover_animation) {
    return;
  }
  if (!m_group_state[idx]) {
    return;  // cancelled: its check ended then
  }
  m_start_cnt[idx] = 0;
  for (int i = 0; i < m_matched_cnt[idx]; ++i) {
    const int c = m_matched_pieces[idx][i];
    m_ary_piece_info[c].piece_state = false;
    Piece* p = m_ary_pieces[m_ary_piece_info[c].piece_idx];
    p->m_action_state = false;
    p->rotation_state = false;
    p->m_score_animation_state = false;
    p->setScale(getScaleValX());
    m_matched_state[c] = false;
  }
  m_matched_cnt[idx] = 0;
  refillCarryingCheck();  // the group's check goes on in the refill's
}
