// Buttons pressed at awkward moments: hidden or not yet grown, during slides and animations.
// None of it may crash, change the game or lose a record.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Storage.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;

class ButtonsTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    setSoundEnable(true);
  }

  // Presses each button where it would be drawn; true when none of them acted (the touch may
  // go on to the board below, which is fine).
  bool noneTakesTheTap(GameScene* scene, std::initializer_list<const engine::Button*> buttons) {
    const int captures = scene->m_screen_num;
    const bool paused = scene->m_pause_state;
    audio().clear();
    for (const engine::Button* button : buttons) {
      pressButton(button);
    }
    const std::vector<std::string> played = effects();
    const bool tapped = std::find(played.begin(), played.end(), "sound/se_tap.wav") != played.end();
    return !tapped && scene->m_screen_num == captures && scene->m_pause_state == paused &&
           game() == scene && !director().isInTransition();
  }
};

TEST_F(ButtonsTest, ButtonsNotShownTakeNoTaps) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(noneTakesTheTap(scene, {scene->m_btn_ok, scene->m_btn_fb, scene->m_btn_tw}))
      << "during play";

  emptyBoard();
  ASSERT_TRUE(advanceUntil([scene] { return scene->m_gameover_animation; }, 70));
  EXPECT_TRUE(noneTakesTheTap(scene, {scene->m_btn_pause, scene->m_btn_ok, scene->m_btn_fb}))
      << "the end has begun";
  ASSERT_TRUE(advanceUntil([this] { return hostCalls().count("submitLastScore") > 0; }, 5));
  advance(2.4);
  EXPECT_TRUE(noneTakesTheTap(scene, {scene->m_btn_ok, scene->m_btn_fb, scene->m_btn_tw}))
      << "the panel's buttons have not begun to grow";
  advance(0.1);
  pressButton(scene->m_btn_ok);  // growing: it takes the tap
  EXPECT_TRUE(director().isInTransition());
}

TEST_F(ButtonsTest, NothingIsTakenDuringTheSlideToTheTitle) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  finishGameWithScore(2000);
  advance(3.2);
  pressButton(scene->m_btn_ok);
  pressButton(scene->m_btn_fb);
  pressButton(scene->m_btn_ok);
  advance(0.15);
  pressButton(scene->m_btn_tw);
  step(1.0 / 60);
  EXPECT_EQ(scene->m_screen_num, 0) << "no capture asked for";
  advance(0.15);  // the old scene is gone from here on
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(hostCalls().count("getBestScoreFromLeaderboard"), 2) << "the first title and one more";
  advance(1);
  EXPECT_EQ(engine::KeyValueStore::shared().getInteger("LAST_SCORE"), 2000);
}

// The pause button is there during the opening banner: the clock must not start while paused
// (the banner, the first fill and its scoring play on).
TEST_F(ButtonsTest, PausingDuringTheOpeningBanner) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  advance(1);
  pressButton(scene->m_btn_pause);
  ASSERT_TRUE(scene->m_pause_state);
  advance(10);  // the first fill lands and its groups score (refills wait for the resume)
  EXPECT_GT(occupiedCells(), 0);
  EXPECT_EQ(scene->lbl_tm->getString(), "60");
  EXPECT_EQ(scene->m_refresh_tm, 0.0f) << "no frame of play yet";
  const float played = scene->m_game_tm;  // bonus seconds may have lowered it
  pressButton(scene->m_btn_resume);
  EXPECT_EQ(occupiedCells(), 48) << "the refills that were due";
  advance(1);
  EXPECT_NEAR(scene->m_game_tm, played + 1.0f, 1e-3) << "the clock runs from the resume";
  EXPECT_NE(scene->lbl_tm->getString(), "60");
  EXPECT_FALSE(scene->m_gameover_state);
}

TEST_F(ButtonsTest, ResumeHomeAndPauseWhileTheMenuSlides) {
  engine::KeyValueStore::shared().setInteger("LAST_SCORE", 42);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  pressButton(scene->m_btn_pause);
  advance(0.4);  // the menu is on its way in, its buttons already on screen
  pressButton(scene->m_btn_resume);
  EXPECT_FALSE(scene->m_pause_state);
  pressButton(scene->m_btn_pause);  // at once again, the menu still on screen
  EXPECT_TRUE(scene->m_pause_state);
  EXPECT_EQ(scene->m_pause_menu->getPosition().x, -static_cast<float>(getScreenWidth()))
      << "the menu starts its slide again";
  advance(0.45);
  pressButton(scene->m_btn_home);
  advance(0.3);
  ASSERT_NE(title(), nullptr);
  advance(70);
  EXPECT_EQ(engine::KeyValueStore::shared().getInteger("LAST_SCORE"), 42);
  EXPECT_EQ(hostCalls().count("submitLastScore"), 0);
}

}  // namespace
