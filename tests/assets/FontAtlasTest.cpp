// The character map as the game's labels read it: 16 cells of 32 x 56 units per row from the
// space, with readable glyphs for everything the labels show, at every density it is made in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "AssetManifest.h"

namespace {

constexpr int kUnitCellW = 32, kUnitCellH = 56, kColumns = 16;

struct Ink {
  int pixels = 0;  // opaque pixels
  int light = 0;   // opaque and light (the fill)
  int dark = 0;    // opaque and dark (the outline)
  int edge = 0;    // anything drawn on the cell's outermost ring
  int top = 1 << 20, bottom = -1, left = 1 << 20, right = -1;  // box of the light fill
  int fillRows = 0;                                            // rows holding fill
  int gapRows = 0;  // empty rows between the first and the last fill row
};

// Lengths below are in pixels at density 1 and scale with the density (areas with its square).
class FontAtlas : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(loadAssetImage(densityVariant("font-hd.png", d), font_)); }

  Ink ink(char c) const { return inkOf(font_, d, c); }
  static Ink inkOf(const assetgen::RgbaImage& font, int d, char c) {
    Ink result;
    const int kCellW = kUnitCellW * d, kCellH = kUnitCellH * d;
    const int index = static_cast<unsigned char>(c) - 32;
    const int x0 = (index % kColumns) * kCellW, y0 = (index / kColumns) * kCellH;
    bool seenFill = false;
    int emptyRun = 0;
    for (int y = 0; y < kCellH; ++y) {
      bool rowHasFill = false;
      for (int x = 0; x < kCellW; ++x) {
        const uint8_t* p = font.at(x0 + x, y0 + y);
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

  const int d = GetParam();
  assetgen::RgbaImage font_;
};

TEST_P(FontAtlas, HoldsSixteenColumnsOfCellsFromTheSpaceToTheLastCharacter) {
  EXPECT_EQ(font_.width, kColumns * kUnitCellW * d);
  EXPECT_EQ(font_.height, 6 * kUnitCellH * d);  // characters 32 to 127
}

TEST_P(FontAtlas, EveryCharacterTheLabelsShowHasAFillAnOutlineAndClearEdges) {
  const std::string shown = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ+-:";
  for (char c : shown) {
    SCOPED_TRACE(std::string("character '") + c + "'");
    const Ink glyph = ink(c);
    EXPECT_GT(glyph.light, 12 * d * d) << "no light fill";
    EXPECT_GT(glyph.dark, 12 * d * d) << "no dark outline: unreadable on light backdrops";
    EXPECT_EQ(glyph.edge, 0) << "drawn up to the cell edge: it would bleed into its neighbour";
  }
  const Ink space = ink(' ');
  EXPECT_EQ(space.pixels + space.edge, 0) << "the space is not empty";
}

TEST_P(FontAtlas, CapitalsAndDigitsStandOnOneBaseline) {
  const Ink reference = ink('H');
  for (char c : std::string("EFHIKLMNTXZ0123456789")) {
    const Ink glyph = ink(c);
    EXPECT_NEAR(glyph.bottom, reference.bottom, d) << c;
    EXPECT_NEAR(glyph.top, reference.top, d) << c;
  }
  EXPECT_GT(reference.bottom - reference.top, 20 * d) << "capitals too small to read";
}

TEST_P(FontAtlas, CellsFollowCodeOrder) {
  // Shapes that give away a shifted map: '-' is a flat bar, ':' two dots one above the other,
  // '+' about as tall as wide, 'I' tall and narrow, the full stop a dot on the baseline.
  const Ink minus = ink('-'), colon = ink(':'), plus = ink('+'), i = ink('I'), stop = ink('.');
  const Ink h = ink('H');
  // (The finer map keeps more of the bar's antialiased rim above the fill threshold.)
  EXPECT_LT(minus.bottom - minus.top, (minus.right - minus.left) / 2 + (d - 1));
  EXPECT_GT(colon.gapRows, 4 * d);
  EXPECT_EQ(minus.gapRows, 0);
  const double plusShape = (plus.bottom - plus.top) / double(plus.right - plus.left);
  EXPECT_GT(plusShape, 0.75);
  EXPECT_LT(plusShape, 1.33);
  EXPECT_GT(i.bottom - i.top, 3 * (i.right - i.left));
  EXPECT_NEAR(stop.bottom, h.bottom, d);
  EXPECT_LT(stop.bottom - stop.top, 10 * d);
}

// The labels' glyphs sit in the same place at every density, measured in units: a label never
// shifts or grows when a screen takes the denser map.
class DenseFontAtlas : public FontAtlas {};

TEST_P(DenseFontAtlas, GlyphsStandWhereTheyStandAtOnePixelPerUnit) {
  assetgen::RgbaImage plain;
  ASSERT_TRUE(loadAssetImage("font-hd.png", plain));
  for (char c : std::string("0123456789HS:+")) {
    SCOPED_TRACE(std::string("character '") + c + "'");
    const Ink dense = ink(c);
    const Ink reference = inkOf(plain, 1, c);
    // Boxes in units, from pixel edges. The finer map keeps more of a glyph's antialiased rim
    // above the fill threshold, so sizes may grow by a little; centres may not move.
    const auto centre = [](int from, int to, int density) {
      return (from + to + 1) / (2.0 * density);
    };
    const auto extent = [](int from, int to, int density) {
      return (to + 1 - from) / static_cast<double>(density);
    };
    EXPECT_NEAR(centre(dense.left, dense.right, d), centre(reference.left, reference.right, 1),
                0.5);
    EXPECT_NEAR(centre(dense.top, dense.bottom, d), centre(reference.top, reference.bottom, 1),
                0.5);
    EXPECT_NEAR(extent(dense.left, dense.right, d), extent(reference.left, reference.right, 1),
                1.5);
    EXPECT_NEAR(extent(dense.top, dense.bottom, d), extent(reference.top, reference.bottom, 1),
                1.5);
  }
}

std::string densityName(const ::testing::TestParamInfo<int>& info) {
  return std::string("x").append(std::to_string(info.param));
}
INSTANTIATE_TEST_SUITE_P(Densities, FontAtlas, ::testing::Values(1, 2, 3), densityName);
INSTANTIATE_TEST_SUITE_P(Densities, DenseFontAtlas, ::testing::Values(2, 3), densityName);

}  // namespace
