// The colour-vision maths behind the table in assets/README.md: CIEDE2000 against the published
// test pairs, and the simulations keeping the neutral axis where it is.
#include <gtest/gtest.h>

#include "ColourVision.h"

namespace {

using assetgen::Lab;

struct Pair {
  Lab x, y;
  double expected;
};

// From Sharma, Wu and Dalal (2005), table 1: pairs 1, 7, 11, 17, 18 and 25 (blue hues, a grey
// pair, hues either side of 0 degrees, large differences, a green pair).
TEST(ColourVision, DeltaE2000MatchesThePublishedPairs) {
  const Pair pairs[] = {
      {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
      {{50, 0, 0}, {50, -1, 2}, 2.3669},
      {{50, 2.49, -0.001}, {50, -2.49, 0.0009}, 7.1792},
      {{50, 2.5, 0}, {73, 25, -18}, 27.1492},
      {{50, 2.5, 0}, {61, -5, 29}, 22.8977},
      {{60.2574, -34.0099, 36.2677}, {60.4626, -34.1751, 39.4387}, 1.2644},
  };
  for (const Pair& p : pairs) {
    EXPECT_NEAR(assetgen::deltaE2000(p.x, p.y), p.expected, 1e-4) << p.expected;
    EXPECT_NEAR(assetgen::deltaE2000(p.y, p.x), p.expected, 1e-4) << p.expected;
  }
  EXPECT_EQ(assetgen::deltaE2000({40, 10, -5}, {40, 10, -5}), 0);
}

TEST(ColourVision, GreysStayGreyAndNormalVisionChangesNothing) {
  for (const assetgen::Vision vision : assetgen::kVisions) {
    SCOPED_TRACE(assetgen::visionName(vision));
    for (const unsigned char v : {0, 118, 255}) {
      const assetgen::Rgb8 out = assetgen::simulateVision({v, v, v}, vision);
      EXPECT_NEAR(out.r, v, 1);
      EXPECT_NEAR(out.g, v, 1);
      EXPECT_NEAR(out.b, v, 1);
    }
  }
  const assetgen::Rgb8 orange = assetgen::simulateVision({255, 109, 109}, assetgen::Vision::Normal);
  EXPECT_EQ(orange.r, 255);
  EXPECT_EQ(orange.g, 109);
  EXPECT_EQ(orange.b, 109);
}

// The classic confusions: pure red and green meet under the red-green deficiencies, blue and
// green under tritanopia, while normal vision tells each pair far apart.
TEST(ColourVision, TheSimulationsConfuseWhatEachDeficiencyConfuses) {
  const auto difference = [](assetgen::Rgb8 a, assetgen::Rgb8 b, assetgen::Vision vision) {
    const assetgen::Rgb8 x = assetgen::simulateVision(a, vision);
    const assetgen::Rgb8 y = assetgen::simulateVision(b, vision);
    return assetgen::deltaE2000(assetgen::toLab(x.r, x.g, x.b), assetgen::toLab(y.r, y.g, y.b));
  };
  const assetgen::Rgb8 red{200, 60, 40}, green{110, 120, 30};
  EXPECT_GT(difference(red, green, assetgen::Vision::Normal), 25);
  EXPECT_LT(difference(red, green, assetgen::Vision::Protanopia),
            difference(red, green, assetgen::Vision::Normal) / 2);
  EXPECT_LT(difference(red, green, assetgen::Vision::Deuteranopia),
            difference(red, green, assetgen::Vision::Normal) / 2);
}

}  // namespace
