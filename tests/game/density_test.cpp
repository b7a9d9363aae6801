// The game on screens of every density: the title picks the images of the density its scale
// needs, and every node the player sees keeps the size in units it has on the design page.
#include <gtest/gtest.h>

#include <string>

#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "engine/Button.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "gamesupport/PlayTest.h"

namespace {

// Runs the game at five screen sizes and checks two things: which image density the texture cache
// settles on, and that sizes reported by nodes stay the same in design units whatever that density
// is. The fixture opens the parameter's screen and offers two helpers, one for plain nodes and one
// for character-map labels. One test applies them to the title, the other to a started game's
// pieces, clock, pause button and labels.
struct Screen {
  int width;
  int height;
  int density;
};

std::string screenName(const testing::TestParamInfo<Screen>& info) {
  return std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
}

class DensityTest : public testsupport::PlayTest, public testing::WithParamInterface<Screen> {
 protected:
  DensityTest() : PlayTest(GetParam().width, GetParam().height, false) {}

  static void expectUnits(const engine::Node* node, float width, float height, const char* what) {
    ASSERT_NE(node, nullptr) << what;
    EXPECT_EQ(node->getContentSize(), engine::Size(width, height)) << what;
  }
  // The label's text in cells of 32 x 56 units, read from the character map of the density.
  void expectCells(const engine::CharMapLabel* label, const char* what) const {
    // A failed ASSERT leaves only this helper, so the calling test still goes on to its later
    // checks.
    ASSERT_NE(label, nullptr) << what;
    EXPECT_EQ(label->getContentSize(),
              engine::Size(32.0f * static_cast<float>(label->getString().size()), 56))
        << what << " '" << label->getString() << "'";
    int x = -1, y = -1;
    ASSERT_TRUE(label->glyphCell('0', x, y)) << what;
    // The map starts at the space (32), so '0' (48) has index 16; 512 units hold 16 cells of 32,
    // which puts it at x 0, y 56.
    EXPECT_EQ(x, 0) << "'0' is the 17th character: first column of the second row";
    EXPECT_EQ(y, 56);
    const engine::Texture* atlas = engine::TextureCache::shared().get("font-hd.png");
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->getDensity(), GetParam().density);
    EXPECT_EQ(atlas->getWidth(), 512);
    // The width in units stays 512 while the pixels grow: 1536 at density 3.
    EXPECT_EQ(atlas->getImage().width, 512 * GetParam().density);
  }
};

TEST_P(DensityTest, TheTitlePicksTheDensityAndKeepsEverySizeInUnits) {
  launch();
  advance(0.5);
  EXPECT_EQ(engine::TextureCache::shared().getDensity(), GetParam().density);
  const TopScene* t = title();
  ASSERT_NE(t, nullptr);
  // The backdrop must be the first child; the cast gives null if another kind of node comes first.
  const auto* background = dynamic_cast<const engine::Sprite*>(t->getChildren().front());
  ASSERT_NE(background, nullptr);
  expectUnits(background, 640, 1424, "title backdrop");
  EXPECT_EQ(background->getTexture()->getDensity(), GetParam().density);
  expectCells(t->lbl_last_score, "last score");
  expectCells(t->lbl_top_score, "best score");
}

TEST_P(DensityTest, PiecesAndTheHudKeepTheirSizesInUnits) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  for (const Piece* piece : scene->m_ary_pieces) {
    ASSERT_NE(piece->getTexture(), nullptr);
    EXPECT_EQ(piece->getTexture()->getDensity(), GetParam().density);
    const engine::Size size = piece->getContentSize();
    EXPECT_EQ(size.width, 108);
    EXPECT_TRUE(size.height == 108 || size.height == 156) << size.height;
  }
  expectUnits(scene->spr_clock, 72, 72, "clock");
  expectUnits(scene->m_btn_pause, 80, 80, "pause button");
  expectCells(scene->lbl_score, "score");
  expectCells(scene->lbl_tm, "seconds left");
}

// In these rows the density is the width over 640, rounded up: 768 gives 1.2 and so 2, 1280 gives
// exactly 2, 1440 gives 2.25 and so 3.
INSTANTIATE_TEST_SUITE_P(Screens, DensityTest,
                         testing::Values(Screen{640, 1136, 1}, Screen{768, 1024, 2},
                                         Screen{1080, 1920, 2}, Screen{1280, 2272, 2},
                                         Screen{1440, 3200, 3}),
                         screenName);

}  // namespace
