// The game clock, the countdown flashes, pausing and leaving the scene.
#include <cstdio>

#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "Sound.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Actions.h"
#include "engine/Button.h"
#include "engine/Director.h"

namespace {
constexpr const char* kTapSound = "sound/se_tap.wav";
constexpr const char* kGameMusic = "sound/bgm_game.wav";

bool isAnyPieceTurning(Piece* const (&pieces)[kBoardCells]) {
  for (const Piece* p : pieces) {
    if (p->rotation_state) {
      return true;
    }
  }
  return false;
}
}  // namespace

void GameScene::update(float dt) {
  if (m_pause_state) {
    return;
  }
  m_refresh_tm += dt;
  if (m_refresh_tm >= 0.25f) {
    m_refresh_tm -= 0.25f;  // once per frame; a long frame leaves the rest for the next ones
    for (int y = 0; y <= 6; ++y) {
      for (int x = 0; x <= 5; ++x) {
        rereshLongPiece(x, y, false);
      }
    }
  }

  m_game_tm += dt;
  const int tm = kPlaySeconds - static_cast<int>(m_game_tm);
  if (m_gameover_state) {
    m_end_tm += dt;
    if (m_end_tm > 3.0f) {
      // Groups still in progress no longer hold up the end once 3 s pass without a refill.
      startGameOverAnimation();
      return;
    }
  }
  if (tm >= m_rest_tm) {
    return;
  }
  m_rest_tm = tm;
  if (m_rest_tm <= 0) {
    m_rest_tm = 0;
    m_gameover_state = true;
    // A piece still turning ends its turn with a check that is not counted yet; a group it
    // closes would score after the records were written. That check ends the game instead.
    if (m_group_cnt <= 0 && !isAnyPieceTurning(m_ary_pieces)) {
      startGameOverAnimation();
    }
  }
  char text[16];
  if (!m_gameover_state) {
    std::snprintf(text, sizeof text, "%02d", m_rest_tm);
    lbl_tm->setString(text);
  }
  if (isEnableDisplayTime(m_rest_tm) && !m_lasttime_state) {
    lbl_rest_time->setScale(0);
    lbl_rest_time->setOpacity(255);
    lbl_rest_time->setVisible(true);
    if (m_rest_tm == 0) {
      m_lasttime_state = true;
      lbl_tm->setString("00");
    }
    std::snprintf(text, sizeof text, "%d", m_rest_tm);
    lbl_rest_time->setString(text);
    lbl_rest_time->stopAllActions();
    lbl_rest_time->runAction(engine::Sequence::create({
        engine::ScaleTo::create(0.25f, static_cast<float>(getScaleValX() * 6.0)),
        engine::Wait::create(0.25f),
        engine::FadeOut::create(0.3f),
    }));
  }
}

bool GameScene::isEnableDisplayTime(int tm) { return tm == 30 || tm == 10 || tm <= 5; }

void GameScene::clickedBtnPause() {
  if (m_pause_state) {
    return;
  }
  if (isSoundEnable()) {
    playSoundEffect(kTapSound);
    stopMusic();
  }
  m_pause_state = true;
  rereshPiecesColor();
  m_btn_pause->setVisible(false);
}

bool GameScene::onBackKey() {
  engine::Button* button = m_pause_state ? m_btn_resume : m_btn_pause;
  return button != nullptr &&
         engine::Director::getInstance()->getTouchDispatcher().tapButton(*button);
}

void GameScene::clickedBtnResume() {
  // The menu is still on screen while it slides away; a second tap must not restart the music
  // and the refill again.
  if (!m_pause_state) {
    return;
  }
  if (isSoundEnable()) {
    playSoundEffect(kTapSound);
    restartMusic(kGameMusic);
  }
  m_pause_state = false;
  rereshPiecesColor();
  m_btn_pause->setVisible(true);
  // The refill ends in one check. A refill held back by the pause is already counted for it;
  // with several held back, the one check ends them all. With none, the check is a new one.
  m_group_cnt += m_held_refills > 0 ? 1 - m_held_refills : 1;
  m_held_refills = 0;
  createNewPieces(false);
}

void GameScene::clickedBtnHome() {
  // After a resume the menu slides out across the board for 0.6 s, its buttons still under the
  // finger: a tap meant for a piece must not drop the game.
  if (!m_pause_state) {
    return;
  }
  playSoundEffect(kTapSound);
  engine::Director::getInstance()->replaceScene(TopScene::createScene(), engine::SlideFrom::Right,
                                                0.3f);
}

void GameScene::clickedBtnOK() {
  playSoundEffect(kTapSound);
  loadFullAds();
  engine::Director::getInstance()->replaceScene(TopScene::createScene(), engine::SlideFrom::Right,
                                                0.3f);
}
