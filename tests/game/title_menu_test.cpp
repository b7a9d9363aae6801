/*
 * Exercises the title scene's menu: the sound switch, the music, the way into a game and back, the
 * two panels that block input, and the layout on several screens. Tests press buttons or call
 * handlers, let time pass, and then read the scene along with the recorded audio and host calls.
 * The recorders accumulate, so they are cleared just before the action under test. The sound
 * switch and the pointer to the live title are held outside the scene, and several tests check how
 * they change as scenes come and go.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Audio.h"
#include "engine/Sprite.h"
#include "engine/Storage.h"
#include "gamesupport/GameTest.h"
#include "title_support.h"

namespace {

using engine::RecordingAudioDevice;
using testing::ElementsAre;
using titletest::menuButton;

constexpr const char* kTap = "sound/se_tap.wav";
constexpr const char* kTitleMusic = "sound/bgm_title.wav";

// Reduces the recorded audio to its music requests, in order, as text such as "stop" or a file
// name followed by " looping". Other kinds, such as effects, are skipped, so tap sounds don't
// disturb the expected lists.
std::vector<std::string> musicRequests(const RecordingAudioDevice& audio) {
  std::vector<std::string> made;
  for (const RecordingAudioDevice::Request& request : audio.requests()) {
    if (request.kind == RecordingAudioDevice::Kind::StopMusic) {
      made.emplace_back("stop");
    } else if (request.kind == RecordingAudioDevice::Kind::Music) {
      made.push_back(request.file + (request.loop ? " looping" : " once"));
    }
  }
  return made;
}

class TitleMenuTest : public testsupport::GameTest {
 protected:
  void SetUp() override {
    GameTest::SetUp();
    launch();
    advance(0.1);
  }
};

TEST_F(TitleMenuTest, DrawOrderIsBackgroundMenuAndLabelsRulesThenPromotion) {
  // Three children share order 2, so the values alone can't tell them apart; the checks by index
  // below fix the labels at places 2 and 3, after the menu.
  std::vector<int> zOrders;
  for (engine::Node* child : title()->getChildren()) {
    zOrders.push_back(child->getLocalZOrder());
  }
  // Background, menu, the two labels, the rules panel, the promotion panel's container.
  EXPECT_THAT(zOrders, ElementsAre(0, 2, 2, 2, 10, 100));
  EXPECT_EQ(title()->getChildren().at(2), title()->lbl_last_score);
  EXPECT_EQ(title()->getChildren().at(3), title()->lbl_top_score);
  EXPECT_EQ(title()->getChildren().at(4), title()->m_help_layer);
  EXPECT_EQ(title()->getChildren().at(5), title()->m_app_layer);
  EXPECT_EQ(menuButton(title(), titletest::kSoundOn), title()->btn_sound);
  EXPECT_EQ(menuButton(title(), titletest::kSoundOff), title()->btn_sound_off);
  // Despite its name, btn_music is the leaderboard button: pressing it makes the showLeaderboard
  // host call.
  EXPECT_EQ(menuButton(title(), titletest::kLeaderboard), title()->btn_music);
  EXPECT_TRUE(title()->btn_sound->isVisible());
  EXPECT_FALSE(title()->btn_sound_off->isVisible());
}

TEST_F(TitleMenuTest, EveryTitleSceneStartsTheTitleMusicAfresh) {
  // The launch above: stop, then the title music from its beginning.
  EXPECT_THAT(musicRequests(audio()), ElementsAre("stop", std::string(kTitleMusic) + " looping"));
  EXPECT_TRUE(audio().isMusicPlaying());
}

TEST_F(TitleMenuTest, SoundOffSilencesAtOnceAndSoundOnRestartsTheTitleMusic) {
  // Drops the stop and the title music requested by the launch, which would otherwise appear in
  // the lists below.
  audio().clear();
  pressButton(title()->btn_sound);
  EXPECT_THAT(effects(), ElementsAre(kTap));  // heard, since sound was still on
  EXPECT_FALSE(isSoundEnable());
  EXPECT_FALSE(title()->btn_sound->isVisible());
  EXPECT_TRUE(title()->btn_sound_off->isVisible());
  EXPECT_THAT(musicRequests(audio()), ElementsAre("stop"));
  EXPECT_FALSE(audio().isMusicPlaying());

  // With sound off, other buttons are silent but still work.
  audio().clear();
  pressButton(title()->btn_music);
  EXPECT_TRUE(effects().empty());
  EXPECT_EQ(hostCalls().count("showLeaderboard"), 1);

  // The recorder isn't cleared after the leaderboard press, so the single tap and the stop and
  // start expected below also show that the silent press added no requests.
  pressButton(title()->btn_sound_off);
  EXPECT_THAT(effects(), ElementsAre(kTap));  // heard although the switch was off
  EXPECT_TRUE(isSoundEnable());
  EXPECT_TRUE(title()->btn_sound->isVisible());
  EXPECT_FALSE(title()->btn_sound_off->isVisible());
  EXPECT_THAT(musicRequests(audio()), ElementsAre("stop", std::string(kTitleMusic) + " looping"));
}

TEST_F(TitleMenuTest, ReturningFromAGameTurnsSoundOnAgain) {
  pressButton(title()->btn_sound);
  ASSERT_FALSE(isSoundEnable());
  GameScene* game = startPlay();
  ASSERT_NE(game, nullptr);
  // Home is reached through the pause screen, so pause comes first. Both handlers are called
  // directly, without button presses.
  game->clickedBtnPause();
  game->clickedBtnHome();
  EXPECT_TRUE(isSoundEnable()) << "the new title scene is made, and sets the switch, at once";
  audio().clear();
  // Lets the change of scene finish before title() is asked for the new scene.
  advance(0.3);
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(commonValues().g_topscene, title());
  EXPECT_TRUE(title()->btn_sound->isVisible());
  EXPECT_FALSE(title()->btn_sound_off->isVisible());
  EXPECT_EQ(audio().currentMusic(), kTitleMusic);
  EXPECT_TRUE(audio().isMusicPlaying());
}

TEST_F(TitleMenuTest, StartClearsTheLiveTitleAtOnceAndSlidesThePlaySceneInFromTheLeft) {
  // The old scene is kept by pointer because the shared one is cleared on the press. It is read
  // only during the slide, before the advance that ends it.
  TopScene* old = title();
  audio().clear();
  pressButton(menuButton(old, titletest::kStart));
  ASSERT_FALSE(effects().empty());
  EXPECT_EQ(effects().front(), kTap);  // then the play scene's own sounds
  EXPECT_EQ(commonValues().g_topscene, nullptr);
  ASSERT_TRUE(director().isInTransition());
  EXPECT_LT(director().getRunningScene()->getPosition().x, 0.0f);  // coming in from the left

  // An answer arriving during the slide finds no title scene.
  setBestScoreFromLeaderboard(777);
  EXPECT_EQ(old->lbl_top_score->getString(), "BEST SCORE:000000000");
  // The late answer is dropped altogether: 777 reaches neither the old label nor the stored best
  // score.
  EXPECT_EQ(engine::KeyValueStore::shared().getInteger("BEST_SCORE"), 0);

  advance(0.3);
  EXPECT_FALSE(director().isInTransition());
  EXPECT_NE(game(), nullptr);
  EXPECT_EQ(commonValues().g_topscene, nullptr);
}

TEST_F(TitleMenuTest, WithThePromotionPanelOpenNoTitleButtonAnswers) {
  pressButton(menuButton(title(), titletest::kPromotion));
  advance(0.5);
  // Without this check the test could pass for the wrong reason, with the panel not open and
  // nothing blocking the buttons.
  ASSERT_TRUE(title()->m_app_state);
  audio().clear();
  hostCalls().calls.clear();
  for (titletest::MenuButton which : {titletest::kStart, titletest::kRules, titletest::kPromotion,
                                      titletest::kSoundOn, titletest::kLeaderboard}) {
    pressButton(menuButton(title(), which));
  }
  title()->btnClickedSoundOff();  // hidden, so only a direct call can reach it
  advance(0.5);
  EXPECT_TRUE(effects().empty());
  EXPECT_TRUE(hostCalls().calls.empty());
  EXPECT_FALSE(director().isInTransition());
  EXPECT_EQ(commonValues().g_topscene, title());
  EXPECT_TRUE(isSoundEnable());
  EXPECT_TRUE(title()->btn_sound->isVisible());
  // One screen width to the right is the rules panel's closed place; at x 0 it is open. The press
  // on the rules button therefore did not bring it in.
  EXPECT_EQ(title()->m_help_layer->getPosition().x, static_cast<float>(getScreenWidth()));
  EXPECT_EQ(title()->spr_app_back->getScale(), getScaleValY());  // still open, not reopened
}

TEST_F(TitleMenuTest, ATapOnTheRulesPanelIsIgnoredWhileThePromotionPanelIsOpen) {
  pressButton(menuButton(title(), titletest::kRules));
  advance(0.3);
  // Called directly, as a press couldn't reach the covered button. This puts both panels on screen
  // together.
  title()->showAppLayer();  // the rules panel covers the promotion button
  advance(0.5);
  audio().clear();
  // Low on the screen, clear of the promotion panel: the rules panel takes it.
  director().getTouchDispatcher().touchBegan(3, 320, 60);
  // The same touch id ends where it began, which makes it a tap and not a drag.
  director().getTouchDispatcher().touchEnded(3, 320, 60);
  advance(0.3);
  EXPECT_TRUE(effects().empty());
  // Still at its open position: the tap did not close the rules panel.
  EXPECT_EQ(title()->m_help_layer->getPosition().x, 0.0f);
}

TEST_F(TitleMenuTest, TheUnboundMusicOffHandlerDoesNothing) {
  audio().clear();
  hostCalls().calls.clear();
  title()->btnClickedMusicOff();
  EXPECT_TRUE(audio().requests().empty());
  EXPECT_TRUE(hostCalls().calls.empty());
  EXPECT_TRUE(isSoundEnable());
}

// Places and scales of the menu on screens of different shapes.
struct LayoutCase {
  int width;
  int height;
  // Tells which factor scales the start button: the height's when true, the width's when false.
  // The cases put the switch between a width to height ratio of 0.669 (false) and 0.67 (true). It
  // isn't simply the smaller factor: 800x1280 has 1.25 across and about 1.127 up, yet expects the
  // width's.
  bool startScaledBySY;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class TitleLayoutTest : public testsupport::GameTest,
                        public testing::WithParamInterface<LayoutCase> {
 protected:
  TitleLayoutTest() : GameTest(GetParam().width, GetParam().height) {}
};

TEST_P(TitleLayoutTest, FollowsTheDesignPageOnEveryScreen) {
  launch();
  const float w = static_cast<float>(GetParam().width);
  const float h = static_cast<float>(GetParam().height);
  // The factors are worked out from the test's own parameters, not read from the scale functions,
  // so an error there can't hide itself.
  const float sx = w / 640;
  const float sy = h / 1136;
  engine::Button* start = menuButton(title(), titletest::kStart);
  // On 768x1024 the start button is scaled by about 0.901 while the row below it uses 1.2. At
  // 640x1136 both factors are 1, so that case can't tell them apart.
  EXPECT_FLOAT_EQ(start->getScale(), GetParam().startScaledBySY ? sy : sx);
  EXPECT_FLOAT_EQ(start->getPosition().x, 320 * sx);
  EXPECT_FLOAT_EQ(start->getPosition().y, 288 * sy);
  // Design page x positions, 120 apart. The two sound buttons share x 140 because only one of them
  // is visible at a time.
  const struct {
    titletest::MenuButton button;
    float x;
  } row[] = {{titletest::kSoundOn, 140},
             {titletest::kSoundOff, 140},
             {titletest::kLeaderboard, 260},
             {titletest::kPromotion, 380},
             {titletest::kRules, 500}};
  for (const auto& [which, x] : row) {
    engine::Button* button = menuButton(title(), which);
    EXPECT_FLOAT_EQ(button->getPosition().x, x * sx) << which;
    EXPECT_FLOAT_EQ(button->getPosition().y, 63 * sy) << which;
    // Positions use each axis's own factor, but the row's size follows the width on every screen,
    // without the start button's switch.
    EXPECT_FLOAT_EQ(button->getScale(), sx) << which;
  }
  // The background is the first child, as the draw order test expects. The cast gives null for any
  // other node type, and the assertion then stops the test before it is used.
  auto* background = dynamic_cast<engine::Sprite*>(title()->getChildren().front());
  ASSERT_NE(background, nullptr);
  EXPECT_FLOAT_EQ(background->getScale(), sx);
  // The centre comes straight from the screen size, so on 768x1024 it is exactly (384, 512).
  EXPECT_EQ(background->getPosition(), engine::Vec2(w * 0.5f, h * 0.5f));
}

// 670 x 1000: the quotient 0.67 in single precision lies just above 0.67.
INSTANTIATE_TEST_SUITE_P(Screens, TitleLayoutTest,
                         testing::Values(LayoutCase{768, 1024, true}, LayoutCase{640, 1136, false},
                                         LayoutCase{1080, 1920, false},
                                         LayoutCase{800, 1280, false}, LayoutCase{670, 1000, true},
                                         LayoutCase{669, 1000, false}),
                         [](const testing::TestParamInfo<LayoutCase>& info) {
                           // The size alone is enough for a unique name here, as no screen is
                           // listed twice.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
