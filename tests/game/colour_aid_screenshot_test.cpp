// Pictures of the colour aid to be looked at: all twelve colours in every direction, with long
// pieces and a bomb, in play and paused, on the design page and on a tall phone. Written to
// $QT_SCREENSHOT_DIR (or the test's writable directory).
#include <gtest/gtest.h>

#include <string>

#include "ColourAid.h"
#include "GameScene.h"
#include "Piece.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;

struct Screen {
  int width;
  int height;
};

class ColourAidScreenshotTest : public PlayTest, public ::testing::WithParamInterface<Screen> {
 protected:
  ColourAidScreenshotTest() : PlayTest(GetParam().width, GetParam().height, false) {}
  std::string suffix() const {
    return std::to_string(GetParam().width) + "x" + std::to_string(GetParam().height) + ".png";
  }
};

TEST_P(ColourAidScreenshotTest, AllTwelveColoursInPlayAndPaused) {
  setColourAidEnable(true);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  // Neighbours never share a colour, so nothing connects while the pictures are taken.
  for (int idx = 0; idx < 48; ++idx) {
    const int column = idx % 6, row = idx / 6;
    setCell(idx, static_cast<PIECE_COLOR>((column + 2 * row) % 12),
            static_cast<PIECE_DIRECTION>((column + row) % 4));
  }
  Piece* longPiece = scene->m_ary_pieces[scene->m_ary_piece_info[13].piece_idx];
  longPiece->setTexture("piece_long.png");
  scene->m_ary_pieces[scene->m_ary_piece_info[22].piece_idx]->setTexture("piece_bomb.png");
  startDrawing();
  step(1.0 / 60);
  EXPECT_FALSE(saveScreenshot("colour_aid_play_" + suffix()).empty());
  pressButton(scene->m_btn_pause);
  advance(0.7);
  ASSERT_TRUE(scene->m_pause_state);
  EXPECT_FALSE(saveScreenshot("colour_aid_pause_" + suffix()).empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, ColourAidScreenshotTest,
                         ::testing::Values(Screen{640, 1136}, Screen{1440, 3200}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
