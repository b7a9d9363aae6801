// The colour aid's outlines: light, untinted lines that lie on their piece image, inside its
// rim, so they add a shape to the darkest piece without spilling onto the board.
#include <gtest/gtest.h>

#include "AssetManifest.h"

namespace {

TEST(ColourAidArt, EachOutlineIsALightLineInsideItsPiece) {
  const char* const pairs[][2] = {{"aid_outline_normal.png", "piece_normal.png"},
                                  {"aid_outline_long.png", "piece_long.png"},
                                  {"aid_outline_bomb.png", "piece_bomb.png"}};
  for (const auto& [outlineName, pieceName] : pairs) {
    SCOPED_TRACE(outlineName);
    assetgen::RgbaImage outline, piece;
    ASSERT_TRUE(loadAssetImage(outlineName, outline));
    ASSERT_TRUE(loadAssetImage(pieceName, piece));
    ASSERT_EQ(outline.width, piece.width);
    ASSERT_EQ(outline.height, piece.height);
    int drawn = 0, outside = 0, dark = 0;
    for (int y = 0; y < outline.height; ++y) {
      for (int x = 0; x < outline.width; ++x) {
        const uint8_t* o = outline.at(x, y);
        if (o[3] < 128) {
          continue;
        }
        ++drawn;
        outside += piece.at(x, y)[3] < 250 ? 1 : 0;
        dark += (o[0] < 230 || o[1] < 230 || o[2] < 230) ? 1 : 0;
      }
    }
    EXPECT_GT(drawn, 400);  // a line all the way round, not a dot
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(dark, 0);
  }
}

}  // namespace
