// The character map as the game's labels read it: 16 cells of 32 x 56 per row from the space,
// with readable glyphs for everything the labels show.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AssetManifest.h"

namespace {

constexpr int kCellW = 32, kCellH = 56, kColumns = 16;

struct Ink {
  int pixels = 0;  // opaque pixels
  int light = 0;   // opaque and light (the fill)
  int dark = 0;    // opaque and dark (the outline)
  int edge = 0;    // anything drawn on the cell's outermost ring
  int top = kCellH, bottom = -1, left = kCellW, right = -1;  // box of the light fill
  int fillRows = 0;                                          // rows holding fill
  int gapRows = 0;  // empty rows between the first and the last fill row
};

class FontAtlas : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(loadAssetImage("font-hd.png", font_)); }

  Ink ink(char c) const {
    Ink result;
    const int index = static_cast<unsigned char>(c) - 32;
    const int x0 = (index % kColumns) * kCellW, y0 = (index / kColumns) * kCellH;
    bool seenFill = false;
    int emptyRun = 0;
    for (int y = 0; y < kCellH; ++y) {
      bool rowHasFill = false;
      for (int x = 0; x < kCellW; ++x) {
        const uint8_t* p = font_.at(x0 + x, y0 + y);
        const bool onEdge = x == 0 || y == 0 || x == kCellW - 1 || y == kCellH - 1;
        if (onEdge && p[3] != 0) ++result.edge;
        if (p[3] < 200) continue;
        ++result.pixels;
        const int luminance = (p[0] * 3 + p[1] * 6 + p[2]) / 10;
        if (luminance < 70) ++result.dark;
        if (luminance > 200) {
          ++result.light;
          rowHasFill = true;
          result.top = std::min(result.top, y);
          result.bottom = std::max(result.bottom, y);
          result.left = std::min(result.left, x);
          result.right = std::max(result.right, x);
        }
      }
      if (rowHasFill) {
        ++result.fillRows;
        if (seenFill) result.gapRows += emptyRun;
        seenFill = true;
        emptyRun = 0;
      } else if (seenFill) {
        ++emptyRun;
      }
    }
    return result;
  }

  assetgen::RgbaImage font_;
};

TEST_F(FontAtlas, HoldsSixteenColumnsOfCellsFromTheSpaceToTheLastCharacter) {
  EXPECT_EQ(font_.width, kColumns * kCellW);
  EXPECT_EQ(font_.height, 6 * kCellH);  // characters 32 to 127
}

TEST_F(FontAtlas, EveryCharacterTheLabelsShowHasAFillAnOutlineAndClearEdges) {
  const std::string shown = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-:";
  for (char c : shown) {
    SCOPED_TRACE(std::string("character '") + c + "'");
    const Ink glyph = ink(c);
    EXPECT_GT(glyph.light, 12) << "no light fill";
    EXPECT_GT(glyph.dark, 12) << "no dark outline: unreadable on light backdrops";
    EXPECT_EQ(glyph.edge, 0) << "drawn up to the cell edge: it would bleed into its neighbour";
  }
  const Ink space = ink(' ');
  EXPECT_EQ(space.pixels + space.edge, 0) << "the space is not empty";
}

TEST_F(FontAtlas, CapitalsAndDigitsStandOnOneBaseline) {
  const Ink reference = ink('H');
  for (char c : std::string("EFHIKLMNTXZ0123456789")) {
    const Ink glyph = ink(c);
    EXPECT_NEAR(glyph.bottom, reference.bottom, 1) << c;
    EXPECT_NEAR(glyph.top, reference.top, 1) << c;
  }
  EXPECT_GT(reference.bottom - reference.top, 20) << "capitals too small to read";
}

TEST_F(FontAtlas, CellsFollowCodeOrder) {
  // Shapes that give away a shifted map: '-' is a flat bar, ':' two dots one above the other,
  // '+' about as tall as wide, 'I' tall and narrow, the full stop a dot on the baseline.
  const Ink minus = ink('-'), colon = ink(':'), plus = ink('+'), i = ink('I'), stop = ink('.');
  const Ink h = ink('H');
  EXPECT_LT(minus.bottom - minus.top, (minus.right - minus.left) / 2);
  EXPECT_GT(colon.gapRows, 4);
  EXPECT_EQ(minus.gapRows, 0);
  const double plusShape = (plus.bottom - plus.top) / double(plus.right - plus.left);
  EXPECT_GT(plusShape, 0.75);
  EXPECT_LT(plusShape, 1.33);
  EXPECT_GT(i.bottom - i.top, 3 * (i.right - i.left));
  EXPECT_NEAR(stop.bottom, h.bottom, 1);
  EXPECT_LT(stop.bottom - stop.top, 10);
}

}  // namespace
