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

// Tinted grey art is blended straight from its filtered green and alpha; it must give what
// filtering the whole pixels, tinting them and blending them gives, to the bit.
TEST(PixelMathTest, TintedGreyOverEqualsTheWholePixelWay) {
  uint32_t state = 12345;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  const auto greyTexel = [&] {
    const uint32_t alpha = next() % 4 == 0 ? 255 : next() & 0xFFu;
    const uint32_t green = alpha == 0 ? 0 : next() % (alpha + 1);
    return (alpha << 24) | (green << 16) | (green << 8) | green;
  };
  int wrong = 0;
  for (int round = 0; round < 20000; ++round) {
    U32x4 taps[4];
    for (U32x4& tap : taps) {
      tap = U32x4{greyTexel(), greyTexel(), greyTexel(), greyTexel()};
    }
    const U32x4 fx{next() & 0xFFu, next() & 0xFFu, next() & 0xFFu, next() & 0xFFu};
    const U32x4 fy{next() & 0xFFu, next() & 0xFFu, next() & 0xFFu, next() & 0xFFu};
    const engine::pixels::Weights weights(fx, fy);
    const uint32_t opacity = round % 3 == 0 ? 255 : next() & 0xFFu;
    const auto tinted = [opacity](uint32_t channel) { return (channel * opacity + 127) / 255; };
    const engine::pixels::Modulation modulation(tinted(next() & 0xFFu), tinted(next() & 0xFFu),
                                                tinted(next() & 0xFFu), opacity);
    const U32x4 destination = U32x4{next(), next(), next(), next()} | 0xFF000000u;
    const U32x4 wholePixels = engine::pixels::over(
        modulation.apply(engine::pixels::bilinearGrey(taps[0], taps[1], taps[2], taps[3], weights)),
        destination);
    const U32x4 fromLanes = engine::pixels::modulatedGreyOver(
        engine::pixels::bilinearGreenAlpha(taps[0], taps[1], taps[2], taps[3], weights),
        destination, modulation);
    for (int lane = 0; lane < 4; ++lane) {
      if (wholePixels[lane] != fromLanes[lane] && wrong++ < 5) {
        ADD_FAILURE() << std::hex << "lane " << lane << ": " << wholePixels[lane] << " against "
                      << fromLanes[lane];
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

}  // namespace
