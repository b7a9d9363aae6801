/*
 * Works the title's two panels, rules and promotion, through simulated taps, direct calls and
 * stepped time, and checks them partway through a move as well as at its end. The fixture launches
 * the title and then empties the sound and host-call records, so what a test counts comes from its
 * own presses. The rules panel moves along x between the screen width (out) and 0 (in). The
 * promotion panel is judged by its scale and by m_app_state, which changes at the press while the
 * scale follows over half a second.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TopScene.h"
#include "common.h"
#include "gamesupport/GameTest.h"
#include "title_support.h"

namespace {

using testing::ElementsAre;
using titletest::menuButton;
using titletest::panelButton;

constexpr const char* kTap = "sound/se_tap.wav";

class TitlePanelTest : public testsupport::GameTest {
 protected:
  void SetUp() override {
    // The base class has to run first: launch() needs the engine context, the view and the host
    // that it sets up.
    GameTest::SetUp();
    launch();
    advance(0.1);
    // Launching makes host calls of its own, the two leaderboard requests, so the records are
    // emptied after it and not before.
    audio().clear();
    hostCalls().calls.clear();
  }

  float rulesX() const { return title()->m_help_layer->getPosition().x; }
  float panelScale() const { return title()->spr_app_back->getScale(); }
  static float W() { return static_cast<float>(getScreenWidth()); }
  // Touches a bare point without looking up a button, so whatever is in front at that point gets
  // the tap.
  void tapAt(float x, float y) {
    director().getTouchDispatcher().touchBegan(5, x, y);
    director().getTouchDispatcher().touchEnded(5, x, y);
  }
};

TEST_F(TitlePanelTest, TheRulesPanelSlidesInAndATapAnywhereSlidesItOut) {
  EXPECT_EQ(title()->m_help_layer->getPosition(), engine::Vec2(W(), 0));
  pressButton(menuButton(title(), titletest::kRules));
  EXPECT_THAT(effects(), ElementsAre(kTap));
  advance(0.15);
  // The slide takes 0.3 s at an even speed: on a screen 640 wide, x is 320 after 0.15 s and 0
  // after 0.3 s.
  EXPECT_NEAR(rulesX(), W() / 2, 0.5);
  advance(0.15);
  EXPECT_EQ(title()->m_help_layer->getPosition(), engine::Vec2(0, 0));

  // Over the start button: the panel is in front and takes the tap.
  const engine::Vec2 start = menuButton(title(), titletest::kStart)->getPosition();
  tapAt(start.x, start.y);
  EXPECT_EQ(commonValues().g_topscene, title());
  EXPECT_FALSE(director().isInTransition());
  EXPECT_THAT(effects(), ElementsAre(kTap, kTap));
  advance(0.3);
  EXPECT_EQ(title()->m_help_layer->getPosition(), engine::Vec2(W(), 0));
}

TEST_F(TitlePanelTest, TheRulesPanelCoversTheScreenExactly) {
  engine::Button* panel = titletest::rulesPanelButton(title());
  // The content size is the size before scaling, so it has to be multiplied by the scale to
  // compare with the screen.
  EXPECT_FLOAT_EQ(panel->getContentSize().width * panel->getScaleX(), W());
  EXPECT_FLOAT_EQ(panel->getContentSize().height * panel->getScaleY(),
                  static_cast<float>(getScreenHeight()));
  EXPECT_EQ(title()->m_help_layer->getLocalZOrder(), 10);
}

TEST_F(TitlePanelTest, PressingRulesAgainRestartsTheMoveFromWhereThePanelIs) {
  pressButton(menuButton(title(), titletest::kRules));
  advance(0.15);
  ASSERT_NEAR(rulesX(), W() / 2, 0.5);
  title()->btnClickedRules();  // the button is behind the panel's left edge now
  // The new move takes its own full 0.3 s for the distance left. With a width of 640 it starts at
  // 320, so x is 160 halfway through.
  advance(0.15);
  EXPECT_NEAR(rulesX(), W() / 4, 0.5);  // half of the rest, not the end of the first move
  advance(0.15);
  EXPECT_EQ(rulesX(), 0.0f);
}

TEST_F(TitlePanelTest, ATapOnTheRulesPanelWhileItSlidesInSendsItBackFromThere) {
  pressButton(menuButton(title(), titletest::kRules));
  advance(0.15);
  // The panel's left edge is at half the width now, so three quarters of the width lies on it. The
  // way back runs from half to the full width, which puts x at three quarters after 0.15 s.
  tapAt(W() * 0.75f, 600);  // on the half of the panel that is on screen
  EXPECT_THAT(effects(), ElementsAre(kTap, kTap));
  advance(0.15);
  EXPECT_NEAR(rulesX(), W() * 0.75f, 0.5);
  advance(0.15);
  EXPECT_EQ(rulesX(), W());
}

TEST_F(TitlePanelTest, ThePromotionPanelOpensOverHalfASecondAndStaysOpen) {
  const float sy = getScaleValY();
  EXPECT_EQ(panelScale(), 0.0f);
  EXPECT_FALSE(title()->m_app_state);
  EXPECT_FALSE(panelButton(title(), titletest::kPlayNow)->canTakeTaps());

  pressButton(menuButton(title(), titletest::kPromotion));
  EXPECT_TRUE(title()->m_app_state);
  EXPECT_THAT(effects(), ElementsAre(kTap));
  advance(0.15);
  // The opening overshoots: 0.3 s up to 1.35 times the final scale, then 0.2 s back down to it.
  // With sy at 1 the checks read 0.675, 1.35 and 1.
  EXPECT_NEAR(panelScale(), sy * 1.35f / 2, 1e-4);
  advance(0.15);
  EXPECT_NEAR(panelScale(), sy * 1.35f, 1e-4);
  advance(0.2);
  EXPECT_EQ(panelScale(), sy);
  advance(1.0);
  EXPECT_EQ(panelScale(), sy);
  EXPECT_TRUE(title()->m_app_state);
}

TEST_F(TitlePanelTest, PlayNowOpensTheLinkEachTimeAndLeavesThePanelOpen) {
  pressButton(menuButton(title(), titletest::kPromotion));
  advance(0.5);
  pressButton(panelButton(title(), titletest::kPlayNow));
  pressButton(panelButton(title(), titletest::kPlayNow));
  EXPECT_EQ(hostCalls().count("onLinkApp"), 2);
  EXPECT_THAT(effects(), ElementsAre(kTap, kTap, kTap));
  advance(1.0);
  EXPECT_TRUE(title()->m_app_state);
  EXPECT_EQ(panelScale(), getScaleValY());
}

TEST_F(TitlePanelTest, OkOpensTheLinkAndClosesTheTitleAnswersAtOnce) {
  pressButton(menuButton(title(), titletest::kPromotion));
  advance(0.5);
  pressButton(panelButton(title(), titletest::kOk));
  EXPECT_EQ(hostCalls().count("onLinkApp"), 1);
  EXPECT_FALSE(title()->m_app_state);
  // The panel is still on its way out, and the title's buttons already work.
  pressButton(title()->btn_sound);
  EXPECT_FALSE(isSoundEnable());
  advance(0.3);
  // Closing takes the same two steps, 0.3 s up to the overshoot and 0.2 s down, this time to 0.
  EXPECT_NEAR(panelScale(), getScaleValY() * 1.35f, 1e-4);
  advance(0.2);
  EXPECT_EQ(panelScale(), 0.0f);
  EXPECT_FALSE(panelButton(title(), titletest::kOk)->canTakeTaps());
}

TEST_F(TitlePanelTest, CloseDuringTheOpeningStillEndsClosed) {
  pressButton(menuButton(title(), titletest::kPromotion));
  advance(0.1);
  pressButton(panelButton(title(), titletest::kClose));
  EXPECT_FALSE(title()->m_app_state);
  EXPECT_EQ(hostCalls().count("onLinkApp"), 0);
  EXPECT_THAT(effects(), ElementsAre(kTap, kTap));
  // Where the opening would have ended, open, the later closing has the last word.
  advance(0.4);
  EXPECT_NE(panelScale(), getScaleValY());
  // The closing began 0.1 s after the opening and also lasts 0.5 s, so it ends 0.6 s after the
  // first press.
  advance(0.1);
  EXPECT_EQ(panelScale(), 0.0f);
  advance(1.0);
  EXPECT_EQ(panelScale(), 0.0f);
  EXPECT_FALSE(title()->m_app_state);
}

TEST_F(TitlePanelTest, ANewTitleSceneStartsWithBothPanelsOutAndClosed) {
  pressButton(menuButton(title(), titletest::kRules));
  // Both panels are brought out on the old title, so any state carried over would show on the new
  // one.
  title()->showAppLayer();
  advance(0.5);
  director().replaceScene(TopScene::createScene(), engine::SlideFrom::Right, 0.3f);
  advance(0.3);
  EXPECT_EQ(title()->m_help_layer->getPosition(), engine::Vec2(W(), 0));
  EXPECT_EQ(panelScale(), 0.0f);
  EXPECT_FALSE(title()->m_app_state);
}

}  // namespace
