// The pause screen and the score panel as drawn on a tall phone and on a tablet: what must be on
// screen is, nothing of the board shows through in colour, and a screenshot is kept of each
// (in $QT_SCREENSHOT_DIR when set).
#include <gtest/gtest.h>

#include <string>

#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Canvas.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;

struct ScreenSize {
  int width;
  int height;
};

std::string sizeName(const ScreenSize& s) {
  return std::to_string(s.width) + "x" + std::to_string(s.height);
}

// Each screen size runs every test in the suite once, and the size goes to PlayTest before the
// scene is made, so the layout under test is the one for that screen.
class ScreensTest : public PlayTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  ScreensTest() : PlayTest(GetParam().width, GetParam().height, false) {}

  // The node's box in screen pixels lies inside the screen.
  void expectOnScreen(const engine::Node* node, const char* what) const {
    // Both opposite corners are converted and then ordered with min and max, so the check doesn't
    // depend on which corner ends up lower or further left. Half a pixel of slack absorbs
    // rounding: on a screen 640 wide a right edge at 640.5 passes and one at 641 fails.
    const engine::Size size = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
    const float W = static_cast<float>(getScreenWidth());
    const float H = static_cast<float>(getScreenHeight());
    // A node of zero width could pass all four edge checks below while showing nothing, so the
    // width is checked on its own.
    EXPECT_GT(size.width, 0) << what;
    EXPECT_GE(std::min(a.x, b.x), -0.5f) << what;
    EXPECT_LE(std::max(a.x, b.x), W + 0.5f) << what;
    EXPECT_GE(std::min(a.y, b.y), -0.5f) << what;
    EXPECT_LE(std::max(a.y, b.y), H + 0.5f) << what;
  }
  // The origin is the lower left corner, as y grows upwards, and the sizes are never negative;
  // overlap() relies on both.
  static engine::Rect screenBox(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    const engine::Vec2 a = node->convertToWorldSpace({0, 0});
    const engine::Vec2 b = node->convertToWorldSpace({size.width, size.height});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
  static bool overlap(const engine::Rect& p, const engine::Rect& q) {
    // The comparisons are strict, so boxes that only touch don't overlap: with p from x 0 to 100
    // and q starting at 100, 100 < 100 is false.
    return p.origin.x < q.origin.x + q.size.width && q.origin.x < p.origin.x + p.size.width &&
           p.origin.y < q.origin.y + q.size.height && q.origin.y < p.origin.y + p.size.height;
  }
};

TEST_P(ScreensTest, ThePauseScreenCoversTheBoard) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  startDrawing();
  pressButton(scene->m_btn_pause);
  // The menu must have come to rest at the origin by now; the checks below read final positions,
  // not ones in motion.
  advance(0.6);
  ASSERT_TRUE(scene->m_pause_state);
  EXPECT_EQ(scene->m_pause_menu->getPosition(), engine::Vec2(0, 0));
  expectOnScreen(scene->m_btn_home, "home");
  expectOnScreen(scene->m_btn_resume, "resume");
  EXPECT_FALSE(overlap(screenBox(scene->m_btn_home), screenBox(scene->m_btn_resume)));
  // The board is covered by tint: a piece still in its own colour would show through the pause
  // screen.
  for (const Piece* p : scene->m_ary_pieces) {
    EXPECT_EQ(p->getColor(), pieceTint(PIECE_COLOR_Shadow));
  }
  ASSERT_NE(director().getCanvas(), nullptr);
  EXPECT_FALSE(saveScreenshot("pause_" + sizeName(GetParam()) + ".png").empty());
}

TEST_P(ScreensTest, TheScorePanelShowsBothScoresAndTheButtons) {
  ASSERT_NE(startIdleGame(), nullptr);
  finishGameWithScore(123456);
  startDrawing();
  // The panel needs this time to finish its animation; button boxes and canTakeTaps() are read
  // only afterwards.
  advance(3.2);
  GameScene* scene = game();
  const engine::Node* labels[] = {scene->m_lbl_cur_score, scene->m_lbl_cur_score_val,
                                  scene->m_lbl_best_score, scene->m_lbl_best_score_val};
  for (const engine::Node* label : labels) {
    expectOnScreen(label, "panel label");
  }
  // The score is padded with zeros to nine digits, so 123456 gains three in front.
  EXPECT_EQ(scene->m_lbl_cur_score_val->getString(), "000123456");
  const engine::Button* buttons[] = {scene->m_btn_ok, scene->m_btn_fb, scene->m_btn_tw};
  for (const engine::Button* button : buttons) {
    expectOnScreen(button, "button");
    EXPECT_TRUE(button->canTakeTaps());
  }
  EXPECT_FALSE(overlap(screenBox(scene->m_btn_ok), screenBox(scene->m_btn_fb)));
  EXPECT_FALSE(overlap(screenBox(scene->m_btn_fb), screenBox(scene->m_btn_tw)));
  // The buttons sit below the best score.
  EXPECT_LT(screenBox(scene->m_btn_ok).origin.y + screenBox(scene->m_btn_ok).size.height,
            screenBox(scene->m_lbl_best_score_val).origin.y);
  ASSERT_NE(director().getCanvas(), nullptr);
  EXPECT_FALSE(saveScreenshot("panel_" + sizeName(GetParam()) + ".png").empty());
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreensTest,
                         ::testing::Values(ScreenSize{640, 1136}, ScreenSize{768, 1024}),
                         [](const ::testing::TestParamInfo<ScreenSize>& info) {
                           // The size becomes the test name's suffix and must be unique within the
                           // suite; "640x1136" has only letters and digits, as GoogleTest
                           // requires.
                           return sizeName(info.param);
                         });

}  // namespace
