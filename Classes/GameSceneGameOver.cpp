// The end of the game: the sweep, the score panel, the stored records and their reports.
#include <cstdio>

#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "Sound.h"
#include "common.h"
#include "engine/Actions.h"
#include "engine/Storage.h"
#include "host/Host.h"

namespace {
engine::CharMapLabel* panelLabel(const char* text, engine::Vec2 anchor, engine::Vec2 position,
                                 float scale) {
  engine::CharMapLabel* label = engine::CharMapLabel::create(text, "font-hd.png", 32, 56, ' ');
  label->setAnchorPoint(anchor);
  label->setPosition(position);
  label->setScale(scale);
  return label;
}

engine::Action* waitThen(float wait, engine::IntervalAction* action) {
  return engine::Sequence::create(
      {engine::Wait::create(wait), engine::Eased::create(engine::Ease::ExponentialOut, action)});
}
}  // namespace

void GameScene::initGameOver() {
  // The score runs across the screen: on a screen taller than the page the height's factor
  // would cut it off at both sides.
  const float fit = getScaleValFit();
  m_lbl_cur_score =
      panelLabel("SCORE", {0, 0}, {getScaleRateX(-200), getScaleRateY(698)}, fit * 0.5f);
  m_lbl_cur_score_val =
      panelLabel("000000000", {0.5f, 0.5f}, {getScaleRateX(1280), getScaleRateY(644)}, fit * 2.05f);
  m_lbl_best_score =
      panelLabel("BEST SCORE", {0, 0}, {getScaleRateX(-200), getScaleRateY(527)}, fit * 0.5f);
  m_lbl_best_score_val =
      panelLabel("000000000", {0, 0}, {getScaleRateX(1280), getScaleRateY(458)}, fit * 1.25f);
  for (engine::Node* label :
       {m_lbl_cur_score, m_lbl_cur_score_val, m_lbl_best_score, m_lbl_best_score_val}) {
    addChild(label, 81);
  }
}

void GameScene::startGameOverAnimation() {
  if (m_gameover_animation) {
    return;
  }
  // The board's last check can end during a pause (its animations play on). Ending now would
  // run the sweep and the panel under the pause menu, and the resume would bring back the pause
  // button and refill over the panel. The resume's refill ends in a check that asks again, and
  // the clock's grace period stands behind it.
  if (m_pause_state) {
    return;
  }
  m_gameover_animation = true;
  m_btn_pause->setVisible(false);
  m_gameover_idx = 0;
  unscheduleAllCallbacks();
  runAction(engine::Sequence::create({
      engine::Wait::create(1.0f),
      engine::CallBack::create([this] { startGameOverZelboAnimation1(); }),
  }));
  lbl_tm->setString("00");
}

namespace {
// One step of the sweep; `partner` is the step that follows. The two steps alternate so that
// each one's callback schedules the other, never itself.
void sweepStep(GameScene& scene, void (GameScene::*partner)()) {
  if (scene.m_gameover_idx >= kBoardCells) {
    scene.startGameOverScoreAnimation();
    return;
  }
  const int c = scene.getPieceIdx(scene.m_gameover_idx);
  if (!scene.m_ary_piece_info[c].piece_state) {
    ++scene.m_gameover_idx;
    (scene.*partner)();  // empty cells take no time
    return;
  }
  scene.m_ary_pieces[scene.m_ary_piece_info[c].piece_idx]->matchAnimation(true);
  scene.m_score += 100;
  char text[16];
  std::snprintf(text, sizeof text, "%09d", scene.m_score);
  scene.lbl_score->setString(text);
  ++scene.m_gameover_idx;
  GameScene* self = &scene;
  scene.runAction(engine::Sequence::create({
      engine::Wait::create(0.05f),
      engine::CallBack::create([self, partner] { (self->*partner)(); }),
  }));
}
}  // namespace

void GameScene::startGameOverZelboAnimation1() {
  sweepStep(*this, &GameScene::startGameOverZelboAnimation2);
}

void GameScene::startGameOverZelboAnimation2() {
  sweepStep(*this, &GameScene::startGameOverZelboAnimation1);
}

void GameScene::startGameOverScoreAnimation() {
  if (isSoundEnable()) {
    playSoundEffect("sound/me_finish.wav");
    stopMusic();
  }
  for (Piece* p : m_ary_pieces) {
    p->setVisible(false);
  }
  const float SX = getScaleValX();

  engine::Sprite* line = engine::Sprite::create("score_line-hd.png");
  line->setPosition(getScaleRateX(320), getScaleRateY(568));
  line->setScale(SX * 0.2f);
  line->setOpacity(0);
  addChild(line, 81);
  auto eased = [](engine::IntervalAction* action) {
    return engine::Eased::create(engine::Ease::ExponentialOut, action);
  };
  line->runAction(engine::Sequence::create({
      eased(engine::FadeIn::create(0.25f)),
      eased(engine::ScaleTo::create(0.15f, SX * 5)),
      eased(engine::ScaleTo::create(0.1f, SX * 0.2f)),
      eased(engine::ScaleTo::create(0.1f, SX)),
  }));

  engine::Sprite* banner = engine::Sprite::create("timeup-hd.png");
  banner->setPosition(getScaleRateX(960), getScaleRateY(644));
  banner->setScale(SX);
  addChild(banner, 81);
  banner->runAction(engine::Sequence::create({
      engine::Wait::create(0.7f),
      eased(engine::MoveTo::create(0.7f, {getScaleRateX(320), getScaleRateY(644)})),
      engine::Wait::create(0.01f),
      eased(engine::MoveTo::create(0.7f, {getScaleRateX(-320), getScaleRateY(644)})),
  }));

  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  int best = store.getInteger(kBestScoreKey);
  if (best < m_score) {
    best = m_score;
  }
  store.setInteger(kBestScoreKey, best);
  store.setInteger(kLastScoreKey, m_score);
  submitBestScore(best);
  submitLastScore(m_score);

  char text[16];
  std::snprintf(text, sizeof text, "%09d", m_score);
  m_lbl_cur_score_val->setString(text);
  std::snprintf(text, sizeof text, "%09d", best);
  m_lbl_best_score_val->setString(text);

  m_lbl_cur_score_val->runAction(
      waitThen(1.7f, engine::MoveTo::create(0.7f, {getScaleRateX(320), getScaleRateY(644)})));
  m_lbl_cur_score->runAction(
      waitThen(1.9f, engine::MoveTo::create(0.3f, {getScaleRateX(20), getScaleRateY(698)})));
  m_lbl_best_score_val->runAction(
      waitThen(2.1f, engine::MoveTo::create(0.6f, {getScaleRateX(20), getScaleRateY(458)})));
  m_lbl_best_score->runAction(
      waitThen(2.1f, engine::MoveTo::create(0.3f, {getScaleRateX(20), getScaleRateY(527)})));
  m_btn_ok->runAction(waitThen(2.4f, engine::ScaleTo::create(0.5f, SX)));
  m_btn_fb->runAction(waitThen(2.7f, engine::ScaleTo::create(0.5f, SX)));
  m_btn_tw->runAction(waitThen(2.7f, engine::ScaleTo::create(0.5f, SX)));
}

void GameScene::submitBestScore(int score) { host::activity().submitBestScore(score); }

void GameScene::submitLastScore(int score) { host::activity().submitLastScore(score); }
