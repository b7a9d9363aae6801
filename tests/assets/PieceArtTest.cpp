// Piece art and overlays: light grey (the game multiplies the colour in), pointing up, the long
// piece reaching into the next cell, the bomb shaped apart; and every colour standing out on
// every skin.
#include <gtest/gtest.h>

#include <cmath>

#include "AssetManifest.h"
#include "TintSheet.h"

namespace {

const char* const kTintedArt[] = {"piece_normal.png", "piece_long.png",   "piece_bomb.png",
                                  "piece_score1.png", "piece_score2.png", "piece_score3.png",
                                  "piece_score4.png"};

// Opaque width of a row at `dy` pixels from the image centre (negative: above).
int widthAt(const assetgen::RgbaImage& image, int dy) {
  const int y = image.height / 2 + dy;
  int width = 0;
  for (int x = 0; x < image.width; ++x) width += image.at(x, y)[3] > 128;
  return width;
}

// Farthest opaque row above (up) or below the centre.
int reach(const assetgen::RgbaImage& image, bool up) {
  for (int d = image.height / 2 - 1; d > 0; --d) {
    if (widthAt(image, up ? -d : d) > 0) return d;
  }
  return 0;
}

TEST(PieceArt, IsNeutralLightGreySoTheTintDecidesTheColour) {
  for (const char* name : kTintedArt) {
    SCOPED_TRACE(name);
    assetgen::RgbaImage image;
    ASSERT_TRUE(loadAssetImage(name, image));
    int coloured = 0;
    double lightness = 0, weight = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        const uint8_t* p = image.at(x, y);
        if (p[3] < 32) continue;
        const int spread = std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
        coloured += spread > 6;
        if (p[3] >= 230) {  // the body, not its soft shadow
          lightness += p[0];
          weight += 1;
        }
      }
    }
    EXPECT_EQ(coloured, 0) << "pixels with a colour of their own";
    ASSERT_GT(weight, 0);
    EXPECT_GT(lightness / weight, 0.78 * 255) << "too dark: it would dull every tint";
    // Transparent corners: the sprite is a shape, not a tile.
    EXPECT_EQ(image.at(0, 0)[3], 0);
    EXPECT_EQ(image.at(image.width - 1, image.height - 1)[3], 0);
  }
}

TEST(PieceArt, PointsUpByItsShape) {
  // Dark colours hide any inner detail, so the outline itself must show the direction: the piece
  // tapers towards the top.
  for (const char* name : {"piece_normal.png", "piece_long.png"}) {
    assetgen::RgbaImage piece;
    ASSERT_TRUE(loadAssetImage(name, piece));
    EXPECT_LT(widthAt(piece, -40), 0.6 * widthAt(piece, 40)) << name;
  }
}

TEST(PieceArt, TheLongPieceReachesIntoTheCellItPointsAt) {
  assetgen::RgbaImage normal, longPiece;
  ASSERT_TRUE(loadAssetImage("piece_normal.png", normal));
  ASSERT_TRUE(loadAssetImage("piece_long.png", longPiece));
  // Cells are 107 apart: the neighbour's cell starts 53.5 pixels above the centre.
  EXPECT_GT(reach(longPiece, true), 60);
  EXPECT_LT(reach(normal, true), 53);
  EXPECT_EQ(reach(longPiece, false), reach(normal, false)) << "the body itself must not change";
}

TEST(PieceArt, TheBombHasAShapeOfItsOwn) {
  assetgen::RgbaImage normal, bomb;
  ASSERT_TRUE(loadAssetImage("piece_normal.png", normal));
  ASSERT_TRUE(loadAssetImage("piece_bomb.png", bomb));
  ASSERT_EQ(normal.width, bomb.width);
  ASSERT_EQ(normal.height, bomb.height);
  int both = 0, either = 0;
  for (int y = 0; y < normal.height; ++y) {
    for (int x = 0; x < normal.width; ++x) {
      const bool a = normal.at(x, y)[3] > 128, b = bomb.at(x, y)[3] > 128;
      both += a && b;
      either += a || b;
    }
  }
  EXPECT_LT(static_cast<double>(both) / either, 0.88) << "silhouettes too alike";
}

TEST(PieceArt, TheTwelveColoursStayApartOnThePieceArt) {
  assetgen::RgbaImage normal;
  ASSERT_TRUE(loadAssetImage("piece_normal.png", normal));
  const auto& tints = assetgen::boardTints();
  for (size_t a = 0; a < tints.size(); ++a) {
    for (size_t b = a + 1; b < tints.size(); ++b) {
      EXPECT_GT(assetgen::deltaE(assetgen::tintedBodyColour(normal, tints[a]),
                                 assetgen::tintedBodyColour(normal, tints[b])),
                12.0)
          << tints[a].name << " and " << tints[b].name;
    }
  }
}

TEST(PieceArt, EveryColourStandsOutOnEverySkinsBoard) {
  assetgen::RgbaImage normal;
  ASSERT_TRUE(loadAssetImage("piece_normal.png", normal));
  for (int skin = 0; skin < 10; ++skin) {
    assetgen::RgbaImage back;
    ASSERT_TRUE(loadAssetImage("skin/back_0" + std::to_string(skin) + ".png", back));
    double worst = 1e9;
    std::string where;
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 6; ++column) {
        const assetgen::Lab around = assetgen::surroundingColour(back, normal, {column, row});
        for (const auto& tint : assetgen::boardTints()) {
          const double d = assetgen::deltaE(assetgen::tintedBodyColour(normal, tint), around);
          if (d < worst) {
            worst = d;
            where = std::string(tint.name) + " in cell (" + std::to_string(column) + ", " +
                    std::to_string(row) + ")";
          }
        }
      }
    }
    EXPECT_GT(worst, 20.0) << "skin " << skin << ": " << where;
  }
}

}  // namespace
