// The back key (Escape on the desktop): the pause button in play, resume on the pause menu, each
// tapped where it is drawn, so that it acts exactly when a finger there would.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/InputObserver.h"
#include "engine/Touch.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;

class BackKeyTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    setSoundEnable(true);
  }

  // Presses the key; says whether something took it and whether a tap was heard.
  std::string press() {
    audio().clear();
    const bool taken = director().pressBackKey();
    const std::vector<std::string> played = effects();
    const bool tapped = std::find(played.begin(), played.end(), "sound/se_tap.wav") != played.end();
    return std::string(taken ? "taken" : "not taken") + (tapped ? ", tap" : "");
  }
};

TEST_F(BackKeyTest, PausesInPlayAndResumesOnThePauseMenuOnceItIsOnTheScreen) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(press(), "taken, tap");
  EXPECT_TRUE(scene->m_pause_state);
  EXPECT_FALSE(scene->m_btn_pause->isVisible());

  EXPECT_EQ(press(), "not taken") << "the menu has not yet slid onto the screen";
  EXPECT_TRUE(scene->m_pause_state);

  advance(0.4);  // on its way in, resume already on the screen
  EXPECT_EQ(press(), "taken, tap");
  EXPECT_FALSE(scene->m_pause_state);
  EXPECT_TRUE(scene->m_btn_pause->isVisible());

  // The menu still slides away; the key is the pause button's again, as a finger would find it.
  EXPECT_EQ(press(), "taken, tap");
  EXPECT_TRUE(scene->m_pause_state);
}

TEST_F(BackKeyTest, DoesNothingOnTheTitleDuringTheSlideNorOnceTheGameIsOver) {
  launch();
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(press(), "not taken") << "the title";
  EXPECT_FALSE(title()->m_app_state);

  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  finishGameWithScore(2000);
  EXPECT_EQ(press(), "not taken") << "the end of the game: the pause button is gone";
  EXPECT_FALSE(scene->m_pause_state);

  advance(3.2);
  pressButton(scene->m_btn_ok);
  ASSERT_TRUE(director().isInTransition());
  EXPECT_EQ(press(), "not taken") << "input is refused during the slide";
}

// A recording hears the key's tap as touches, so a replay plays it back unchanged.
TEST_F(BackKeyTest, ItsTapArrivesAsATouchAtThePauseButton) {
  class Heard final : public engine::InputObserver {
   public:
    void touchArrived(TouchPhase phase, int id, float x, float y) override {
      touches.push_back({phase, id, x, y});
    }
    void frameStarting(double) override {}
    struct Arrived {
      TouchPhase phase;
      int id;
      float x, y;
    };
    std::vector<Arrived> touches;
  } heard;
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  director().setInputObserver(&heard);
  director().pressBackKey();
  director().setInputObserver(nullptr);

  ASSERT_EQ(heard.touches.size(), 2u);
  const engine::Rect box = scene->m_btn_pause->getBoundingBox();
  for (const auto& touch : heard.touches) {
    EXPECT_EQ(touch.id, engine::TouchDispatcher::kKeyTouchId);
    EXPECT_FLOAT_EQ(touch.x, box.origin.x + box.size.width / 2);
    EXPECT_FLOAT_EQ(touch.y, box.origin.y + box.size.height / 2);
  }
  EXPECT_EQ(heard.touches[0].phase, engine::InputObserver::TouchPhase::Began);
  EXPECT_EQ(heard.touches[1].phase, engine::InputObserver::TouchPhase::Ended);
}

}  // namespace
