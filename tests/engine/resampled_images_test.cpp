// Quads drawn scaled but steady are copied from an image resampled once: the pixels stay those
// of the filtered drawing, animation stays filtered, and the images keep within their budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <string>
#include <vector>

#include "Raster.h"
#include "engine/Canvas.h"
#include "engine/Texture.h"
#include "support/AllocationCounter.h"
#include "support/CaseName.h"

namespace {

using engine::Affine;
using engine::Canvas;
using engine::Color3B;
using engine::Image;
using engine::Rect;
using engine::Texture;

constexpr Color3B kBackground{0x10, 0x20, 0x30};
constexpr Color3B kWhite = Color3B::white();

// Translucent and opaque texels, all different: any wrong weight or texel shows.
Image noiseImage(int width, int height, bool opaque) {
  Image image;
  image.width = width;
  image.height = height;
  uint32_t state = 777;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1103515245u + 12345u;
    const uint32_t alpha = opaque ? 255 : (state >> 24) < 40 ? 0 : (state >> 24);
    image.pixels.push_back((alpha << 24) | ((((state >> 8) & 0xFF) * alpha / 255) << 16) |
                           ((((state >> 16) & 0xFF) * alpha / 255) << 8) |
                           ((state & 0xFF) * alpha / 255));
  }
  return image;
}

Rect whole(const Texture& texture) {
  return Rect(0, 0, static_cast<float>(texture.getWidth()),
              static_cast<float>(texture.getHeight()));
}

// The node convention: rotation in degrees clockwise, scale first, then the position.
Affine placed(float x, float y, int quarterTurns, float scaleX, float scaleY) {
  static constexpr float kSine[4] = {0, 1, 0, -1};
  static constexpr float kCosine[4] = {1, 0, -1, 0};
  const float sine = kSine[quarterTurns % 4], cosine = kCosine[quarterTurns % 4];
  return {cosine * scaleX, -sine * scaleX, sine * scaleY, cosine * scaleY, x, y};
}

std::vector<uint32_t> pixelsOf(const Canvas& canvas) {
  const uint32_t* pixels = canvas.pixels();
  return {pixels, pixels + static_cast<size_t>(canvas.width()) * canvas.height()};
}

struct Steady {
  const char* name;
  bool opaque;
  Rect source;  // empty: the whole texture
  Affine toScreen;
  Color3B tint;
  uint8_t opacity;
};

void PrintTo(const Steady& c, std::ostream* out) { *out << c.name; }

class SteadyQuads : public ::testing::TestWithParam<Steady> {};

// Frame 1 draws filtered; frame 2 makes the image; frames 2 and 3 copy it. All three frames are
// the same picture, to the bit.
TEST_P(SteadyQuads, AreCopiedFromTheirImageWithTheFilteredPixels) {
  const Steady& c = GetParam();
  const Texture texture("noise", noiseImage(29, 17, c.opaque));
  const Rect source = c.source.size.width > 0 ? c.source : whole(texture);
  Canvas canvas(96, 80);
  std::vector<std::vector<uint32_t>> frames;
  for (int frame = 0; frame < 3; ++frame) {
    canvas.clear(kBackground);
    canvas.drawTexture(texture, source, c.toScreen, c.tint, c.opacity);
    frames.push_back(pixelsOf(canvas));
    EXPECT_EQ(canvas.resampledStats().images, frame == 0 ? 0 : 1) << "frame " << frame;
  }
  EXPECT_EQ(canvas.resampledStats().made, 1);
  const int changed = static_cast<int>(std::count_if(frames[0].begin(), frames[0].end(),
                                                     [](uint32_t p) { return p != 0xFF102030u; }));
  EXPECT_GT(changed, 100) << "the quad is on the canvas";
  for (int frame = 1; frame < 3; ++frame) {
    const auto differs = std::mismatch(frames[0].begin(), frames[0].end(), frames[frame].begin());
    EXPECT_TRUE(differs.first == frames[0].end())
        << "frame " << frame << " differs first at pixel " << (differs.first - frames[0].begin());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, SteadyQuads,
    ::testing::Values(
        Steady{"magnified", false, {}, placed(10.3f, 7.6f, 0, 2.25f, 2.25f), kWhite, 255},
        Steady{"minified opaque", true, {}, placed(3.1f, 5.9f, 0, 0.75f, 0.75f), kWhite, 255},
        Steady{"stretched", false, {}, placed(-4.4f, 1.2f, 0, 1.6875f, 3.3f), kWhite, 255},
        Steady{"mirrored", false, {}, placed(70.5f, 9.25f, 0, -1.5f, 1.2f), kWhite, 255},
        Steady{"shifted by a fraction", false, {}, placed(20.25f, 30.5f, 0, 1, 1), kWhite, 255},
        Steady{"tinted", false, {}, placed(8.7f, 4.4f, 0, 1.3f, 1.3f), {200, 90, 255}, 255},
        Steady{"tinted and faded", true, {}, placed(8.7f, 4.4f, 0, 1.3f, 1.3f), {40, 255, 99}, 140},
        Steady{"turned a quarter", false, {}, placed(40.2f, 60.7f, 1, 1.7f, 1.7f), kWhite, 255},
        Steady{"turned half way", true, {}, placed(80.6f, 70.1f, 2, 2.1f, 1.4f), kWhite, 255},
        Steady{"turned three quarters", false, {}, placed(10.9f, 3.3f, 3, 2.5f, 2.5f), kWhite, 255},
        Steady{"atlas cell", false, Rect(9, 4, 8, 7), placed(12.4f, 9.8f, 0, 3.4f, 3.4f), kWhite,
               255},
        Steady{
            "partly off the canvas", false, {}, placed(-20.4f, 50.3f, 0, 2.6f, 2.6f), kWhite, 255}),
    testsupport::caseName<Steady>);

// Quads a whole number of pixels apart show the same pixels: they share one image, and each
// looks as it does filtered.
TEST(ResampledImages, QuadsWholePixelsApartShareTheirImage) {
  const Texture texture("noise", noiseImage(13, 11, false));
  const auto draw = [&](Canvas& canvas, int count) {
    canvas.clear(kBackground);
    for (int i = 0; i < count; ++i) {
      canvas.drawTexture(texture, whole(texture),
                         placed(2.35f + 23 * i, 4.6f + 7 * i, 0, 1.6875f, 1.6875f), kWhite, 255);
    }
  };
  Canvas filtered(120, 60);
  draw(filtered, 4);
  const std::vector<uint32_t> expected = pixelsOf(filtered);
  Canvas canvas(120, 60);
  for (int frame = 0; frame < 3; ++frame) {
    draw(canvas, 4);
  }
  EXPECT_EQ(canvas.resampledStats().images, 1);
  EXPECT_TRUE(pixelsOf(canvas) == expected);
}

// A sprite placed on whole pixels is the quad at its corner's nearest whole pixel, so one
// moving by fractions of a pixel is copied from one image from its second frame on; a quad
// turned by any other angle keeps its exact place.
TEST(ResampledImages, QuadsOnWholePixelsMoveWithoutANewImage) {
  const Texture texture("noise", noiseImage(13, 11, false));
  Canvas canvas(120, 90);
  for (const int turns : {0, 1, 2, 3}) {
    for (int k = 0; k < 12; ++k) {
      const float x = 10.3f + 0.37f * static_cast<float>(k);
      const float y = 7.45f + 0.21f * static_cast<float>(k);
      canvas.clear(kBackground);
      canvas.drawTexture(texture, whole(texture), placed(x + 50, y + 40, turns, 1.6875f, -2.2f),
                         kWhite, 255, Canvas::Placement::WholePixels);
      Canvas exact(120, 90);
      exact.clear(kBackground);
      exact.drawTexture(
          texture, whole(texture),
          placed(std::nearbyint(x + 50), std::nearbyint(y + 40), turns, 1.6875f, -2.2f), kWhite,
          255);
      ASSERT_TRUE(pixelsOf(canvas) == pixelsOf(exact)) << "at " << x << ", " << y << ", " << turns;
    }
  }
  EXPECT_EQ(canvas.resampledStats().made, 4) << "one image for each quarter turn";

  const float radians = 0.5f;
  const Affine turned{2 * std::cos(radians),
                      -2 * std::sin(radians),
                      2 * std::sin(radians),
                      2 * std::cos(radians),
                      40.3f,
                      30.6f};
  Canvas loose(120, 90);
  loose.clear(kBackground);
  loose.drawTexture(texture, whole(texture), turned, kWhite, 255, Canvas::Placement::WholePixels);
  Canvas exact(120, 90);
  exact.clear(kBackground);
  exact.drawTexture(texture, whole(texture), turned, kWhite, 255);
  EXPECT_TRUE(pixelsOf(loose) == pixelsOf(exact));
}

// A quad whose scale, turn, opacity or place within a pixel changes every frame never gets an
// image, and its frames allocate nothing.
TEST(ResampledImages, AnimatedQuadsStayFiltered) {
  const Texture texture("noise", noiseImage(16, 16, false));
  Canvas canvas(100, 100);
  const auto frame = [&](int k) {
    canvas.clear(kBackground);
    const float scale = 1.5f + 0.01f * static_cast<float>(k);
    canvas.drawTexture(texture, whole(texture), placed(10, 10, 0, scale, scale), kWhite, 255);
    canvas.drawTexture(texture, whole(texture), placed(50.1f + 0.37f * k, 10, 0, 2, 2), kWhite,
                       255);
    canvas.drawTexture(texture, whole(texture), placed(10, 50, 0, 2, 2), kWhite,
                       static_cast<uint8_t>(250 - 3 * k));
    const float degrees = 10.0f * static_cast<float>(k);
    const float radians = degrees * std::numbers::pi_v<float> / 180;
    canvas.drawTexture(texture, whole(texture),
                       {2 * std::cos(radians), -2 * std::sin(radians), 2 * std::sin(radians),
                        2 * std::cos(radians), 70, 70},
                       kWhite, 255);
    canvas.finish();
  };
  frame(0);
  const testsupport::AllocationCounter counter;
  for (int k = 1; k <= 30; ++k) {
    frame(k);
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(canvas.resampledStats().made, 0);
}

// Images that would pass the budget push out those used longest ago, never one of the frame
// being drawn; the bytes kept never pass it, and making images allocates nothing.
TEST(ResampledImages, KeepWithinTheBudgetDroppingTheOneUsedLongestAgo) {
  const Texture texture("noise", noiseImage(10, 10, false));
  // Three quads at scale 2, 20 × 20 pixels each and the span of each row: room for two of them.
  const size_t imageBytes = 20 * 20 * sizeof(uint32_t) + 20 * sizeof(engine::TexelSpan);
  Canvas canvas(100, 40);
  canvas.setResampledBudget(2 * imageBytes + imageBytes / 2);
  const auto quadAt = [&](int which) {
    // Each at its own part of a pixel: three different images.
    return placed(5.0f + 30 * which + 0.25f * which, 5, 0, 2, 2);
  };
  std::vector<uint32_t> filtered[3];
  for (int which = 0; which < 3; ++which) {
    Canvas alone(100, 40);
    alone.clear(kBackground);
    alone.drawTexture(texture, whole(texture), quadAt(which), kWhite, 255);
    filtered[which] = pixelsOf(alone);
  }
  const auto frame = [&](std::initializer_list<int> quads) {
    canvas.clear(kBackground);
    for (int which : quads) {
      canvas.drawTexture(texture, whole(texture), quadAt(which), kWhite, 255);
    }
    canvas.finish();
    EXPECT_LE(canvas.resampledStats().bytes, canvas.resampledStats().budget);
  };
  frame({0, 1});
  frame({0, 1});
  EXPECT_EQ(canvas.resampledStats().images, 2);
  EXPECT_EQ(canvas.resampledStats().bytes, 2 * imageBytes);
  EXPECT_EQ(canvas.resampledStats().made, 2);

  // 1 was used longest ago when 2 needs room: 1 goes, 0 stays.
  const testsupport::AllocationCounter counter;
  frame({0, 2});
  frame({0, 2});
  EXPECT_EQ(canvas.resampledStats().images, 2);
  EXPECT_EQ(canvas.resampledStats().made, 3);
  frame({0});
  frame({0});
  EXPECT_EQ(canvas.resampledStats().made, 3) << "0 was kept";
  frame({2});
  EXPECT_EQ(canvas.resampledStats().made, 3) << "2 was kept";
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(pixelsOf(canvas), filtered[2]);

  // All three in every frame: two have images, the third is drawn filtered, and no frame makes
  // and drops images over and over.
  for (int k = 0; k < 5; ++k) {
    frame({0, 1, 2});
  }
  EXPECT_EQ(canvas.resampledStats().images, 2);
  EXPECT_LE(canvas.resampledStats().made, 4);
  Canvas together(100, 40);
  together.clear(kBackground);
  for (int which = 0; which < 3; ++which) {
    together.drawTexture(texture, whole(texture), quadAt(which), kWhite, 255);
  }
  EXPECT_EQ(pixelsOf(canvas), pixelsOf(together));
}

TEST(ResampledImages, AnImageLargerThanTheBudgetIsNeverMade) {
  const Texture texture("noise", noiseImage(10, 10, true));
  Canvas canvas(64, 64);
  canvas.setResampledBudget(20 * 20 * sizeof(uint32_t) - 1);
  for (int frame = 0; frame < 3; ++frame) {
    canvas.clear(kBackground);
    canvas.drawTexture(texture, whole(texture), placed(3, 3, 0, 2, 2), kWhite, 255);
    canvas.finish();
  }
  EXPECT_EQ(canvas.resampledStats().images, 0);
  EXPECT_EQ(canvas.resampledStats().bytes, 0u);
}

// An image holds its texture until it goes; a canvas that goes lets go of them all.
TEST(ResampledImages, KeepTheirTextureUntilTheyGo) {
  auto* texture = new Texture("noise", noiseImage(10, 10, false));
  {
    Canvas canvas(64, 64);
    for (int frame = 0; frame < 2; ++frame) {
      canvas.clear(kBackground);
      canvas.drawTexture(*texture, whole(*texture), placed(3, 3, 0, 2, 2), kWhite, 255);
      canvas.finish();
    }
    ASSERT_EQ(canvas.resampledStats().images, 1);
    EXPECT_EQ(texture->referenceCount(), 2);
    canvas.setResampledBudget(canvas.resampledStats().budget);
    EXPECT_EQ(canvas.resampledStats().images, 0);
    EXPECT_EQ(texture->referenceCount(), 1);
    for (int frame = 0; frame < 2; ++frame) {
      canvas.clear(kBackground);
      canvas.drawTexture(*texture, whole(*texture), placed(3, 3, 0, 2, 2), kWhite, 255);
      canvas.finish();
    }
    EXPECT_EQ(texture->referenceCount(), 2);
  }
  EXPECT_EQ(texture->referenceCount(), 1);
  texture->release();
}

// Frames that copy images are the same picture with any number of drawing threads.
TEST(ResampledImages, EveryNumberOfThreadsDrawsTheSameResampledFrames) {
  const int before = Canvas::drawingThreads();
  const Texture noise("noise", noiseImage(37, 29, false));
  const Texture opaque("opaque", noiseImage(24, 16, true));
  const auto frames = [&](int threads) {
    Canvas::setDrawingThreads(threads);
    Canvas canvas(640, 1136);
    for (int frame = 0; frame < 3; ++frame) {
      canvas.clear(kBackground);
      canvas.drawTexture(opaque, whole(opaque), placed(-3.3f, -2.1f, 0, 27.5f, 71.3f), kWhite, 255);
      for (int i = 0; i < 120; ++i) {
        const float x = static_cast<float>((i * 97) % 700) - 30.3f;
        const float y = static_cast<float>((i * 131) % 1200) - 30.7f;
        canvas.drawTexture(i % 3 ? noise : opaque, whole(i % 3 ? noise : opaque),
                           placed(x, y, i % 4, 1.0f + 0.37f * (i % 5), 1.0f + 0.37f * (i % 5)),
                           i % 5 == 0 ? Color3B{200, 120, 40} : kWhite, i % 7 == 0 ? 100 : 255);
      }
    }
    EXPECT_GT(canvas.resampledStats().images, 20);
    return pixelsOf(canvas);
  };
  const std::vector<uint32_t> alone = frames(1);
  for (const int threads : {2, 4}) {
    EXPECT_TRUE(frames(threads) == alone) << threads << " threads";
  }
  Canvas::setDrawingThreads(before);
}

}  // namespace

namespace {

// The region of a source rectangle of whole texels, as the canvas makes it.
engine::raster::Region regionOf(const Rect& source) {
  return {source.minX(),
          source.maxX(),
          source.minY(),
          source.maxY(),
          static_cast<int>(source.minX()),
          static_cast<int>(source.maxX()) - 1,
          static_cast<int>(source.minY()),
          static_cast<int>(source.maxY()) - 1};
}

engine::raster::Modulation modulationOf(Color3B tint, uint8_t opacity) {
  const auto scaled = [&](uint8_t channel) { return (uint32_t{channel} * opacity + 127u) / 255u; };
  return {scaled(tint.r), scaled(tint.g), scaled(tint.b), opacity};
}

// As the canvas maps a quad: buffer space back to texel space.
engine::raster::Mapping mappingOf(const Affine& toScreen, const Rect& source, double height) {
  const double a = toScreen.a, b = toScreen.b, c = toScreen.c, d = toScreen.d;
  const double tx = toScreen.tx, ty = toScreen.ty;
  const double inv = 1.0 / (a * d - b * c);
  const double i00 = d * inv, i01 = -c * inv, i10 = -b * inv, i11 = a * inv;
  const double i02 = (c * ty - d * tx) * inv, i12 = (b * tx - a * ty) * inv;
  const double srcX = source.minX(), srcY = source.minY(), srcH = source.size.height;
  return {i00, -i01, srcX + i01 * height + i02, -i10, i11, srcY + srcH - i11 * height - i12};
}

// The canvas's pixels are those drawn by reading every texel, and that drawing changed at least
// `least` pixels of the background.
void expectEveryPixel(const std::vector<uint32_t>& canvas, const std::vector<uint32_t>& reading,
                      int width, int least) {
  int drawn = 0;
  for (size_t i = 0; i < reading.size(); ++i) {
    drawn += reading[i] != 0xFF102030u;
    ASSERT_EQ(canvas[i], reading[i]) << "pixel " << i % width << ", " << i / width;
  }
  EXPECT_GT(drawn, least);
}

// A soft disc on a wide clear margin, with a clear row through it and a lone texel in a corner:
// like the game's glow and badge art.
Image discImage(int size) {
  Image image;
  image.width = size;
  image.height = size;
  image.pixels.assign(static_cast<size_t>(size) * size, 0);
  const double centre = size / 2.0, radius = size * 0.3;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      const auto alpha =
          static_cast<uint32_t>(std::lround(std::clamp(radius - distance, 0.0, 1.0) * 200));
      if (y != size / 2 + 3) {
        image.pixels[static_cast<size_t>(y) * size + x] =
            (alpha << 24) | ((alpha * 9 / 10) << 16) | ((alpha / 2) << 8) | (alpha / 3);
      }
    }
  }
  image.pixels[static_cast<size_t>(size - 2) * size + 1] = 0x80402010u;
  return image;
}

// A quad of the cases below: where its texture is drawn, tinted and faded.
struct TintedQuad {
  const char* name;
  Rect source;  // empty: the whole texture
  Affine toScreen;
  Color3B tint;
  uint8_t opacity;
};

void PrintTo(const TintedQuad& c, std::ostream* out) { *out << c.name; }

class ClearMargins : public ::testing::TestWithParam<TintedQuad> {};

// Rows of a scaled quad skip the texels that are clear on either side of what they show: the
// pixels are the same as when every texel is read.
TEST_P(ClearMargins, AreSkippedWithoutChangingAPixel) {
  const TintedQuad& c = GetParam();
  const Texture texture("disc", discImage(40));
  Canvas canvas(200, 160);
  canvas.clear(kBackground);
  const Rect source = c.source.size.width > 0 ? c.source : whole(texture);
  canvas.drawTexture(texture, source, c.toScreen, c.tint, c.opacity);
  const std::vector<uint32_t> skipping = pixelsOf(canvas);

  // The same quad, every texel read.
  const Image& image = texture.getImage();
  const engine::raster::Region region = regionOf(source);
  const double H = canvas.height();
  const engine::raster::Mapping mapping = mappingOf(c.toScreen, source, H);
  engine::raster::Grid grid;
  ASSERT_TRUE(engine::raster::findGrid(mapping, region, -10, H + 10, grid));
  std::vector<uint32_t> reading(skipping.size(), 0xFF102030u);
  const engine::raster::Modulation modulation = modulationOf(c.tint, c.opacity);
  engine::raster::drawGridFiltered(
      engine::raster::Mode::Modulate, {reading.data(), canvas.width(), 0, canvas.height()},
      {image.pixels.data(), image.width, nullptr}, region, grid, modulation);
  expectEveryPixel(skipping, reading, canvas.width(), 50);
}

INSTANTIATE_TEST_SUITE_P(
    Mappings, ClearMargins,
    ::testing::Values(
        TintedQuad{"magnified", {}, placed(10.3f, 7.6f, 0, 3.7f, 3.1f), kWhite, 254},
        TintedQuad{"minified", {}, placed(3.1f, 5.9f, 0, 0.75f, 0.8f), {255, 128, 0}, 255},
        TintedQuad{"mirrored", {}, placed(190.5f, 9.25f, 0, -2.5f, 2.2f), kWhite, 200},
        TintedQuad{"shifted", {}, placed(20.25f, 30.5f, 0, 1, 1), {10, 200, 90}, 255},
        TintedQuad{"cell cutting the disc", Rect(14, 3, 17, 30), placed(12.4f, 9.8f, 0, 3.4f, 3.4f),
                   kWhite, 130},
        TintedQuad{"cell of clear rows", Rect(0, 33, 9, 7), placed(40.5f, 40.5f, 0, 5.5f, 5.5f),
                   kWhite, 254},
        TintedQuad{
            "partly off the canvas", {}, placed(-60.4f, 100.3f, 0, 4.6f, 4.6f), kWhite, 250}),
    [](const ::testing::TestParamInfo<TintedQuad>& info) {
      std::string name = info.param.name;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

// Rows of equal texels in runs of many lengths, starting and ending at other columns from row
// to row: clear, translucent and opaque runs, single texels between them, a row like the one
// above it. Grey when asked (blue and red equal to green), like the glows' art; or opaque.
Image runsOfEqualTexels(int width, int height, bool grey, bool opaque = false) {
  Image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    const int row = y == 5 ? 4 : y;
    int x = 0;
    for (int run = 0; x < width; ++run) {
      const int length = run % 4 == 3 ? 1 : 3 + (row * 7 + run * 5) % 23;
      const uint32_t kind = static_cast<uint32_t>(row + run) % 5;
      const uint32_t alpha = opaque || kind == 1 ? 255
                             : kind == 0         ? 0
                                                 : 40 + (row * 31 + run * 17) % 200;
      const uint32_t green = alpha * static_cast<uint32_t>(1 + (row + run) % 3) / 3;
      const uint32_t red = grey ? green : alpha * static_cast<uint32_t>(run % 2) / 2;
      const uint32_t blue = grey ? green : alpha / 3;
      for (int i = 0; i < length && x < width; ++i, ++x) {
        image.pixels.push_back((alpha << 24) | (red << 16) | (green << 8) | blue);
      }
    }
  }
  return image;
}

// Where both texel rows of a scaled quad are each one texel repeated, the pixels are filtered
// once for the whole run: they are the same as when every texel is read.
TEST(RunsOfEqualTexels, AreFilteredOnceWithoutChangingAPixel) {
  using Case = TintedQuad;
  const Case cases[] = {
      {"magnified", {}, placed(3.3f, 4.6f, 0, 3.7f, 2.9f), kWhite, 255},
      {"magnified, tinted", {}, placed(1.6f, 2.2f, 0, 2.6f, 3.3f), {255, 140, 30}, 255},
      {"magnified, faded", {}, placed(-20.1f, 0.4f, 0, 4.1f, 3.4f), {90, 255, 200}, 150},
      {"minified", {}, placed(5.5f, 7.25f, 0, 0.7f, 0.6f), {200, 200, 255}, 230},
      {"shifted", {}, placed(10.25f, 12.75f, 0, 1, 1), kWhite, 201},
      {"mirrored", {}, placed(230.5f, 9.25f, 0, -2.5f, 2.2f), kWhite, 255},
      {"cell cutting the runs", Rect(9, 3, 41, 20), placed(12.4f, 9.8f, 0, 3.4f, 3.1f), kWhite,
       255},
  };
  for (const int variant : {0, 1, 2}) {
    const bool grey = variant == 1, opaque = variant == 2;
    const Texture texture(grey ? "grey runs" : "runs", runsOfEqualTexels(64, 24, grey, opaque));
    ASSERT_EQ(texture.isGrey(), grey);
    ASSERT_EQ(texture.isOpaque(), opaque);
    const Image& image = texture.getImage();
    std::vector<engine::TexelRun> runs;
    std::vector<uint32_t> starts;
    for (int y = 0; y < image.height; ++y) {
      starts.push_back(static_cast<uint32_t>(runs.size()));
      engine::appendTexelRuns(image.pixels.data() + y * image.width, image.width, runs);
    }
    starts.push_back(static_cast<uint32_t>(runs.size()));
    ASSERT_GT(runs.size(), 24u);
    // Only grey art keeps its runs (it is what is filtered frame after frame).
    EXPECT_EQ(texture.getTexelRuns().size(), grey ? runs.size() : 0u);
    EXPECT_EQ(texture.getTexelRunStarts().size(), grey ? starts.size() : 0u);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (grey ? ", grey" : opaque ? ", opaque" : ""));
      const Rect source = c.source.size.width > 0 ? c.source : whole(texture);
      const engine::raster::Region region = regionOf(source);
      const double H = 110;
      const engine::raster::Mapping mapping = mappingOf(c.toScreen, source, H);
      engine::raster::Grid grid;
      ASSERT_TRUE(engine::raster::findGrid(mapping, region, -10, H + 10, grid));
      const bool plain = c.tint == kWhite && c.opacity == 255;
      const engine::raster::Mode mode = opaque && plain ? engine::raster::Mode::Copy
                                        : plain         ? engine::raster::Mode::Blend
                                                        : engine::raster::Mode::Modulate;
      const engine::raster::Modulation modulation = modulationOf(c.tint, c.opacity);
      // Every texel read, and drawn with the runs.
      std::vector<uint32_t> reading(240 * 110, 0xFF102030u), withRuns = reading;
      engine::raster::drawGridFiltered(mode, {reading.data(), 240, 0, 110},
                                       {image.pixels.data(), image.width, nullptr, grey}, region,
                                       grid, modulation);
      engine::raster::drawGridFiltered(
          mode, {withRuns.data(), 240, 0, 110},
          {image.pixels.data(), image.width, nullptr, grey, runs.data(), starts.data()}, region,
          grid, modulation);
      expectEveryPixel(withRuns, reading, 240, 400);
      if (!grey) {
        continue;
      }

      // As the canvas draws it, moving and then steady (the image made of it over nothing).
      Canvas canvas(240, 110);
      std::vector<uint32_t> frames[3];
      for (std::vector<uint32_t>& frame : frames) {
        canvas.clear(kBackground);
        canvas.drawTexture(texture, source, c.toScreen, c.tint, c.opacity);
        frame = pixelsOf(canvas);
      }
      expectEveryPixel(frames[0], reading, 240, 400);
      EXPECT_TRUE(frames[1] == reading);
      EXPECT_TRUE(frames[2] == reading);
    }
  }

  // The runs are what is drawn from: rows said to repeat their first texel across show it.
  const Texture texture("runs", runsOfEqualTexels(64, 24, false));
  const Image& image = texture.getImage();
  const std::vector<engine::TexelRun> claimed(24, engine::TexelRun{0, 64});
  std::vector<uint32_t> starts;
  for (uint32_t y = 0; y <= 24; ++y) {
    starts.push_back(y);
  }
  const engine::raster::Region region = regionOf(whole(texture));
  const engine::raster::Mapping mapping =
      mappingOf(placed(3.3f, 4.6f, 0, 3.7f, 2.9f), whole(texture), 110);
  engine::raster::Grid grid;
  ASSERT_TRUE(engine::raster::findGrid(mapping, region, -10, 120, grid));
  std::vector<uint32_t> claiming(240 * 110, 0xFF102030u), reading = claiming;
  const engine::raster::Modulation modulation = modulationOf(kWhite, 255);
  engine::raster::drawGridFiltered(
      engine::raster::Mode::Blend, {claiming.data(), 240, 0, 110},
      {image.pixels.data(), image.width, nullptr, false, claimed.data(), starts.data()}, region,
      grid, modulation);
  engine::raster::drawGridFiltered(engine::raster::Mode::Blend, {reading.data(), 240, 0, 110},
                                   {image.pixels.data(), image.width, nullptr, false}, region, grid,
                                   modulation);
  EXPECT_FALSE(claiming == reading);
}

// Only runs of kShortestTexelRun equal texels or more are kept, in the order of the row.
TEST(RunsOfEqualTexels, AreFoundInEachRow) {
  struct Case {
    const char* name;
    std::vector<uint32_t> row;
    std::vector<std::pair<int, int>> runs;
  };
  const auto repeat = [](std::vector<uint32_t> row, uint32_t texel, int count) {
    row.insert(row.end(), static_cast<size_t>(count), texel);
    return row;
  };
  const int n = engine::kShortestTexelRun;
  const Case cases[] = {
      {"empty", {}, {}},
      {"one run", repeat({}, 7, n), {{0, n}}},
      {"one short", repeat({}, 7, n - 1), {}},
      {"clear, then texels",
       repeat(repeat({}, 0, n + 2), 0x80404040u, n),
       {{0, n + 2}, {n + 2, 2 * n + 2}}},
      {"between single texels",
       repeat(repeat(repeat({1, 2}, 3, n), 4, 1), 5, n + 1),
       {{2, n + 2}, {n + 3, 2 * n + 4}}},
      {"one texel a bit off", repeat(repeat(repeat({}, 9, n - 1), 8, 1), 9, n - 1), {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<engine::TexelRun> found{{-1, -1}};  // appended to, not replaced
    engine::appendTexelRuns(c.row.data(), static_cast<int>(c.row.size()), found);
    ASSERT_EQ(found.size(), c.runs.size() + 1);
    for (size_t i = 0; i < c.runs.size(); ++i) {
      EXPECT_EQ(found[i + 1].first, c.runs[i].first);
      EXPECT_EQ(found[i + 1].end, c.runs[i].second);
    }
  }
}

// Rows of clear margins around translucent texels and two opaque runs, the longer one moving
// from row to row: like a piece's art.
Image runsImage(int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  for (int y = 0; y < height; ++y) {
    const int margin = y % 4;
    const int run = 5 + y % 7;  // the longer opaque run
    for (int x = 0; x < width; ++x) {
      const int inside = x - margin;
      uint32_t alpha = 0;
      if (x >= margin && x < width - margin - 1) {
        alpha = (inside >= run && inside < run + 9) || (inside >= 1 && inside < 3)
                    ? 255
                    : 60 + static_cast<uint32_t>((x * 37 + y * 11) % 150);
      }
      image.pixels.push_back((alpha << 24) | ((alpha * 3 / 4) << 16) |
                             ((alpha * static_cast<uint32_t>(x % 5) / 5) << 8) | (alpha / 2));
    }
  }
  return image;
}

// Copied texels, at scale 1 or from a steady quad's image, skip the clear ones and copy the
// opaque runs: the pixels are those of blending every texel.
TEST(CopiedTexels, SkipClearOnesAndCopyOpaqueRunsWithoutChangingAPixel) {
  const Texture texture("runs", runsImage(27, 12));
  const Image& image = texture.getImage();
  struct Case {
    const char* name;
    Rect source;
    Color3B tint;
    uint8_t opacity;
  };
  const Case cases[] = {
      {"whole", whole(texture), kWhite, 255},
      {"cell starting in a run", Rect(8, 2, 15, 9), kWhite, 255},
      {"cell ending in a run", Rect(0, 0, 11, 12), kWhite, 255},
      {"tinted", whole(texture), {200, 90, 255}, 255},
      {"faded", Rect(3, 1, 20, 10), kWhite, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(64, 40);
    canvas.clear(kBackground);
    canvas.drawTexture(texture, c.source, placed(7, 5, 0, 1, 1), c.tint, c.opacity);
    const std::vector<uint32_t> copied = pixelsOf(canvas);

    // Every texel read, and blended.
    std::vector<uint32_t> reading(copied.size(), 0xFF102030u);
    const engine::raster::Region region = regionOf(c.source);
    // Texel (s, t) of the cell at pixel (7 + s − minX, height − 5 − cell height + t − minY).
    const double top = canvas.height() - 5 - c.source.size.height;
    const engine::raster::Mapping mapping{1, 0, c.source.minX() - 7, 0, 1, c.source.minY() - top};
    const bool plain = c.tint == kWhite && c.opacity == 255;
    ASSERT_TRUE(engine::raster::drawAligned(
        plain ? engine::raster::Mode::Blend : engine::raster::Mode::Modulate,
        {reading.data(), canvas.width(), 0, canvas.height()},
        {image.pixels.data(), image.width, nullptr}, region, mapping,
        modulationOf(c.tint, c.opacity)));
    expectEveryPixel(copied, reading, canvas.width(), 80);

    // Steady and scaled: filtered, then copied from its image.
    Canvas steady(96, 64);
    std::vector<uint32_t> frames[3];
    for (std::vector<uint32_t>& frame : frames) {
      steady.clear(kBackground);
      steady.drawTexture(texture, c.source, placed(3.3f, 4.6f, 0, 2.5f, 2.5f), c.tint, c.opacity);
      frame = pixelsOf(steady);
    }
    EXPECT_EQ(steady.resampledStats().made, 1);
    EXPECT_TRUE(frames[1] == frames[0]);
    EXPECT_TRUE(frames[2] == frames[0]);
  }
}

// A grey image (blue and red equal green, like the pieces' and glows' art) is filtered the
// cheaper way, to the same pixels as any other image.
TEST(GreyTexels, AreFilteredToTheSamePixelsAsAnyOther) {
  const auto greyOf = [](Image image) {
    for (uint32_t& texel : image.pixels) {
      const uint32_t green = (texel >> 8) & 0xFFu;
      texel = (texel & 0xFF00FF00u) | (green << 16) | green;
    }
    return image;
  };
  Image tinged = greyOf(noiseImage(23, 19, false));
  tinged.pixels[40] ^= 1u;
  EXPECT_FALSE(Texture("tinged", tinged).isGrey());
  struct Case {
    const char* name;
    Affine toScreen;
  };
  const float radians = 0.6f;
  const Case cases[] = {
      {"magnified", placed(10.3f, 7.6f, 0, 3.7f, 3.1f)},
      {"minified", placed(3.1f, 5.9f, 0, 0.55f, 0.8f)},
      {"turned a quarter", placed(80.4f, 20.2f, 1, 2.2f, 2.2f)},
      {"shifted", placed(20.25f, 30.5f, 0, 1, 1)},
      {"turned",
       {2.4f * std::cos(radians), -2.4f * std::sin(radians), 2.4f * std::sin(radians),
        2.4f * std::cos(radians), 60.3f, 15.8f}},
  };
  // Translucent texels faded, and opaque ones at full opacity, which hide what is under them.
  for (const bool opaque : {false, true}) {
    const Texture texture("grey", greyOf(noiseImage(23, 19, opaque)));
    ASSERT_TRUE(texture.isGrey());
    const Image& image = texture.getImage();
    const Color3B tint{230, 120, 40};
    const uint8_t opacity = opaque ? 255 : 200;
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << (opaque ? ", opaque" : ", translucent"));
      Canvas canvas(160, 120);
      canvas.clear(kBackground);
      canvas.drawTexture(texture, whole(texture), c.toScreen, tint, opacity);
      const std::vector<uint32_t> drawn = pixelsOf(canvas);

      // The same quad, filtered as a coloured image.
      const double H = canvas.height();
      const engine::raster::Mapping mapping = mappingOf(c.toScreen, whole(texture), H);
      const engine::raster::Region region = regionOf(whole(texture));
      std::vector<uint32_t> reading(drawn.size(), 0xFF102030u);
      const engine::raster::Target into{reading.data(), canvas.width(), 0, canvas.height()};
      const engine::raster::Source coloured{image.pixels.data(), image.width, nullptr, false};
      const engine::raster::Modulation modulation = modulationOf(tint, opacity);
      engine::raster::Grid grid;
      if (engine::raster::findGrid(mapping, region, -10, H + 10, grid)) {
        engine::raster::drawGridFiltered(engine::raster::Mode::Modulate, into, coloured, region,
                                         grid, modulation);
      } else {
        engine::raster::drawFiltered(engine::raster::Mode::Modulate, into, coloured, region,
                                     mapping, modulation);
      }
      expectEveryPixel(drawn, reading, canvas.width(), 100);
    }
  }
}

// A frame over the same scaled backdrop as the frame before copies the backdrop only where that
// frame drew something else: every frame is still the picture drawn from nothing, whatever
// moves, stops, goes or comes, with any number of threads, and after the pixels were written.
TEST(ResampledImages, AFrameOverTheSameBackdropIsTheWholePicture) {
  const Texture backdrop("backdrop", noiseImage(150, 110, true));
  const Texture sprite("sprite", noiseImage(13, 11, false));
  const int before = Canvas::drawingThreads();
  for (const int threads : {1, 4}) {
    Canvas::setDrawingThreads(threads);
    Canvas canvas(300, 520);
    const auto frame = [&](Canvas& target, int k) {
      target.clear(kBackground);
      const Color3B tint = k == 9 ? Color3B{250, 200, 100} : kWhite;  // another backdrop
      target.drawTexture(backdrop, whole(backdrop), placed(-0.4f, -0.3f, 0, 2.01f, 4.73f), tint,
                         255);
      if (k % 5 != 4) {  // every fifth frame draws the backdrop alone
        target.drawTexture(sprite, whole(sprite),
                           placed(10.5f + 37 * (k % 7), 20.25f + 61 * k, k % 4, 2.5f, 2.5f), kWhite,
                           255);
        target.drawTexture(sprite, whole(sprite), placed(150, 300, 0, 6.1f, 1.3f + 0.2f * k),
                           {90, 255, 30}, static_cast<uint8_t>(250 - 9 * k));
      }
    };
    for (int k = 0; k < 14; ++k) {
      frame(canvas, k);
      Canvas fresh(300, 520);
      frame(fresh, k);
      const std::vector<uint32_t> expected = pixelsOf(fresh);
      const uint32_t* pixels = static_cast<const Canvas&>(canvas).pixels();
      const auto differs = std::mismatch(expected.begin(), expected.end(), pixels);
      ASSERT_TRUE(differs.first == expected.end())
          << threads << " threads, frame " << k << " differs first at pixel "
          << (differs.first - expected.begin());
      if (k == 11) {
        canvas.pixels()[1000] = 0xFF00FF00u;  // the caller's own pixel, painted over next frame
      }
    }
  }
  Canvas::setDrawingThreads(before);
}

// A frame draws again only the rows where its quads differ from those of the frame drawn last;
// every frame is still the picture drawn from nothing, whatever moves, turns, comes, goes,
// changes its tint or its place in the order, or when the clear changes; a texture made anew
// each frame, likely at the address of the one before, is another texture.
TEST(CanvasFrames, EachIsTheWholePictureThoughOnlyChangedRowsAreDrawn) {
  const Texture a("a", noiseImage(17, 13, false));
  const Texture b("b", noiseImage(9, 21, true));
  const int before = Canvas::drawingThreads();
  for (const int threads : {1, 4}) {
    Canvas::setDrawingThreads(threads);
    Canvas canvas(260, 300);
    const Texture* made = nullptr;
    const auto frame = [&](Canvas& target, int k) {
      target.clear(k == 7 ? Color3B{1, 2, 3} : kBackground);
      target.drawTexture(a, whole(a), placed(5, 10, 0, 1, 1), kWhite, 255);  // still
      const bool swapped = k % 6 == 3;
      const Affine first = placed(40.5f, 200, 0, 2, 2), second = placed(50, 210.25f, 1, 1.5f, 2);
      target.drawTexture(b, whole(b), swapped ? second : first, kWhite, 255);
      target.drawTexture(a, whole(a), swapped ? first : second, kWhite, 200);
      if (k % 4 != 1) {  // comes and goes
        target.drawTexture(a, whole(a), placed(150, 30, 0, 3, 3), {255, 40, 40}, 255);
      }
      const float radians = 0.3f * static_cast<float>(k % 3);  // turns now and then
      target.drawTexture(
          b, whole(b),
          {std::cos(radians), -std::sin(radians), std::sin(radians), std::cos(radians), 200, 150},
          k == 5 ? Color3B{20, 255, 90} : kWhite, 255);
      target.drawTexture(a, whole(a), placed(10, 260.0f - 17 * k, 0, 1, 1), kWhite, 255);  // falls
      target.drawTexture(*made, whole(*made), placed(100, 100, 0, 1, 1), kWhite, 255);
    };
    for (int k = 0; k < 14; ++k) {
      Image image = noiseImage(7, 5, false);
      image.pixels[static_cast<size_t>(k % 35)] ^= 0x00FFFFFFu;
      const Texture anew("anew", image);
      made = &anew;
      frame(canvas, k);
      Canvas fresh(260, 300);
      frame(fresh, k);
      const std::vector<uint32_t> expected = pixelsOf(fresh);
      const uint32_t* pixels = static_cast<const Canvas&>(canvas).pixels();
      const auto differs = std::mismatch(expected.begin(), expected.end(), pixels);
      ASSERT_TRUE(differs.first == expected.end())
          << threads << " threads, frame " << k << " differs first at pixel "
          << (differs.first - expected.begin());
    }
  }
  Canvas::setDrawingThreads(before);
}

// With as many quads as the frame before, only the rows of those that differ are drawn again:
// a still quad between two that change keeps its rows, whole strips of 16 rows at a time.
TEST(CanvasFrames, AStillQuadBetweenTwoThatChangeIsNotDrawnAgain) {
  const Texture art("art", noiseImage(20, 20, false));
  Canvas canvas(64, 160);
  const auto frame = [&](Canvas& target, int k) {
    target.clear(kBackground);
    const Color3B tint = k % 2 == 0 ? kWhite : Color3B{255, 90, 30};
    target.drawTexture(art, whole(art), placed(10, 130, 0, 1, 1), tint, 255);   // rows 10 to 30
    target.drawTexture(art, whole(art), placed(10, 70, 0, 1, 1), kWhite, 255);  // still, 70 to 90
    target.drawTexture(art, whole(art), placed(10, 2, 0, 1, 1), tint, 255);     // 138 to 158
  };
  for (int k = 0; k < 4; ++k) {
    frame(canvas, k);
    Canvas fresh(64, 160);
    frame(fresh, k);
    EXPECT_TRUE(pixelsOf(canvas) == pixelsOf(fresh)) << "frame " << k;
    // The first frame is drawn whole; after it, the strips of rows 0 to 31 and 128 to 159.
    EXPECT_EQ(canvas.rowsDrawn(), k == 0 ? 160 : 64) << "frame " << k;
  }
}

// A backdrop copied over every pixel leaves the clear unseen; one that leaves a row uncovered
// shows the clear there.
TEST(CanvasClear, IsSeenOnlyWhereTheFirstQuadLeavesIt) {
  const Texture backdrop("backdrop", noiseImage(32, 24, true));
  struct Case {
    const char* name;
    Affine toScreen;
    bool bottomRowCleared;
  };
  const Case cases[] = {
      {"copied", placed(0, 0, 0, 1, 1), false},
      {"copied a row high", placed(0, 1, 0, 1, 1), true},
      {"scaled", placed(-0.3f, -0.2f, 0, 2.05f, 2.05f), false},
      {"scaled a row high", placed(0, 1.2f, 0, 2.0f, 2.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Canvas canvas(32 * (c.toScreen.a > 1.5f ? 2 : 1), 24 * (c.toScreen.a > 1.5f ? 2 : 1));
    for (int frame = 0; frame < 3; ++frame) {  // filtered, then from its image
      canvas.clear(kBackground);
      canvas.drawTexture(backdrop, whole(backdrop), c.toScreen, kWhite, 255);
      const int bottom = canvas.height() - 1;
      for (int x = 0; x < canvas.width(); ++x) {
        EXPECT_EQ(canvas.pixelAt(x, bottom) == 0xFF102030u, c.bottomRowCleared) << x;
        EXPECT_NE(canvas.pixelAt(x, 0), 0xFF102030u) << x;
      }
    }
  }
}

// A row's span: the texels between its clear margins, and the first of its longest opaque runs
// (none when it has no opaque texel), as a plain walk over the row finds them.
TEST(TexelSpans, AreTheRowBetweenItsClearMarginsAndItsLongestOpaqueRun) {
  const auto walked = [](const std::vector<uint32_t>& row) {
    const int width = static_cast<int>(row.size());
    engine::TexelSpan span{0, width, 0, 0};
    while (span.first < span.end && row[static_cast<size_t>(span.first)] == 0) ++span.first;
    while (span.end > span.first && row[static_cast<size_t>(span.end) - 1] == 0) --span.end;
    for (int x = span.first, run = 0; x < span.end; ++x) {
      run = (row[static_cast<size_t>(x)] >> 24) == 0xFF ? run + 1 : 0;
      if (run > span.opaqueEnd - span.opaqueFirst) {
        span = {span.first, span.end, x + 1 - run, x + 1};
      }
    }
    return span;
  };
  uint32_t state = 99;
  for (int width = 0; width <= 21; ++width) {
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<uint32_t> row(static_cast<size_t>(width));
      for (uint32_t& texel : row) {
        state = state * 1103515245u + 12345u;
        const uint32_t kind = (state >> 16) % (trial % 3 + 2);  // rows of few kinds, and of many
        texel = kind == 0 ? 0u : kind == 1 ? 0xFF000000u | (state & 0xFFu) : 0x7F000000u | kind;
      }
      const engine::TexelSpan expected = walked(row);
      const engine::TexelSpan span = engine::texelSpanOf(row.data(), width);
      ASSERT_TRUE(span.first == expected.first && span.end == expected.end &&
                  span.opaqueFirst == expected.opaqueFirst && span.opaqueEnd == expected.opaqueEnd)
          << "width " << width << ", trial " << trial << ": " << span.first << " " << span.end
          << " " << span.opaqueFirst << " " << span.opaqueEnd << ", walked " << expected.first
          << " " << expected.end << " " << expected.opaqueFirst << " " << expected.opaqueEnd;
    }
  }
}

// Quads of one frame that look alike at several places.
struct Placed {
  const Texture* texture;
  Affine toScreen;
  Color3B tint;
  uint8_t opacity;
};

void drawAll(Canvas& canvas, const std::vector<Placed>& quads) {
  for (const Placed& quad : quads) {
    canvas.drawTexture(*quad.texture, whole(*quad.texture), quad.toScreen, quad.tint, quad.opacity);
  }
}

// Each quad drawn over what those before it drew, in a drawing of its own: no two are ever
// alike in one, so this is every quad filtered.
std::vector<uint32_t> eachFilteredAlone(int width, int height, const std::vector<Placed>& quads) {
  Canvas canvas(width, height);
  canvas.clear(kBackground);
  for (const Placed& quad : quads) {
    drawAll(canvas, {quad});
    canvas.finish();
    EXPECT_EQ(canvas.resampledStats().shared, 0);
  }
  return pixelsOf(canvas);
}

Image greyDisc(int size) {
  Image image = discImage(size);
  for (uint32_t& texel : image.pixels) {
    const uint32_t green = (texel >> 8) & 0xFFu;
    texel = (texel & 0xFF00FF00u) | (green << 16) | green;
  }
  return image;
}

// Quads alike at several places in one frame, animated or not, are copied from one image of
// what any of them shows: the pixels are those of each filtered, with any number of threads,
// and an image is shared only where it is smaller than what the quads show in all.
TEST(SharedImages, AlikeQuadsOfOneFrameShowTheirFilteredPixels) {
  const Texture disc("grey disc", greyDisc(40));
  const Texture noise("noise", noiseImage(29, 17, false));
  const Texture opaque("opaque", noiseImage(24, 16, true));
  constexpr int kWidth = 300, kHeight = 260;  // large enough to be drawn in bands
  const Color3B orange{230, 120, 40};
  const auto burst = [&](float x, float y) {
    return Placed{&disc, placed(x, y, 0, 2.3f, 2.3f), orange, 170};
  };
  struct Case {
    const char* name;
    std::vector<Placed> quads;
    int shared;
  };
  const Case cases[] = {
      {"a burst of four, overlapping",
       {burst(10.3f, 12.6f), burst(47.3f, 35.6f), burst(84.3f, 58.6f), burst(60.3f, 20.6f)},
       1},
      {"minified at full opacity",
       {{&noise, placed(5.2f, 7.7f, 0, 0.7f, 0.7f), kWhite, 255},
        {&noise, placed(105.2f, 9.7f, 0, 0.7f, 0.7f), kWhite, 255},
        {&noise, placed(15.2f, 207.7f, 0, 0.7f, 0.7f), kWhite, 255}},
       1},
      {"opaque, turned a quarter and mirrored",
       {{&opaque, placed(40.6f, 60.1f, 1, -1.7f, 1.7f), kWhite, 255},
        {&opaque, placed(52.6f, 71.1f, 1, -1.7f, 1.7f), kWhite, 255},
        {&opaque, placed(240.6f, 160.1f, 1, -1.7f, 1.7f), kWhite, 255}},
       1},
      {"both past the left edge", {burst(-40.7f, 100.2f), burst(-30.7f, 20.2f)}, 1},
      {"both past the top edge",
       {burst(100.3f, kHeight - 50.8f), burst(170.3f, kHeight - 40.8f)},
       1},
      {"reaching past either edge",
       {burst(-40.7f, 100.2f), burst(kWidth - 50.7f, 30.2f), burst(120.3f, 140.2f),
        burst(130.3f, kHeight - 40.8f)},
       1},
      {"with other quads between them",
       {burst(20.3f, 20.6f),
        {&noise, placed(30.1f, 30.4f, 0, 2.1f, 2.1f), kWhite, 255},
        burst(50.3f, 40.6f),
        {&disc, placed(45.5f, 35.5f, 0, 1.3f, 1.3f), kWhite, 90},
        burst(35.3f, 60.6f)},
       1},
      {"two kinds at once",
       {burst(10.3f, 12.6f),
        burst(150.3f, 100.6f),
        {&noise, placed(5.2f, 7.7f, 0, 1.9f, 1.9f), orange, 120},
        {&noise, placed(125.2f, 17.7f, 0, 1.9f, 1.9f), orange, 120}},
       2},
      {"showing opposite halves",  // all of it is no smaller than the halves
       {burst(-46.0f, 100.2f), burst(kWidth - 46.0f, 30.2f)},
       0},
      {"tinted apart",
       {burst(10.3f, 12.6f), {&disc, placed(80.3f, 40.6f, 0, 2.3f, 2.3f), orange, 171}},
       0},
      {"fractions of a pixel apart", {burst(10.3f, 12.6f), burst(80.6f, 40.6f)}, 0},
  };
  const int before = Canvas::drawingThreads();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint32_t> expected = eachFilteredAlone(kWidth, kHeight, c.quads);
    for (const int threads : {1, 4}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      Canvas::setDrawingThreads(threads);
      Canvas canvas(kWidth, kHeight);
      // Frame 0 leaves other images where frame 1 makes its own: a pixel not made shows.
      // Frame 2 is frame 1 again, its quads steady.
      std::vector<Placed> recoloured = c.quads;
      for (Placed& quad : recoloured) {
        quad.tint = {90, 200, 250};
      }
      for (int frame = 0; frame < 3; ++frame) {
        canvas.clear(kBackground);
        drawAll(canvas, frame == 0 ? recoloured : c.quads);
        const std::vector<uint32_t> drawn = pixelsOf(canvas);
        if (frame == 0) {
          continue;
        }
        EXPECT_EQ(canvas.resampledStats().shared, frame == 1 ? c.shared : 0);
        const auto differs = std::mismatch(expected.begin(), expected.end(), drawn.begin());
        EXPECT_TRUE(differs.first == expected.end())
            << "frame " << frame << " differs first at pixel "
            << (differs.first - expected.begin()) % kWidth << ", "
            << (differs.first - expected.begin()) / kWidth;
      }
    }
  }
  Canvas::setDrawingThreads(before);
}

// Alike quads whose image does not fit in what is left of the block are filtered, each as it
// is; animated frames of them allocate nothing.
TEST(SharedImages, ThoseBeyondTheirBlockAreFilteredAndNoneAllocates) {
  const Texture disc("grey disc", greyDisc(40));
  constexpr int kWidth = 120, kHeight = 100;
  // Each kind covers the whole canvas twice: one image of it takes four fifths of the block.
  const auto frame = [&](int k) {
    const float scale = 6.0f + 0.05f * static_cast<float>(k);
    std::vector<Placed> quads;
    for (const Color3B tint : {Color3B{230, 120, 40}, Color3B{40, 220, 120}}) {
      for (const float x : {-70.3f, -69.3f}) {
        quads.push_back({&disc, placed(x, -50.6f, 0, scale, scale), tint, 200});
      }
    }
    return quads;
  };
  Canvas canvas(kWidth, kHeight);
  const auto draw = [&](int k) {
    canvas.clear(kBackground);
    drawAll(canvas, frame(k));
    canvas.finish();
  };
  draw(0);
  EXPECT_EQ(canvas.resampledStats().sharedBudget, size_t{kWidth} * kHeight * 4 * 5 / 4);
  EXPECT_EQ(canvas.resampledStats().shared, 1);
  EXPECT_TRUE(pixelsOf(canvas) == eachFilteredAlone(kWidth, kHeight, frame(0)));
  std::vector<std::vector<Placed>> frames;
  for (int k = 1; k <= 20; ++k) {
    frames.push_back(frame(k));  // made before counting: the quads' list allocates
  }
  const testsupport::AllocationCounter counter;
  for (int k = 1; k <= 20; ++k) {
    canvas.clear(kBackground);
    drawAll(canvas, frames[static_cast<size_t>(k - 1)]);
    canvas.finish();
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(canvas.resampledStats().shared, 1);
  EXPECT_EQ(canvas.resampledStats().made, 0) << "animated: none is steady";
}

// A frame that draws again only the rows where it differs shares images of those rows alone,
// and is still the whole picture.
TEST(SharedImages, AFrameDrawnOnlyWhereItChangedSharesThoseRows) {
  const Texture disc("grey disc", greyDisc(40));
  const Texture noise("noise", noiseImage(29, 17, false));
  constexpr int kWidth = 200, kHeight = 300;
  const auto frame = [&](float scale) {
    return std::vector<Placed>{
        {&noise, placed(-2.3f, -2.6f, 0, 7.1f, 18.1f), kWhite, 255},  // still, over every row
        {&disc, placed(20.3f, 150.6f, 0, scale, scale), {230, 120, 40}, 170},
        {&disc, placed(90.3f, 170.6f, 0, scale, scale), {230, 120, 40}, 170},
        {&disc, placed(50.3f, 130.6f, 0, scale, scale), {230, 120, 40}, 170}};
  };
  Canvas canvas(kWidth, kHeight);
  for (const float scale : {2.0f, 2.2f, 2.5f}) {
    canvas.clear(kBackground);
    drawAll(canvas, frame(scale));
    const std::vector<uint32_t> drawn = pixelsOf(canvas);
    EXPECT_EQ(canvas.resampledStats().shared, 1);
    EXPECT_TRUE(drawn == eachFilteredAlone(kWidth, kHeight, frame(scale))) << "at " << scale;
  }
  EXPECT_LT(canvas.rowsDrawn(), kHeight * 2 / 3) << "only the glows' rows";
  EXPECT_LT(canvas.resampledStats().sharedBytes, size_t{120} * 120 * 4);
}

}  // namespace
