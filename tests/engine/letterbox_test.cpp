// Fitting the game's fixed frame into a window of any size, and the way back for the pointer.
#include "engine/Letterbox.h"

#include <gtest/gtest.h>

using namespace engine;

namespace {

struct FitCase {
  const char* name;
  int frameWidth, frameHeight, outputWidth, outputHeight;
  Viewport expected;
};

TEST(Letterbox, FitsTheFrameByOneScaleCentredWithBarsOnTheSidesLeftOver) {
  const FitCase cases[] = {
      {"the frame's own size", 640, 1136, 640, 1136, {0, 0, 640, 1136}},
      {"twice as wide: bars left and right", 640, 1136, 1280, 1136, {320, 0, 640, 1136}},
      {"twice as tall: bars above and below", 640, 1136, 640, 2272, {0, 568, 640, 1136}},
      {"a landscape screen", 640, 1136, 1920, 1080, {656, 0, 608, 1080}},
      {"larger: scaled up", 320, 568, 960, 1704, {0, 0, 960, 1704}},
      {"an odd bar splits to the left", 100, 100, 201, 100, {50, 0, 100, 100}},
      {"a sliver keeps a pixel", 640, 1136, 2000, 1, {999, 0, 1, 1}},
      {"no window area", 640, 1136, 0, 500, {}},
      {"no frame area", 0, 1136, 640, 1136, {}},
  };
  for (const FitCase& c : cases) {
    const Viewport fitted = letterbox(c.frameWidth, c.frameHeight, c.outputWidth, c.outputHeight);
    EXPECT_EQ(fitted, c.expected) << c.name << ": got " << fitted.x << "," << fitted.y << " "
                                  << fitted.width << "x" << fitted.height;
    if (fitted.width > 1 && fitted.height > 1) {
      // Never stretched: the two scales agree to within the rounding of one pixel.
      const double scaleX = static_cast<double>(fitted.width) / c.frameWidth;
      const double scaleY = static_cast<double>(fitted.height) / c.frameHeight;
      EXPECT_NEAR(scaleX, scaleY, 1.0 / std::min(c.frameWidth, c.frameHeight)) << c.name;
    }
  }
}

TEST(Letterbox, PointsOfTheWindowMapThroughTheSameScaleOntoTheFrame) {
  // A 640 x 1136 frame shown at half size in the middle of a 1000 x 568 window.
  const Viewport viewport = letterbox(640, 1136, 1000, 568);
  ASSERT_EQ(viewport, (Viewport{340, 0, 320, 568}));
  struct {
    float x, y;
    Vec2 expected;
  } const points[] = {
      {340, 0, {0, 1136}},      // the picture's top-left corner: the frame's top-left
      {660, 568, {640, 0}},     // its bottom-right corner
      {500, 284, {320, 568}},   // the middle
      {350, 558, {20, 20}},     // near the bottom-left, where the frame counts from
      {100, 284, {-480, 568}},  // on the left bar: outside the frame, nothing there to touch
      {900, 284, {1120, 568}},  // on the right bar
  };
  for (const auto& p : points) {
    const Vec2 mapped = outputToFrame(viewport, 640, 1136, p.x, p.y);
    EXPECT_FLOAT_EQ(mapped.x, p.expected.x) << p.x << "," << p.y;
    EXPECT_FLOAT_EQ(mapped.y, p.expected.y) << p.x << "," << p.y;
  }
  // Shown at its own size, a pixel is a pixel, y turned to count from the bottom.
  const Vec2 same = outputToFrame(letterbox(64, 96, 64, 96), 64, 96, 10.5f, 20.5f);
  EXPECT_FLOAT_EQ(same.x, 10.5f);
  EXPECT_FLOAT_EQ(same.y, 75.5f);
}

TEST(Letterbox, TheGamesScreenIsThePagesPortraitInTheWindowItOpensIn) {
  struct {
    int width, height;
    PixelSize expected;
  } const cases[] = {
      {640, 1136, {640, 1136}},
      {607, 1078, {607, 1078}},  // a window sized to the page, rounded: the whole window
      {1920, 1080, {608, 1080}},
      {1000, 1000, {563, 1000}},
      {640, 2000, {640, 1136}},
      {0, 0, {1, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pageFrameSize(640, 1136, c.width, c.height), c.expected)
        << c.width << "x" << c.height;
  }
}

}  // namespace
