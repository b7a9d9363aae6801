// The play scene as it is built: its skin, the layout on three screens, the badge pools, the
// get-ready banner and the start of play.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

// The sprites among the scene's children at a z-order.
std::vector<engine::Sprite*> spritesAt(GameScene* scene, int z) {
  // Only direct children are searched, and they come back in child order. An empty result is
  // normal, so callers assert the size before they index.
  std::vector<engine::Sprite*> found;
  for (engine::Node* child : scene->getChildren()) {
    auto* sprite = dynamic_cast<engine::Sprite*>(child);
    // A piece also passes the cast to Sprite, so it is ruled out by its own type. Otherwise board
    // pieces sharing the z-order would be counted with the scenery.
    if (sprite != nullptr && dynamic_cast<Piece*>(child) == nullptr &&
        child->getLocalZOrder() == z) {
      found.push_back(sprite);
    }
  }
  return found;
}

// The first second from `from` whose seed draws `skin`, as the scene draws it.
std::time_t secondForSkin(int skin, std::time_t from) {
  // The loop has no bound: `skin` must be 0 to 9, since lrand48() is never negative and no other
  // remainder of 10 can come up. Each try reseeds the global generator, so its earlier state is
  // lost.
  for (std::time_t second = from;; ++second) {
    srand48(second);
    if (lrand48() % 10 == skin) {
      return second;
    }
  }
}

class SkinTest : public testsupport::GameTest, public ::testing::WithParamInterface<int> {};

TEST_P(SkinTest, TheSkinNamesItsImagesWithALeadingZeroAndPicksThePalette) {
  const int skin = GetParam();
  // The clock has to be pinned before the scene is built, because the skin is drawn from the
  // second at which that happens.
  engine::pinWallClock(secondForSkin(skin, kStartSecond));
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  // One fixed zero is enough for two digits because skins end at 9: skin 7 gives "07" and so
  // "skin/back_07.png".
  const std::string number = std::string("0").append(std::to_string(skin));
  const std::vector<engine::Sprite*> backs = spritesAt(scene, 0);
  ASSERT_EQ(backs.size(), 1u);
  EXPECT_EQ(textureName(backs[0]), "skin/back_" + number + ".png");
  // Anchored at its top left corner, the background hangs from the y it is given; the layout test
  // relies on this when it expects that y to be the screen height plus the shift.
  EXPECT_EQ(backs[0]->getAnchorPoint(), engine::Vec2(0, 1));
  const std::vector<engine::Sprite*> tops = spritesAt(scene, 80);
  ASSERT_EQ(tops.size(), 1u);
  EXPECT_EQ(textureName(tops[0]), "skin/top_back_" + number + ".png");

  // Checked in one direction only: every colour in play must belong to the skin's palette, but a
  // palette colour that is not in play goes unnoticed.
  for (PIECE_COLOR colour : scene->m_ary_colors) {
    EXPECT_TRUE(testsupport::skinPalette(skin).count(colour)) << colour;
  }
}

// The end of the range is exclusive, so this runs skins 0 to 9, one for each remainder the draw
// can give.
INSTANTIATE_TEST_SUITE_P(AllSkins, SkinTest, ::testing::Range(0, 10));

struct Layout {
  const char* name;
  int width, height;
  // Pixels added to the y of whatever is anchored to the top; the scene must hold the same number
  // in m_pos_y.
  int shift;
  // In screen pixels with the shift already included: 980 * 1024 / 1136 + 109 = 992.38, and 1030 *
  // 1152 / 1136 = 1044.51.
  engine::Vec2 pause;
  float pauseScale;  // times SX
  bool wide;         // the score, clock and time move into the top bar
};

class LayoutTest : public testsupport::GameTest, public ::testing::WithParamInterface<Layout> {
 protected:
  // GoogleTest sets the parameter before it constructs the fixture, so the screen size can be read
  // here, ahead of SetUp.
  LayoutTest() : GameTest(GetParam().width, GetParam().height) {}
};

TEST_P(LayoutTest, TopAnchoredElementsFollowTheShiftAndWideScreensRearrange) {
  const Layout& layout = GetParam();
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  const float W = static_cast<float>(layout.width);
  const float H = static_cast<float>(layout.height);
  const float SX = getScaleValX();
  const float SY = getScaleValY();
  const float shift = static_cast<float>(layout.shift);
  EXPECT_EQ(scene->m_pos_y, layout.shift);

  // The expected positions are rounded to two decimals, hence the tolerance in place of an exact
  // comparison.
  EXPECT_NEAR(scene->m_btn_pause->getPosition().x, layout.pause.x, 0.01);
  EXPECT_NEAR(scene->m_btn_pause->getPosition().y, layout.pause.y, 0.01);
  EXPECT_FLOAT_EQ(scene->m_btn_pause->getScale(), layout.pauseScale * SX);
  const std::vector<engine::Sprite*> backs = spritesAt(scene, 0);
  ASSERT_EQ(backs.size(), 1u);
  // With a shift of 109 on a screen 1024 high the top edge lies at 1133, so the upper 109 pixels
  // of the background are cut off.
  EXPECT_EQ(backs[0]->getPosition(), engine::Vec2(0, H + shift));
  EXPECT_FLOAT_EQ(backs[0]->getScale(), SX);

  if (layout.wide) {
    EXPECT_EQ(scene->lbl_score->getPosition(),
              engine::Vec2(getScaleRateX(620), getScaleRateY(970) + shift));
    // The two labels scale with SY but the clock sprite with SX. A mix-up shows only on a screen
    // where the two factors differ.
    EXPECT_FLOAT_EQ(scene->lbl_score->getScale(), SY * 0.6f);
    EXPECT_FLOAT_EQ(scene->spr_clock->getScale(), SX * 0.3f);
    EXPECT_EQ(scene->spr_clock->getPosition(),
              engine::Vec2(getScaleRateX(23), getScaleRateY(973) + shift));
    EXPECT_EQ(scene->lbl_tm->getPosition(),
              engine::Vec2(getScaleRateX(50), getScaleRateY(970) + shift));
    EXPECT_FLOAT_EQ(scene->lbl_tm->getScale(), SY * 0.6f);
  } else {
    EXPECT_EQ(scene->lbl_score->getPosition(),
              engine::Vec2(getScaleRateX(620), getScaleRateY(1010) + shift));
    EXPECT_FLOAT_EQ(scene->lbl_score->getScale(), SY * 0.9f);
    EXPECT_FLOAT_EQ(scene->spr_clock->getScale(), SX * 0.7f);
    EXPECT_EQ(scene->spr_clock->getPosition(),
              engine::Vec2(getScaleRateX(23), getScaleRateY(1010) + shift));
    EXPECT_EQ(scene->lbl_tm->getPosition(),
              engine::Vec2(getScaleRateX(80), getScaleRateY(1010) + shift));
    EXPECT_FLOAT_EQ(scene->lbl_tm->getScale(), SY * 0.9f);
  }
  // The score is anchored at its right edge, so a wider text grows to the left; the clock and the
  // time grow to the right from theirs.
  EXPECT_EQ(scene->lbl_score->getAnchorPoint(), engine::Vec2(1, 0));
  EXPECT_EQ(scene->spr_clock->getAnchorPoint(), engine::Vec2(0, 0));
  EXPECT_EQ(scene->lbl_tm->getAnchorPoint(), engine::Vec2(0, 0));
  // Centred on the screen itself: the shift is not applied here.
  EXPECT_EQ(scene->lbl_rest_time->getPosition(), engine::Vec2(0.5f * W, 0.5f * H));
  EXPECT_FALSE(scene->lbl_rest_time->isVisible());
  EXPECT_EQ(scene->lbl_rest_time->getLocalZOrder(), 99);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, LayoutTest,
    ::testing::Values(
        // Tall enough: no shift, the pause button at the bottom right.
        Layout{"DesignPage", 640, 1136, 0, {592, 138}, 1.0f, false},
        // Too short for the board and the top bar: 962.4 + 170.4 > 1024, shift 109.
        Layout{"FourByThree", 768, 1024, 109, {384, 992.38f}, 0.7f, true},
        // Tall enough, but wider than 0.6: only the pause button moves, to the top.
        Layout{"FiveByEight", 720, 1152, 0, {360, 1044.51f}, 1.0f, false}),
    [](const auto& info) { return std::string(info.param.name); });

class PlaySceneSetupTest : public testsupport::GameTest {};

TEST_F(PlaySceneSetupTest, StartValuesAndHiddenEndOfGameButtons) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(scene->m_score, 0);
  EXPECT_EQ(scene->m_rest_tm, 60);
  // Not zero, even before play begins: the records test waits for this count to fall to 0 before
  // it empties the board.
  EXPECT_EQ(scene->m_group_cnt, 1);
  EXPECT_EQ(scene->m_in_idx, 0);
  EXPECT_EQ(scene->m_new_buffer_cnt, 0);
  EXPECT_EQ(scene->m_score_weight, 0);
  EXPECT_FALSE(scene->m_pause_state || scene->m_gameover_state || scene->m_gameover_animation);
  // Ten digits at first; once a group scores, the label is rewritten with nine, as in "000000100".
  EXPECT_EQ(scene->lbl_score->getString(), "0000000000");
  EXPECT_EQ(scene->lbl_tm->getString(), "60");
  // These buttons are hidden by a scale of zero, not by visibility, so their refusal of taps is
  // checked separately.
  for (engine::Button* button : {scene->m_btn_ok, scene->m_btn_fb, scene->m_btn_tw}) {
    EXPECT_FLOAT_EQ(button->getScale(), 0);
    EXPECT_FALSE(button->canTakeTaps());
  }
  // One page width to the left, so the menu waits off screen. Its z-order of 100 puts it above the
  // badges at 90 and the banner at 99.
  EXPECT_EQ(scene->m_pause_menu->getPosition(), engine::Vec2(-640, 0));
  EXPECT_EQ(scene->m_pause_menu->getLocalZOrder(), 100);
}

// All 48 badges of each kind exist, so that every score entry of a check has its own.
TEST_F(PlaySceneSetupTest, BadgePoolsHoldOneBadgeOfEachKindPerPossibleEntry) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  // A set, so that a sprite stored in two slots or shared by both pools shows up as a total below
  // 2 * 48 = 96.
  std::set<engine::Node*> distinct;
  for (int i = 0; i < 48; ++i) {
    for (engine::Sprite* badge : {scene->m_spr_scores[i], scene->m_spr_plustime[i]}) {
      ASSERT_NE(badge, nullptr) << i;
      EXPECT_FALSE(badge->isVisible()) << i;
      EXPECT_EQ(badge->getParent(), scene);
      EXPECT_EQ(badge->getLocalZOrder(), 90);
      distinct.insert(badge);
    }
    EXPECT_EQ(textureName(scene->m_spr_scores[i]), "score_back-hd.png");
    EXPECT_EQ(textureName(scene->m_spr_plustime[i]), "time_back-hd.png");
    // The label is itself visible and disappears only because its parent badge is hidden; showing
    // the badge is enough to show both. Its position and scale are relative to that badge, so no
    // screen factor appears in them.
    for (engine::CharMapLabel* label : {scene->m_lbl_scores[i], scene->m_lbl_plustime[i]}) {
      ASSERT_NE(label, nullptr) << i;
      EXPECT_EQ(label->getString(), "12");
      EXPECT_FLOAT_EQ(label->getScale(), 0.35f);
      EXPECT_EQ(label->getLocalZOrder(), 91);
      EXPECT_TRUE(label->isVisible());
      const engine::Size badgeSize = label->getParent()->getContentSize();
      EXPECT_EQ(label->getPosition(), engine::Vec2(badgeSize.width / 2, badgeSize.height / 2));
    }
    EXPECT_EQ(scene->m_lbl_scores[i]->getParent(), scene->m_spr_scores[i]);
    EXPECT_EQ(scene->m_lbl_plustime[i]->getParent(), scene->m_spr_plustime[i]);
  }
  EXPECT_EQ(distinct.size(), 96u);
  const float SX = getScaleValX();
  // Unequal starting scales, both taken from SX. showScoreCount replaces them with a uniform 1.25
  // * SX when the badge is first used.
  EXPECT_FLOAT_EQ(scene->m_spr_matched_cnt->getScaleX(), 2.5f * SX);
  EXPECT_FLOAT_EQ(scene->m_spr_matched_cnt->getScaleY(), 1.5f * SX);
  EXPECT_EQ(scene->m_spr_matched_cnt->getLocalZOrder(), 91);
  EXPECT_FALSE(scene->m_spr_matched_cnt->isVisible());
  EXPECT_EQ(scene->m_lbl_matched_cnt->getParent(), scene->m_spr_matched_cnt);
  EXPECT_FLOAT_EQ(scene->m_lbl_matched_cnt->getScale(), 0.4f);
  EXPECT_EQ(scene->m_lbl_matched_cnt->getString(), "");
}

TEST_F(PlaySceneSetupTest, TheBannerRunsItsCourseThenPlayStartsOnce) {
  launch();
  // Cleared after the launch, so that the effects found below were played from the tap on start
  // onwards.
  audio().clear();
  title()->btnClickedStart();
  advance(1.0 / 60);  // the play scene runs from the start of its slide
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  const std::vector<std::string> sounds = effects();
  EXPECT_NE(std::find(sounds.begin(), sounds.end(), "sound/get_ready.wav"), sounds.end());
  EXPECT_EQ(audio().currentMusic(), "sound/bgm_game.wav");
  const std::vector<engine::Sprite*> banners = spritesAt(scene, 99);
  ASSERT_EQ(banners.size(), 1u);
  engine::Sprite* banner = banners[0];
  const float W = 640, H = 1136;
  // Seconds since the tap and the banner's centre x. It is still off the left edge at 0.5 s,
  // overshoots to 400, settles at 320, holds for a second, draws back to 240 and leaves to the
  // right, ending at 960.
  const struct {
    double at;
    float x;
  } path[] = {{0.5, -0.5f * W}, {1.0, 400}, {1.1, 0.5f * W},
              {2.1, 0.5f * W},  {2.2, 240}, {2.7, 1.5f * W}};
  // One frame has already run, so the first step is 0.5 - 1/60 s; each later step is the gap
  // between two entries.
  double now = 1.0 / 60;
  for (const auto& p : path) {
    advance(p.at - now);
    now = p.at;
    EXPECT_NEAR(banner->getPosition().x, p.x, 0.5) << "at " << p.at << " s";
    EXPECT_FLOAT_EQ(banner->getPosition().y, 0.5f * H);
    // The first piece stands for the whole board. Only the last entry, at 2.7 s, expects it to be
    // visible.
    const bool playing = scene->m_ary_pieces[0]->isVisible();
    EXPECT_EQ(playing, p.at >= 2.7) << "the board fills when the banner has gone, at " << p.at;
  }
  advance(1.0);
  // One second after the banner's end the clock reads 1, not 3.7: the time spent on the banner is
  // not charged to the player.
  EXPECT_NEAR(scene->m_game_tm, 1.0f, 1e-3) << "the clock runs from the start of play";
  advance(5.0);
  EXPECT_EQ(banner->getParent(), scene) << "the banner rests off screen";
  EXPECT_EQ(banner->getPosition(), engine::Vec2(1.5f * W, 0.5f * H));
  // With no action left on it, nothing can move the banner again or start play a second time from
  // its sequence.
  EXPECT_EQ(director().getActionManager().count(banner), 0);
}

}  // namespace
