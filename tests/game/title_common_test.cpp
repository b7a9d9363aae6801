/*
 * Checks how lengths on the 640 by 1136 design page become screen pixels. Most tests launch the
 * title, which measures the view and stores the size, and then compare the scale functions with
 * expected values. That stored size is shared state: the functions give zero until it is set, so a
 * view has to be installed before the launch. The last test skips the title and writes the size
 * directly to reach products too large for 32 bits.
 */
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>

#include "GameApp.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Application.h"
#include "engine/View.h"
#include "gamesupport/GameTest.h"

namespace {

// The screen size reaches the scale functions only through the title scene's set-up.
struct ScreenCase {
  int width;
  int height;
  float scaleX;
  float scaleY;
  // The design lengths are inputs and the rates the expected results, computed as length times
  // screen size over page size: 107 * 1080 / 640 = 180.5625.
  int designX;
  float rateX;
  int designY;
  float rateY;
};

// GoogleTest finds this by argument lookup and prints it in failure messages in place of the
// struct's raw bytes.
void PrintTo(const ScreenCase& c, std::ostream* os) {
  *os << c.width << "x" << c.height << " RX(" << c.designX << ") RY(" << c.designY << ")";
}

class ScaleFunctionTest : public testsupport::GameTest,
                          public testing::WithParamInterface<ScreenCase> {
 protected:
  ScaleFunctionTest() : GameTest(GetParam().width, GetParam().height) {}
};

// Floats are compared exactly, so the order of multiplying and dividing matters. For the fit,
// 768x1024 gives 768 * 1136 = 872448 against 1024 * 640 = 655360, so the height's factor is
// expected.
TEST_P(ScaleFunctionTest, FollowTheScreenTheTitleMeasured) {
  const ScreenCase& c = GetParam();
  launch();
  EXPECT_EQ(getScreenWidth(), c.width);
  EXPECT_EQ(getScreenHeight(), c.height);
  EXPECT_EQ(getScaleValX(), c.scaleX);
  EXPECT_EQ(getScaleValY(), c.scaleY);
  // Taller than the page: the width's factor; as tall or wider: the height's.
  EXPECT_EQ(getScaleValFit(), c.width * 1136 > c.height * 640 ? c.scaleY : c.scaleX);
  EXPECT_EQ(getScaleRateX(c.designX), c.rateX);
  EXPECT_EQ(getScaleRateY(c.designY), c.rateY);
}

INSTANTIATE_TEST_SUITE_P(
    Screens, ScaleFunctionTest,
    testing::Values(
        // The design page itself: both factors 1 and every rate the unit it was given.
        ScreenCase{640, 1136, 1.0f, 1.0f, 107, 107.0f, 1136, 1136.0f},
        ScreenCase{640, 1136, 1.0f, 1.0f, -320, -320.0f, 63, 63.0f},
        ScreenCase{640, 1136, 1.0f, 1.0f, 1280, 1280.0f, -568, -568.0f},
        ScreenCase{1080, 1920, 1.6875f, 1.69014084f, 107, 180.5625f, 1136, 1920.0f},
        ScreenCase{768, 1024, 1.2f, 0.901408434f, 107, 128.4f, 288, 259.605621f},
        // The integer product, not 107 times the rounded factor (which gives 120.207817).
        ScreenCase{719, 1279, 1.12343752f, 1.12588024f, 107, 120.2078125f, 1136, 1279.0f}),
    [](const testing::TestParamInfo<ScreenCase>& info) {
      // The index keeps names unique, since 640x1136 appears three times and GoogleTest rejects
      // duplicates.
      return std::to_string(info.param.width) + "x" + std::to_string(info.param.height) + "_" +
             std::to_string(info.index);
    });

class BeforeTheTitleTest : public testsupport::GameTest {};

// There is no launch here, so a value other than zero would mean a size was set before any title
// measured one.
TEST_F(BeforeTheTitleTest, EveryScaleAndRateIsZero) {
  EXPECT_EQ(getScaleValX(), 0.0f);
  EXPECT_EQ(getScaleValY(), 0.0f);
  EXPECT_EQ(getScaleValFit(), 0.0f);
  EXPECT_EQ(getScaleRateX(107), 0.0f);
  EXPECT_EQ(getScaleRateX(-320), 0.0f);
  EXPECT_EQ(getScaleRateY(1136), 0.0f);
  EXPECT_EQ(getScreenWidth(), 0);
  EXPECT_EQ(getScreenHeight(), 0);
}

// A view whose size is not a whole number of pixels.
class FractionalView final : public engine::View {
 public:
  FractionalView() : View("fractional") {}
  // Both fractions are above one half, so rounding would give 720 and 1280 and the test can tell
  // it from truncation.
  engine::Size getFrameSize() const override { return {719.9f, 1279.6f}; }
  void present(const engine::Canvas&) override {}
  bool drawsFrames() const override { return false; }
};

class FractionalScreenTest : public testsupport::GameTest {};

TEST_F(FractionalScreenTest, IsTruncatedBeforeTheFactorsAreTaken) {
  director().setView(std::make_unique<FractionalView>());
  launch();
  EXPECT_EQ(getScreenWidth(), 719);
  EXPECT_EQ(getScreenHeight(), 1279);
  EXPECT_EQ(getScaleValX(), 1.12343752f);  // 719 / 640, not 719.9 / 640
  EXPECT_EQ(getScaleValY(), 1.12588024f);  // 1279 / 1136
}

// In the second case 65536 * 65536 is exactly 2^32, which wraps to 0.
TEST(ScaleRateTest, TheProductWrapsAsA32BitIntegerDoes) {
  setScreenWidth(60000);
  EXPECT_EQ(getScaleRateX(40000), -2960886.4f);  // 2.4e9 wraps to -1894967296
  setScreenHeight(65536);
  EXPECT_EQ(getScaleRateY(65536), 0.0f);
  // This test has no fixture, so it puts the shared sizes back to zero itself.
  setScreenWidth(0);
  setScreenHeight(0);
}

}  // namespace
