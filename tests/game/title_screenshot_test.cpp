/*
 * Launches the title on three screen sizes with frame drawing on, saves pictures of it and its
 * panels, and measures whether things fit. A node's box is converted to screen coordinates and
 * compared with the screen, allowing half a unit for rounding. Buttons are measured by the visible
 * pixels of their image, labels and the promotion panel by their whole content. The background is
 * checked the other way round: it has to reach or pass every edge.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "TopScene.h"
#include "common.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "gamesupport/GameTest.h"
#include "title_support.h"

namespace {

struct ScreenSize {
  int width;
  int height;
};

void PrintTo(const ScreenSize& size, std::ostream* os) { *os << size.width << "x" << size.height; }

// Serves both as part of the picture's file name and as the test's name, so it must stay free of
// characters that either forbids.
std::string sizeName(const ScreenSize& size) {
  return std::to_string(size.width) + "x" + std::to_string(size.height);
}

// The title drawn on screens of three shapes, saved for the eye ($QT_SCREENSHOT_DIR), and
// checked for what the eye would catch: nothing of the menu or the scores off the screen, and
// the background covering all of it.
class TitleScreenshotTest : public testsupport::GameTest,
                            public testing::WithParamInterface<ScreenSize> {
 protected:
  // The last argument turns on frame drawing; without a drawn frame saveScreenshot has no canvas
  // and reports a failure.
  TitleScreenshotTest() : GameTest(GetParam().width, GetParam().height, true) {}

  engine::Rect screen() const {
    return {0, 0, static_cast<float>(GetParam().width), static_cast<float>(GetParam().height)};
  }
  // A box of the node's content on screen, from its corners.
  static engine::Rect onScreen(const engine::Node* node, engine::Rect local) {
    // Two opposite corners are enough for a node that is moved, scaled or mirrored. The minimum
    // and the absolute differences keep the size positive when mirroring swaps the corners.
    const engine::Vec2 a = node->convertToWorldSpace(local.origin);
    const engine::Vec2 b = node->convertToWorldSpace({local.maxX(), local.maxY()});
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
  }
  static engine::Rect onScreen(const engine::Node* node) {
    const engine::Size size = node->getContentSize();
    return onScreen(node, {0, 0, size.width, size.height});
  }
  // The part of an image that shows (alpha above 0), in content coordinates (y up, units of
  // the texture's density): a clear margin may leave the screen, a shadow may not.
  static engine::Rect shownPart(const char* image) {
    const engine::Texture* texture = engine::TextureCache::shared().get(image);
    if (texture == nullptr) {
      // An empty box is not passed over silently: expectBoxInside reports its zero width as a
      // missing image.
      return {};
    }
    const engine::Image& pixels = texture->getImage();
    // The bounds start inside out, so the first visible pixel sets all four. If right is still -1
    // after the loops, no pixel was visible.
    int left = pixels.width, right = -1, top = pixels.height, bottom = -1;
    for (int y = 0; y < pixels.height; ++y) {
      for (int x = 0; x < pixels.width; ++x) {
        // Alpha is the top byte of a pixel, so any value other than 0 after the shift counts as
        // visible.
        if ((pixels.pixels[static_cast<size_t>(y * pixels.width + x)] >> 24) != 0) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
      }
    }
    if (right < 0) {
      return {};
    }
    const float unit = 1.0f / static_cast<float>(texture->getDensity());
    // Rows count from the top but content y counts from the bottom. In an image 100 pixels high at
    // density 2, a lowest visible row of 79 gives y = (100 - 1 - 79) / 2 = 10. Both end pixels
    // belong to the box, hence the + 1 in the sizes.
    return {unit * static_cast<float>(left), unit * static_cast<float>(pixels.height - 1 - bottom),
            unit * static_cast<float>(right - left + 1),
            unit * static_cast<float>(bottom - top + 1)};
  }
  void expectShownInside(const engine::Node* node, const char* image, const char* what) const {
    expectBoxInside(onScreen(node, shownPart(image)), what);
  }
  void expectInside(const engine::Node* node, const char* what) const {
    expectBoxInside(onScreen(node), what);
  }
  void expectBoxInside(const engine::Rect& box, const char* what) const {
    const engine::Rect s = screen();
    EXPECT_GT(box.size.width, 0) << what << " has no size (its image is missing)";
    EXPECT_GE(box.origin.x, s.origin.x - 0.5f) << what;
    EXPECT_GE(box.origin.y, s.origin.y - 0.5f) << what;
    EXPECT_LE(box.origin.x + box.size.width, s.size.width + 0.5f) << what;
    EXPECT_LE(box.origin.y + box.size.height, s.size.height + 0.5f) << what;
  }
};

TEST_P(TitleScreenshotTest, TheTitleFitsTheScreen) {
  launch();
  advance(0.5);
  EXPECT_FALSE(saveScreenshot("title-" + sizeName(GetParam()) + ".png").empty());

  const TopScene* t = title();
  expectShownInside(titletest::menuButton(t, titletest::kStart), "startgame-hd.png", "start");
  expectInside(t->lbl_last_score, "last score");
  expectInside(t->lbl_top_score, "best score");
  // A ten-digit score still fits.
  setBestScoreFromLeaderboard(-2147483647 - 1);
  expectInside(t->lbl_top_score, "best score of eleven characters");

  // The background is found by position: it must remain the title's first child.
  const engine::Rect background = onScreen(t->getChildren().front());
  EXPECT_LE(background.origin.x, 0.5f);
  EXPECT_LE(background.origin.y, 0.5f);
  EXPECT_GE(background.origin.x + background.size.width, screen().size.width - 0.5f);
  EXPECT_GE(background.origin.y + background.size.height, screen().size.height - 0.5f);
}

TEST_P(TitleScreenshotTest, TheRowOfSmallButtonsIsNotCutOff) {
  launch();
  const TopScene* t = title();
  expectShownInside(titletest::menuButton(t, titletest::kRules), "rules-hd.png", "rules");
  expectShownInside(titletest::menuButton(t, titletest::kPromotion), "menu_site-hd.png",
                    "promotion");
  // The box comes from the image named here, not from the texture the button holds, so the name
  // has to match what the button shows.
  expectShownInside(t->btn_sound, "sound_on-hd.png", "sound on");
  expectShownInside(t->btn_sound_off, "sound_off-hd.png", "sound off");
  expectShownInside(t->btn_music, "bgm_on-hd.png", "leaderboard");
}

TEST_P(TitleScreenshotTest, ThePanelsFitTheScreen) {
  launch();
  title()->btnClickedZelbo();
  // Half a second is the whole opening, past the overshoot to 1.35 times the size, so the panel is
  // measured at rest.
  advance(0.5);
  EXPECT_FALSE(saveScreenshot("title-promotion-" + sizeName(GetParam()) + ".png").empty());
  expectInside(title()->spr_app_back, "promotion panel");
  // The loop relies on the PanelButton values running from 0 to 2 without a gap.
  for (int i = 0; i < 3; ++i) {
    expectInside(titletest::panelButton(title(), static_cast<titletest::PanelButton>(i)),
                 "promotion panel button");
  }
  title()->btnClickedClose();
  title()->btnClickedRules();
  // Long enough for both moves that were just started: 0.5 s for the closing and 0.3 s for the
  // rules panel's slide.
  advance(0.5);
  EXPECT_FALSE(saveScreenshot("title-rules-" + sizeName(GetParam()) + ".png").empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, TitleScreenshotTest,
                         testing::Values(ScreenSize{640, 1136}, ScreenSize{768, 1024},
                                         ScreenSize{1080, 1920}),
                         [](const testing::TestParamInfo<ScreenSize>& info) {
                           return sizeName(info.param);
                         });

}  // namespace
