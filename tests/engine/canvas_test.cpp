/*
 * Tests a software canvas that draws textured quads into 32-bit pixels with premultiplied alpha. A
 * quad is a source rectangle of a texture plus an affine map from its local space, in texels with
 * y up, to the screen. Where the map puts texels squarely on pixels the results are compared
 * exactly; elsewhere they are held within a tolerance of a formula computed in the test. Drawing
 * is recorded first and must be complete once pixels are read or finish is called, and the later
 * tests check this across thread counts, a forked process and released textures.
 */
#include "engine/Canvas.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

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

// The same colour packed and as components. The expected values below also spell it out as 0x10,
// 0x20 and 0x30, so a change here has to reach those too.
constexpr uint32_t kBackground = 0xFF102030u;
constexpr Color3B kBackgroundColor{0x10, 0x20, 0x30};
constexpr Color3B kWhite = Color3B::white();

// Packs alpha into the top byte and blue into the lowest: argb(255, 1, 2, 3) is 0xFF010203.
uint32_t argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) {
  return (a << 24) | (r << 16) | (g << 8) | b;
}
int channel(uint32_t pixel, int shift) { return static_cast<int>((pixel >> shift) & 0xFFu); }
int red(uint32_t p) { return channel(p, 16); }
int green(uint32_t p) { return channel(p, 8); }
int blue(uint32_t p) { return channel(p, 0); }

Image makeImage(int width, int height, std::vector<uint32_t> pixels) {
  Image image;
  image.width = width;
  image.height = height;
  image.pixels = std::move(pixels);
  return image;
}

// Opaque texels that are all different from each other and from the background.
Image distinctOpaque(int width, int height) {
  std::vector<uint32_t> pixels;
  for (int i = 0; i < width * height; ++i) {
    // Texel 0 is (200, 10, 90) and texel 1 is (193, 15, 93), so a copy that is one texel off shows
    // up as a mismatch.
    pixels.push_back(argb(255, 200 - i * 7, 10 + i * 5, 90 + i * 3));
  }
  return makeImage(width, height, pixels);
}

Rect whole(const Texture& texture) {
  return Rect(0, 0, static_cast<float>(texture.getWidth()),
              static_cast<float>(texture.getHeight()));
}

// The first pair is where the local x axis goes, the second pair where the y axis goes, and the
// last pair is the origin on screen.
Affine translate(float x, float y) { return {1, 0, 0, 1, x, y}; }

// The node convention: rotation in degrees clockwise about the local origin, then scale first.
Affine transform(float x, float y, float degreesClockwise, float scaleX, float scaleY) {
  // At 90 degrees and scale 1 the result is close to {0, -1, 1, 0, x, y}: local (1, 0) lands one
  // unit below the origin, which is clockwise with y up. The float cosine of a quarter turn is a
  // tiny number rather than zero, so the canvas gets maps that are only nearly exact.
  const float radians = degreesClockwise * std::numbers::pi_v<float> / 180.0f;
  const float cosine = std::cos(radians);
  const float sine = std::sin(radians);
  return {cosine * scaleX, -sine * scaleX, sine * scaleY, cosine * scaleY, x, y};
}

struct CanvasTest : ::testing::Test {
  Canvas canvas{16, 12};
  void SetUp() override { canvas.clear(kBackgroundColor); }

  // Counts pixels that differ from the clear colour, so a drawn pixel that happened to equal the
  // background would be missed.
  int changedPixels() const {
    int changed = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        changed += canvas.pixelAt(x, y) != kBackground;
      }
    }
    return changed;
  }
  // Pixel whose centre is at screen point p (origin bottom-left, y up).
  uint32_t at(float x, float y) const {
    // pixelAt counts rows from the top, hence the flip: on this canvas of height 12, y = 5.5 is
    // row 12 - 1 - 5 = 6.
    return canvas.pixelAt(static_cast<int>(std::floor(x)),
                          canvas.height() - 1 - static_cast<int>(std::floor(y)));
  }
};

TEST_F(CanvasTest, OpaqueCopyPutsEachTexelAtItsPlaceWithYUp) {
  Texture texture("t", distinctOpaque(3, 2));
  ASSERT_TRUE(texture.isOpaque());
  canvas.drawTexture(texture, whole(texture), translate(4, 5), kWhite, 255);

  // The top texel row is the upper row on screen: screen rows 6 (top) and 5 (bottom).
  const std::vector<uint32_t>& texels = texture.getImage().pixels;
  for (int row = 0; row < 2; ++row) {
    for (int column = 0; column < 3; ++column) {
      EXPECT_EQ(at(4 + column + 0.5f, 6 - row + 0.5f), texels[row * 3 + column])
          << column << "," << row;
    }
  }
  // Exactly 3 × 2 pixels changed, so nothing spilled past the outline.
  EXPECT_EQ(changedPixels(), 6);
  EXPECT_EQ(canvas.quadsDrawn(), 1);
}

// Reference for premultiplied "over" on an opaque background, one channel.
int overChannel(int source, int sourceAlpha, int destination) {
  // The source is already multiplied by its alpha and is added as it stands; only the destination
  // is weighted. Source 64 with alpha 128 over 16 gives 64 + round(7.97) = 72.
  return source + static_cast<int>(std::lround(destination * (255 - sourceAlpha) / 255.0));
}

TEST_F(CanvasTest, PremultipliedTexelsBlendOverTheBackground) {
  // Alpha takes both ends of its range and the values next to them, where rounding slips are most
  // likely to show. No colour exceeds its alpha, as premultiplied texels require.
  const std::vector<uint32_t> texels = {argb(0, 0, 0, 0), argb(128, 64, 0, 128), argb(255, 1, 2, 3),
                                        argb(1, 1, 0, 0), argb(254, 200, 100, 0)};
  Texture texture("t", makeImage(5, 1, texels));
  ASSERT_FALSE(texture.isOpaque());
  canvas.drawTexture(texture, whole(texture), translate(0, 0), kWhite, 255);

  for (int i = 0; i < 5; ++i) {
    const uint32_t texel = texels[i];
    const int alpha = static_cast<int>(texel >> 24);
    const uint32_t pixel = at(i + 0.5f, 0.5f);
    EXPECT_EQ(pixel >> 24, 0xFFu) << i;
    EXPECT_EQ(red(pixel), overChannel(red(texel), alpha, 0x10)) << i;
    EXPECT_EQ(green(pixel), overChannel(green(texel), alpha, 0x20)) << i;
    EXPECT_EQ(blue(pixel), overChannel(blue(texel), alpha, 0x30)) << i;
  }
}

TEST_F(CanvasTest, TintMultipliesColourAndOpacityScalesTheTexel) {
  struct Case {
    uint32_t texel;
    Color3B tint;
    uint8_t opacity;
  };
  const Case cases[] = {
      {argb(255, 255, 255, 255), {255, 128, 0}, 255},  // white takes the tint
      {argb(255, 200, 100, 50), {128, 128, 128}, 255},
      {argb(255, 255, 0, 0), kWhite, 128},           // half-faded red over the background
      {argb(128, 128, 128, 0), {0, 255, 255}, 200},  // translucent, tinted and faded
      {argb(255, 40, 80, 120), kWhite, 1},
  };
  for (const Case& c : cases) {
    canvas.clear(kBackgroundColor);
    Texture texture("t", makeImage(1, 1, {c.texel}));
    canvas.drawTexture(texture, whole(texture), translate(2, 3), c.tint, c.opacity);
    // Opacity scales colour and alpha alike, while the tint touches colour alone. For the
    // half-faded red, fade is 128 / 255 and alpha becomes 128, so red should be 128 + 16 × 127 /
    // 255, about 136. The tolerance of 1 leaves room for rounding between the steps.
    const double fade = c.opacity / 255.0;
    const double alpha = (c.texel >> 24) * fade;
    const auto expected = [&](int texelChannel, int tint, int background) {
      return texelChannel * tint / 255.0 * fade + background * (1 - alpha / 255.0);
    };
    const uint32_t pixel = at(2.5f, 3.5f);
    EXPECT_NEAR(red(pixel), expected(red(c.texel), c.tint.r, 0x10), 1.0);
    EXPECT_NEAR(green(pixel), expected(green(c.texel), c.tint.g, 0x20), 1.0);
    EXPECT_NEAR(blue(pixel), expected(blue(c.texel), c.tint.b, 0x30), 1.0);
    EXPECT_EQ(pixel >> 24, 0xFFu);
  }
}

TEST_F(CanvasTest, ZeroOpacityDrawsNothing) {
  Texture texture("t", distinctOpaque(2, 2));
  canvas.drawTexture(texture, whole(texture), translate(1, 1), kWhite, 0);
  EXPECT_EQ(changedPixels(), 0);
}

// Quarter turns, mirrors and their mixes must land every texel on exactly one pixel: the one
// under the texel's centre.
TEST_F(CanvasTest, QuarterTurnsAndMirrorsMapTexelsExactly) {
  struct Case {
    const char* name;
    Affine toScreen;
  };
  // The origins are chosen so that the whole 4 × 3 quad stays on the canvas. Turned by 90 degrees
  // about (6, 9), for instance, it covers x from 6 to 9 and y from 5 to 9.
  const Case cases[] = {
      {"identity", translate(3, 2)},
      {"90", transform(6, 9, 90, 1, 1)},
      {"180", transform(9, 8, 180, 1, 1)},
      {"270", transform(5, 3, 270, 1, 1)},
      {"-90 (turned back)", transform(4, 7, -90, 1, 1)},
      {"450", transform(6, 9, 450, 1, 1)},
      {"mirror x", transform(9, 2, 0, -1, 1)},
      {"mirror y", transform(3, 8, 0, 1, -1)},
      {"90 mirrored", transform(6, 2, 90, -1, 1)},
  };
  Texture texture("t", distinctOpaque(4, 3));
  for (const Case& c : cases) {
    canvas.clear(kBackgroundColor);
    canvas.drawTexture(texture, whole(texture), c.toScreen, kWhite, 255);
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 4; ++column) {
        // Rows count from the top but local y goes up, so the centre of row 0 is at y = 2.5.
        const engine::Vec2 centre = c.toScreen.apply({column + 0.5f, 3 - row - 0.5f});
        EXPECT_EQ(at(centre.x, centre.y), texture.getImage().pixels[row * 4 + column])
            << c.name << " texel " << column << "," << row;
      }
    }
    // Together with the check of each texel, a count of 12 rules out stray pixels around the
    // turned quad.
    EXPECT_EQ(changedPixels(), 12) << c.name;
  }
}

TEST_F(CanvasTest, QuarterTurnOfATranslucentTintedTextureBlendsEachTexelOnce) {
  const std::vector<uint32_t> texels = {argb(128, 100, 0, 0), argb(255, 0, 255, 0),
                                        argb(64, 0, 0, 64), argb(0, 0, 0, 0)};
  // Translucent texels expose a pixel that is blended twice; with opaque ones the second blend
  // would change nothing.
  Texture texture("t", makeImage(2, 2, texels));
  const Affine turned = transform(5, 6, 90, 1, 1);
  canvas.drawTexture(texture, whole(texture), turned, {255, 255, 0}, 255);
  for (int i = 0; i < 4; ++i) {
    const int column = i % 2, row = i / 2;
    const engine::Vec2 centre = turned.apply({column + 0.5f, 2 - row - 0.5f});
    const uint32_t pixel = at(centre.x, centre.y);
    const int alpha = static_cast<int>(texels[i] >> 24);
    EXPECT_EQ(red(pixel), overChannel(red(texels[i]), alpha, 0x10)) << i;
    EXPECT_EQ(green(pixel), overChannel(green(texels[i]), alpha, 0x20)) << i;
    EXPECT_EQ(blue(pixel), overChannel(0, alpha, 0x30)) << i;  // the tint removes blue
  }
}

TEST_F(CanvasTest, BilinearSamplingBlendsNeighboursHalfwayAtTexelEdges) {
  // Shifted by half a pixel, pixel centres fall on the edges between texels.
  Texture texture(
      "t", makeImage(3, 1, {argb(255, 0, 0, 0), argb(255, 255, 255, 255), argb(255, 0, 0, 0)}));
  canvas.drawTexture(texture, whole(texture), translate(0.5f, 0), kWhite, 255);
  EXPECT_EQ(at(0.5f, 0.5f), argb(255, 0, 0, 0));  // the left edge repeats the edge texel
  // Pixel centre 1.5 is local x = 1, midway between the texel centres at 0.5 and 1.5, so black and
  // white average to 127.5. The tolerance accepts both 127 and 128.
  EXPECT_NEAR(red(at(1.5f, 0.5f)), 127.5, 0.6);
  EXPECT_NEAR(red(at(2.5f, 0.5f)), 127.5, 0.6);
  EXPECT_EQ(at(3.5f, 0.5f), kBackground);  // the centre on the far edge is outside
  EXPECT_EQ(changedPixels(), 3);

  // Premultiplied: halfway between clear and opaque white is half-covered white.
  canvas.clear({0, 0, 0});
  Texture fade("f", makeImage(2, 1, {argb(0, 0, 0, 0), argb(255, 255, 255, 255)}));
  canvas.drawTexture(fade, whole(fade), translate(0.5f, 0), kWhite, 255);
  // Colour and alpha both come out near 127.5 here, and over black the colour stays so.
  // Multiplying by alpha once more would give about 64.
  EXPECT_NEAR(red(at(1.5f, 0.5f)), 127.5, 0.6);

  // Magnified by 4 in x: a linear ramp between the texel centres.
  canvas.clear({0, 0, 0});
  Texture ramp("r", makeImage(2, 1, {argb(255, 0, 0, 0), argb(255, 240, 240, 240)}));
  canvas.drawTexture(ramp, whole(ramp), {4, 0, 0, 1, 0, 0}, kWhite, 255);
  // Pixel x samples at (x + 0.5) / 4 - 0.5 in texel steps. For x = 2 that is 0.125, and 0.125 ×
  // 240 = 30. The two pixels at each end fall beyond the texel centres and repeat the edge texel.
  const double expected[] = {0, 0, 30, 90, 150, 210, 240, 240};
  for (int x = 0; x < 8; ++x) {
    EXPECT_NEAR(red(at(x + 0.5f, 0.5f)), expected[x], 1.0) << x;
  }
}

TEST_F(CanvasTest, QuadsPartlyOffScreenDrawOnlyTheirVisiblePart) {
  struct Case {
    const char* name;
    Affine toScreen;
    int visible;  // pixels covered on the 16 × 12 canvas
  };
  // The texture is 4 × 4. At (14, 11) columns 14 and 15 and the single row 11 remain; the quad
  // stretched by 10 spans x from -5 to 35 and so fills all 16 columns of its four rows.
  const Case cases[] = {
      {"left-bottom corner", translate(-2, -3), 2 * 1},
      {"right-top corner", translate(14, 11), 2 * 1},
      {"wider than the canvas", {10, 0, 0, 1, -5, 4}, 16 * 4},
      {"left of the canvas", translate(-4, 2), 0},
      {"above the canvas", translate(2, 12), 0},
      {"far away", translate(-1e7f, 3e8f), 0},
  };
  Texture texture("t", distinctOpaque(4, 4));
  for (const Case& c : cases) {
    canvas.clear(kBackgroundColor);
    canvas.drawTexture(texture, whole(texture), c.toScreen, kWhite, 255);
    EXPECT_EQ(changedPixels(), c.visible) << c.name;
  }
  // The visible corner of the quad at (-2, -3) is the right half of its top row on screen,
  // which is the texture's top row.
  canvas.clear(kBackgroundColor);
  canvas.drawTexture(texture, whole(texture), translate(-2, -3), kWhite, 255);
  // Screen x = 0.5 is local x = 2.5, hence column 2.
  EXPECT_EQ(at(0.5f, 0.5f), texture.getImage().pixels[2]);
  EXPECT_EQ(at(1.5f, 0.5f), texture.getImage().pixels[3]);
}

TEST_F(CanvasTest, TurnedQuadPartlyOffScreenStaysInsideItsOutline) {
  Texture texture("t", distinctOpaque(8, 8));
  const Affine turned = transform(-3, 5, 30, 1.5f, 1.5f);
  canvas.drawTexture(texture, whole(texture), turned, kWhite, 255);
  // Each pixel centre is mapped back into the texture's own space, where the outline is a plain 8
  // × 8 square however the quad was turned.
  const Affine back = turned.inverted();
  int inside = 0;
  for (int y = 0; y < canvas.height(); ++y) {
    for (int x = 0; x < canvas.width(); ++x) {
      const engine::Vec2 local = back.apply({x + 0.5f, canvas.height() - y - 0.5f});
      // Two bounds are used, one slightly wider than the square and one slightly narrower. A
      // centre within 0.001 of the outline may be drawn or not, since float rounding decides it;
      // outside the wider bound nothing may change, and inside the narrower one the pixel must
      // change.
      const bool covered =
          local.x >= -1e-3f && local.x < 8 + 1e-3f && local.y >= -1e-3f && local.y < 8 + 1e-3f;
      const bool clearlyInside =
          local.x > 1e-3f && local.x < 8 - 1e-3f && local.y > 1e-3f && local.y < 8 - 1e-3f;
      const bool changed = canvas.pixelAt(x, y) != kBackground;
      if (changed) {
        EXPECT_TRUE(covered) << x << "," << y;
      }
      if (clearlyInside) {
        EXPECT_TRUE(changed) << x << "," << y;
        ++inside;
      }
    }
  }
  // Guards against passing without having tested anything, as would happen if the quad missed the
  // canvas.
  EXPECT_GT(inside, 20);
}

TEST_F(CanvasTest, QuadsWithoutAreaDrawNothing) {
  Texture texture("t", distinctOpaque(4, 4));
  // The first three lose the x axis, the y axis or both. The last has axes of length 1e-20, so it
  // is not exactly flat but still has no area worth drawing.
  const Affine flat[] = {{0, 0, 0, 1, 3, 3},
                         {1, 0, 0, 0, 3, 3},
                         {0, 0, 0, 0, 3, 3},
                         {1, 1, 1, 1, 3, 3},  // both axes onto one line
                         {1e-20f, 0, 0, 1e-20f, 3, 3}};
  for (const Affine& toScreen : flat) {
    canvas.drawTexture(texture, whole(texture), toScreen, kWhite, 255);
  }
  // Zero width, zero height and a negative width come first. The last two have a proper size but
  // lie wholly beside the texture: one starts at its right edge, the other ends at x = -5.
  const Rect emptySources[] = {Rect(0, 0, 0, 4), Rect(0, 0, 4, 0), Rect(1, 1, -2, 2),
                               Rect(4, 0, 4, 4), Rect(-9, 0, 4, 4)};
  for (const Rect& source : emptySources) {
    canvas.drawTexture(texture, source, translate(3, 3), kWhite, 255);
  }
  EXPECT_EQ(changedPixels(), 0);
  // A rejected quad must not be counted either, here and for the broken input in the next test.
  EXPECT_EQ(canvas.quadsDrawn(), 0);
}

TEST_F(CanvasTest, BrokenTransformsAndSourcesAreSkipped) {
  constexpr float nan = std::numeric_limits<float>::quiet_NaN();
  constexpr float inf = std::numeric_limits<float>::infinity();
  constexpr float huge = std::numeric_limits<float>::max();
  Texture texture("t", distinctOpaque(4, 4));
  // The entries built from huge are finite, so a test for NaN and infinity alone does not catch
  // them; they must still neither draw nor be counted.
  const Affine broken[] = {{nan, 0, 0, 1, 2, 2},
                           {1, 0, 0, 1, nan, 2},
                           {1, 0, 0, 1, 2, inf},
                           {inf, 0, 0, inf, 0, 0},
                           {1, 0, 0, 1, huge, 2},
                           {1, 0, 0, 1, -huge, -huge},
                           {huge, huge, huge, huge, huge, huge}};
  for (const Affine& toScreen : broken) {
    canvas.drawTexture(texture, whole(texture), toScreen, kWhite, 255);
  }
  const Rect brokenSources[] = {Rect(nan, 0, 4, 4), Rect(0, 0, inf, 4), Rect(0, 0, 4, nan)};
  for (const Rect& source : brokenSources) {
    canvas.drawTexture(texture, source, translate(3, 3), kWhite, 255);
  }
  EXPECT_EQ(changedPixels(), 0);
  EXPECT_EQ(canvas.quadsDrawn(), 0);
}

TEST_F(CanvasTest, EnormousMagnificationFillsTheCanvasWithOneTexel) {
  Texture texture("t", distinctOpaque(4, 4));
  // Blown up about the centre of texel (1, 2) (counted from the top), which then covers all.
  const float scale = std::ldexp(1.0f, 100);
  // Puts local (1.5, 1.5) at the screen origin. Row 2 from the top spans local y from 1 to 2, so
  // this is the centre of column 1, row 2. Since the scale is a power of two, 1.5 × scale is
  // exact, and the whole canvas spans a vanishing part of that texel.
  const Affine toScreen{scale, 0, 0, scale, -1.5f * scale, -1.5f * scale};
  canvas.drawTexture(texture, whole(texture), toScreen, kWhite, 255);
  EXPECT_EQ(canvas.pixelAt(0, 0), texture.getImage().pixels[2 * 4 + 1]);
  EXPECT_EQ(canvas.pixelAt(15, 11), texture.getImage().pixels[2 * 4 + 1]);
}

// A glyph cell of a character map is drawn from a sub-rectangle of the atlas; filtering at any
// scale or angle must not pull in the colour of the neighbouring cells.
TEST_F(CanvasTest, SourceSubRectangleNeverShowsNeighbouringTexels) {
  // Three cells of 4 × 4 texels side by side: red, green and blue. Only the green middle one is
  // drawn, so any trace of red or blue comes from a neighbour.
  std::vector<uint32_t> atlas;
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 12; ++x) {
      atlas.push_back(x < 4   ? argb(255, 255, 0, 0)
                      : x < 8 ? argb(255, 0, 255, 0)
                              : argb(255, 0, 0, 255));
    }
  }
  Texture texture("atlas", makeImage(12, 4, atlas));
  const Affine transforms[] = {translate(2, 2),
                               translate(2.5f, 2.25f),
                               transform(8, 6, 30, 2.5f, 2.5f),
                               transform(8, 2, 45, 0.7f, 1.3f),
                               {3.3f, 0, 0, 2.2f, 0.4f, 0.7f}};
  for (const Affine& toScreen : transforms) {
    canvas.clear({0, 0, 0});
    canvas.drawTexture(texture, Rect(4, 0, 4, 4), toScreen, kWhite, 255);
    int green = 0;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        const uint32_t pixel = canvas.pixelAt(x, y);
        // Pixels are either untouched black or pure green: the quad's edges are not softened, and
        // a filter reaching into the next cell would give a mixed colour.
        EXPECT_TRUE(pixel == argb(255, 0, 0, 0) || pixel == argb(255, 0, 255, 0))
            << std::hex << pixel << " at " << std::dec << x << "," << y;
        green += pixel == argb(255, 0, 255, 0);
      }
    }
    // Makes sure something was drawn. With scales 0.7 and 1.3 the cell still has an area of 16 ×
    // 0.91, about 14 pixels.
    EXPECT_GE(green, 10);
  }
}

TEST_F(CanvasTest, NeighbouringQuadsCoverASharedEdgeOnce) {
  // Half-covered white: a pixel drawn twice would come out brighter than one drawn once.
  canvas.clear({0, 0, 0});
  // Over black, one layer gives 128 and two would give 128 + 128 × 127 / 255, about 192.
  Texture texture("t", makeImage(4, 4, std::vector<uint32_t>(16, argb(128, 128, 128, 128))));
  const float scale = 1.5f;
  for (int i = 0; i < 3; ++i) {
    // The shared edges fall exactly on pixel centres (x = 6.5 and 12.5).
    canvas.drawTexture(texture, whole(texture), {scale, 0, 0, scale, 0.5f + 6.0f * i, 0.5f}, kWhite,
                       255);
  }
  // Covered: centres from x = 0.5 (the first quad's left edge, included) to 15.5.
  const uint32_t once = argb(255, 128, 128, 128);
  for (int x = 0; x < 16; ++x) {
    EXPECT_EQ(at(x + 0.5f, 3.5f), once) << x;
  }
}

// Every filtered mapping agrees with a plain double-precision model of the same rules: sample
// at the pixel centre, bilinear between texel centres, clamped to the source rectangle, then
// tint, opacity and "over". Covers the interior forms (shift, scale, rotation) and the edges.
struct FilterCase {
  const char* name;
  Rect source;
  Affine toScreen;
  Color3B tint;
  uint8_t opacity;
};

// GoogleTest finds this through the namespace of FilterCase and prints the name in failure
// messages instead of the raw bytes.
void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }

class FilteredDrawing : public ::testing::TestWithParam<FilterCase> {};

Image noiseImage(int width, int height) {
  std::vector<uint32_t> pixels;
  // A fixed seed and wrapping 32-bit arithmetic give the same noise in each run, so a failure can
  // be repeated.
  uint32_t state = 12345;
  for (int i = 0; i < width * height; ++i) {
    state = state * 1103515245u + 12345u;
    // Pushes low alphas to 0 and high ones to 255, so clear, translucent and opaque texels lie
    // side by side: a top byte of 30 becomes 0, 100 stays and 220 becomes 255. The colours are
    // then scaled by alpha, which keeps them at or below it.
    const uint32_t alpha = (state >> 24) < 40 ? 0 : (state >> 24) > 200 ? 255 : (state >> 24);
    const uint32_t r = ((state >> 8) & 0xFF) * alpha / 255;
    const uint32_t g = ((state >> 16) & 0xFF) * alpha / 255;
    const uint32_t b = (state & 0xFF) * alpha / 255;
    pixels.push_back(argb(alpha, r, g, b));
  }
  return makeImage(width, height, pixels);
}

TEST_P(FilteredDrawing, MatchesTheModel) {
  const FilterCase& c = GetParam();
  constexpr int kSize = 72;
  Canvas canvas(kSize, kSize);
  canvas.clear(kBackgroundColor);
  Texture texture("noise", noiseImage(37, 23));
  canvas.drawTexture(texture, c.source, c.toScreen, c.tint, c.opacity);

  const Image& image = texture.getImage();
  const Affine back = c.toScreen.inverted();
  // First and last texel index of the source, both included: the rectangle (10, 5, 16, 12) gives
  // columns 10 to 25 and rows 5 to 16.
  const int minX = static_cast<int>(c.source.minX()), maxX = static_cast<int>(c.source.maxX()) - 1;
  const int minY = static_cast<int>(c.source.minY()), maxY = static_cast<int>(c.source.maxY()) - 1;
  const auto texel = [&](int x, int y, int shift) {
    return static_cast<double>((image.pixels[y * image.width + x] >> shift) & 0xFF);
  };
  int compared = 0;
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      const engine::Vec2 local = back.apply({x + 0.5f, kSize - y - 0.5f});
      const double u = local.x, v = local.y;
      const double w = c.source.size.width, h = c.source.size.height;
      const uint32_t pixel = canvas.pixelAt(x, y);
      constexpr double kEdge = 1e-3;
      // Clearly outside the quad the background must be untouched, bit for bit. Between this test
      // and the next, centres within 0.001 of an edge are left out.
      if (u < -kEdge || u > w + kEdge || v < -kEdge || v > h + kEdge) {
        EXPECT_EQ(pixel, kBackground) << c.name << " outside at " << x << "," << y;
        continue;
      }
      if (u < kEdge || u > w - kEdge || v < kEdge || v > h - kEdge) {
        continue;  // on an edge: either side is right
      }
      // Sample position in texel indices. Index k has its centre at k + 0.5, hence the half
      // subtracted, and t also flips from y up to rows counted from the top: in the whole image, v
      // = 22.5 gives 23 - 22.5 - 0.5 = 0, the top row.
      const double s = std::clamp(c.source.minX() + u - 0.5, double(minX), double(maxX));
      const double t = std::clamp(c.source.minY() + h - v - 0.5, double(minY), double(maxY));
      const int x0 = static_cast<int>(std::floor(s)), y0 = static_cast<int>(std::floor(t));
      // At the last column or row the neighbour is the texel itself, so no index leaves the source
      // rectangle.
      const int x1 = std::min(x0 + 1, maxX), y1 = std::min(y0 + 1, maxY);
      const double fx = s - x0, fy = t - y0;
      double sample[4];
      for (int k = 0; k < 4; ++k) {
        const int shift = 24 - 8 * k;  // alpha, red, green, blue
        // Mixes along x in the upper and lower rows, then along y. Alpha is filtered just like the
        // colours, which is correct because the texels are premultiplied.
        sample[k] = (texel(x0, y0, shift) * (1 - fx) + texel(x1, y0, shift) * fx) * (1 - fy) +
                    (texel(x0, y1, shift) * (1 - fx) + texel(x1, y1, shift) * fx) * fy;
      }
      const double fade = c.opacity / 255.0;
      const double alpha = sample[0] * fade;
      // Same rule as for single texels: tint and fade on the colour, then the background weighted
      // by what the faded alpha leaves uncovered.
      const double model[3] = {sample[1] * c.tint.r / 255.0 * fade + 0x10 * (1 - alpha / 255),
                               sample[2] * c.tint.g / 255.0 * fade + 0x20 * (1 - alpha / 255),
                               sample[3] * c.tint.b / 255.0 * fade + 0x30 * (1 - alpha / 255)};
      // Wider than the tolerance for unfiltered drawing, since filtering adds rounding steps of
      // its own.
      EXPECT_NEAR(red(pixel), model[0], 2.5) << c.name << " at " << x << "," << y;
      EXPECT_NEAR(green(pixel), model[1], 2.5) << c.name << " at " << x << "," << y;
      EXPECT_NEAR(blue(pixel), model[2], 2.5) << c.name << " at " << x << "," << y;
      ++compared;
    }
  }
  // A mapping that left the canvas almost empty would compare next to nothing; this keeps each new
  // case meaningful.
  EXPECT_GT(compared, 100) << c.name;
}

// Must match the size of the image that MatchesTheModel builds.
const Rect kWholeNoise(0, 0, 37, 23);
// The two cell cases matter for clamping: real texels lie beyond the rectangle's edges, so a
// filter that clamped to the image instead of the source would differ from the model.
INSTANTIATE_TEST_SUITE_P(
    Mappings, FilteredDrawing,
    ::testing::Values(
        FilterCase{"shift", kWholeNoise, translate(10.25f, 20.5f), kWhite, 255},
        FilterCase{"shift tinted", kWholeNoise, translate(3.5f, 7.75f), {200, 90, 255}, 160},
        FilterCase{"shrink", kWholeNoise, {0.923f, 0, 0, 0.923f, 5.3f, 9.1f}, kWhite, 255},
        FilterCase{"stretch", kWholeNoise, {1.7f, 0, 0, 2.3f, -4.2f, 1.6f}, kWhite, 255},
        FilterCase{"mirror", kWholeNoise, {-1.3f, 0, 0, 1.1f, 60.4f, 3.3f}, kWhite, 255},
        FilterCase{"quarter turn on half pixels", kWholeNoise, transform(20.5f, 60.5f, 90, 1, 1),
                   kWhite, 255},
        FilterCase{"turn", kWholeNoise, transform(20, 10, 30, 1.2f, 1.2f), {255, 255, 128}, 255},
        FilterCase{"turn and shrink", kWholeNoise, transform(40, 5, 200, 0.8f, 0.9f), kWhite, 99},
        FilterCase{"cell turned", Rect(10, 5, 16, 12), transform(30, 20, 40, 2.1f, 2.1f), kWhite,
                   255},
        FilterCase{"cell shifted", Rect(10, 5, 16, 12), translate(12.5f, 30.25f), kWhite, 255},
        FilterCase{"partly off screen", kWholeNoise, transform(-10, 50, 15, 2.5f, 2.5f), kWhite,
                   255}),
    testsupport::caseName<FilterCase>);

// Drawing is recorded and done at the end of the frame, in bands on several threads once the
// canvas is large: after a first frame has made room, frames allocate nothing.
TEST(CanvasFrames, SteadyFramesDoNotAllocate) {
  Texture opaque("o", distinctOpaque(8, 8));
  Texture translucent("t", makeImage(2, 2, {argb(128, 10, 10, 10), 0, 0, argb(255, 1, 2, 3)}));
  for (const int width : {40, 640}) {
    SCOPED_TRACE("width " + std::to_string(width));
    Canvas canvas(width, width * 3 / 4);
    // The quads shift a little with k, but each frame records the same number of them, so the room
    // made by the first frame should be enough for the rest.
    const auto frame = [&](int k) {
      canvas.clear({0, 0, 0});
      for (int i = 0; i < 20; ++i) {
        canvas.drawTexture(opaque, whole(opaque), translate(1 + k, 1), kWhite, 255);
        canvas.drawTexture(translucent, whole(translucent), transform(5, 5, 33.f * i, 2, 2),
                           {200, 100, 50}, 180);
        canvas.drawTexture(opaque, Rect(2, 2, 3, 3), transform(4, 4 + k, 90, 1, 1), kWhite, 128);
      }
      // Forces the recorded quads to be drawn within the counted span, so that allocations made
      // while drawing are counted as well as those made while recording.
      canvas.finish();
    };
    frame(0);
    // Created after the warm-up frame, whose allocations are allowed.
    const testsupport::AllocationCounter counter;
    for (int k = 1; k <= 5; ++k) {
      frame(k);
    }
    EXPECT_EQ(counter.allocations(), 0u);
    // Each frame draws 20 × 3 quads and clear starts the count anew, so this is the last frame
    // alone.
    EXPECT_EQ(canvas.quadsDrawn(), 60);
  }
}

// A frame of a few hundred quads of every kind (copied, blended, tinted, turned, scaled,
// mirrored, partly off the canvas), drawn by the given number of threads.
std::vector<uint32_t> busyFrame(int threads, int width, int height) {
  // The setting outlives this function, so the tests that call it save the old number of threads
  // and restore it afterwards.
  Canvas::setDrawingThreads(threads);
  const Texture opaque("o", distinctOpaque(24, 16));
  const Texture noise("n", noiseImage(37, 29));
  Canvas canvas(width, height);
  canvas.clear(kBackgroundColor);
  // Seeded alike in each call, so that two calls of the same size draw the same scene and their
  // pixels can be compared.
  std::mt19937 random(99);
  const auto between = [&](float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(random);
  };
  for (int i = 0; i < 300; ++i) {
    // The divisors 3, 4, 5 and 7 used in this loop share no factor, so texture, transform, tint
    // and opacity meet in changing combinations.
    const Texture& texture = i % 3 == 0 ? opaque : noise;
    const float x = between(-40, static_cast<float>(width) + 40);
    const float y = between(-40, static_cast<float>(height) + 40);
    // Every fourth quad keeps this whole-pixel shift and is neither turned nor scaled; the others
    // get a random angle and size, where a negative scaleX mirrors them.
    Affine toScreen = translate(std::round(x), std::round(y));
    if (i % 4 != 0) {
      toScreen = transform(x, y, between(0, 360), between(-3, 3), between(0.2f, 4));
    }
    const Color3B tint = i % 5 == 0 ? Color3B{200, 120, 40} : kWhite;
    const uint8_t opacity = i % 7 == 0 ? 100 : 255;
    canvas.drawTexture(texture, whole(texture), toScreen, tint, opacity);
  }
  const uint32_t* pixels = canvas.pixels();
  // The pixels are copied out because the canvas and its buffer end with this function.
  return {pixels, pixels + static_cast<size_t>(width) * height};
}

TEST(CanvasFrames, EveryNumberOfThreadsDrawsTheSamePixels) {
  const int before = Canvas::drawingThreads();
  // The second height, 997, is prime, so none of the thread counts divides its rows evenly.
  for (const auto& [width, height] : {std::pair{640, 1136}, std::pair{301, 997}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const std::vector<uint32_t> alone = busyFrame(1, width, height);
    for (const int threads : {2, 3, 4, 7}) {
      const std::vector<uint32_t> banded = busyFrame(threads, width, height);
      // The comparison below walks the second vector as far as the first one reaches, so equal
      // sizes have to be certain.
      ASSERT_EQ(banded.size(), alone.size());
      const auto differs = std::mismatch(alone.begin(), alone.end(), banded.begin());
      EXPECT_TRUE(differs.first == alone.end())
          << threads << " threads differ first at pixel " << (differs.first - alone.begin());
    }
  }
  Canvas::setDrawingThreads(before);
}

// A forked child (the simulator's workers are) has none of its parent's drawing threads, only
// copies of their state; it still draws, and draws the same pixels.
TEST(CanvasFrames, AForkedChildDrawsOnThreadsOfItsOwn) {
  const int before = Canvas::drawingThreads();
  // Drawn before the fork, so the child inherits the state of threads that do not exist in it, and
  // also used as the expected picture.
  const std::vector<uint32_t> parent = busyFrame(4, 640, 480);  // the parent's threads run
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);  // a child that hangs dies of SIGALRM
    // Leaves at once without returning into the test runner, which would otherwise go on running
    // in the child as well. Exit code 0 means equal pixels, 1 different ones.
    _exit(busyFrame(4, 640, 480) == parent ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child killed by a signal, the alarm included, did not exit normally, so this fails and the
  // exit code below means nothing.
  EXPECT_TRUE(WIFEXITED(status)) << "the child hung or crashed: status " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child drew other pixels";
  Canvas::setDrawingThreads(before);
}

// A quad is drawn at the end of the frame: its texture is kept until then even when everybody
// else has let go of it.
TEST(CanvasFrames, ATextureLetGoOfBeforeTheFrameEndsIsStillDrawn) {
  Canvas canvas(4, 4);
  canvas.clear(kBackgroundColor);
  // On the heap because the texture is reference counted: release below gives up the creator's
  // reference, and after that the one the canvas holds has to keep the texture alive.
  auto* texture = new Texture("gone", makeImage(1, 1, {argb(255, 9, 8, 7)}));
  canvas.drawTexture(*texture, whole(*texture), translate(1, 2), kWhite, 255);
  texture->release();
  // Reading a pixel completes the recorded drawing. The quad at (1, 2) covers y from 2 to 3, which
  // on a canvas of height 4 is row 1 from the top.
  EXPECT_EQ(canvas.pixelAt(1, 1), argb(255, 9, 8, 7));
  EXPECT_EQ(canvas.pixelAt(0, 0), kBackground);
}

TEST(CanvasClear, FillsOpaqueColourAndResetsTheQuadCount) {
  Canvas canvas(3, 2);
  Texture texture("t", distinctOpaque(1, 1));
  canvas.drawTexture(texture, whole(texture), translate(0, 0), kWhite, 255);
  ASSERT_EQ(canvas.quadsDrawn(), 1);
  // The quad above may still be waiting to be drawn at this point; it must not show up over the
  // new colour.
  canvas.clear({1, 2, 3});
  EXPECT_EQ(canvas.quadsDrawn(), 0);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(canvas.pixels()[i], 0xFF010203u);
  }
}

TEST(CanvasClear, EmptyOrNegativeSizeCanvasIgnoresDrawing) {
  Texture texture("t", distinctOpaque(2, 2));
  // The canvas has no pixels to read at these sizes, so the test asks that clearing and drawing
  // pass without harm and that no quad is counted.
  for (auto [w, h] : {std::pair{0, 5}, std::pair{5, 0}, std::pair{-3, -3}}) {
    Canvas canvas(w, h);
    canvas.clear({0, 0, 0});
    canvas.drawTexture(texture, whole(texture), translate(0, 0), kWhite, 255);
    EXPECT_EQ(canvas.quadsDrawn(), 0);
  }
}

}  // namespace
