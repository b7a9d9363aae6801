// The renderer's pixel arithmetic against the exact results it stands for, for every input it can
// be given: a fast path that rounds one value differently shows up here, not as a shade off by one
// somewhere on a screenshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "PixelMath.h"

namespace {

using engine::pixels::U16x8;
using engine::pixels::U32x4;

TEST(PixelMathTest, DivisionBy255RoundsToNearestForEveryProductOfTwoChannels) {
  int wrong = 0;
  int firstWrong = -1;
  for (int base = 0; base <= 255 * 255; base += 8) {
    U16x8 x;
    for (int lane = 0; lane < 8; ++lane) {
      x[lane] = static_cast<uint16_t>(std::min(base + lane, 255 * 255));
    }
    const U16x8 q = engine::pixels::div255(x);
    for (int lane = 0; lane < 8; ++lane) {
      const int exact = (2 * x[lane] + 255) / 510;  // round half up
      if (q[lane] != exact && wrong++ == 0) {
        firstWrong = x[lane];
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "first wrong at " << firstWrong;
}

TEST(PixelMathTest, OverKeepsTheDestinationUnderAClearSourceAndHidesItUnderAnOpaqueOne) {
  const U32x4 destination{0xFF123456u, 0xFFFFFFFFu, 0xFF000000u, 0xFF80FF01u};
  const U32x4 clear = engine::pixels::over(U32x4{0, 0, 0, 0}, destination);
  const U32x4 opaque = engine::pixels::over(engine::pixels::splat(0xFF102030u), destination);
  for (int lane = 0; lane < 4; ++lane) {
    EXPECT_EQ(clear[lane], destination[lane]) << lane;
    EXPECT_EQ(opaque[lane], 0xFF102030u) << lane;
  }
}

TEST(PixelMathTest, HalfCoveredWhiteOverBlackIsMidGrey) {
  // Premultiplied white at alpha 128 over opaque black: 128 + 0 × 127 / 255.
  const U32x4 out =
      engine::pixels::over(engine::pixels::splat(0x80808080u), engine::pixels::splat(0xFF000000u));
  EXPECT_EQ(out[0], 0xFF808080u);
  // Over white: 128 + 255 × 127 / 255 = 255.
  const U32x4 onWhite =
      engine::pixels::over(engine::pixels::splat(0x80808080u), engine::pixels::splat(0xFFFFFFFFu));
  EXPECT_EQ(onWhite[0], 0xFFFFFFFFu);
}

}  // namespace
