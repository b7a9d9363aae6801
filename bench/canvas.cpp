// Software renderer throughput on a 640 × 1136 portrait frame.

#include "engine/Canvas.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "engine/Texture.h"

namespace {

using engine::Affine;
using engine::Canvas;
using engine::Color3B;
using engine::Image;
using engine::Rect;
using engine::Texture;

// The shared canvas and the backdrop both have this size, so under the identity transform one
// backdrop texel falls on one canvas pixel. The pixel counts reported for the full-screen
// benchmarks rest on it too.
constexpr int kWidth = 640;
constexpr int kHeight = 1136;

Image backdropImage() {
  Image image;
  image.width = kWidth;
  image.height = kHeight;
  image.pixels.resize(static_cast<size_t>(kWidth) * kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // The top byte is 255, so every pixel is opaque. Both ramps stay inside their bytes: x = 639
      // gives 639 * 255 / 640 = 254. The XOR term makes neighbouring pixels differ, so no area is
      // flat.
      image.pixels[static_cast<size_t>(y) * kWidth + x] =
          0xFF000000u | ((x * 255 / kWidth) << 16) | ((y * 255 / kHeight) << 8) | ((x ^ y) & 0xFF);
    }
  }
  return image;
}

// A light grey disc with a soft edge on a clear margin, premultiplied: like the piece art.
Image pieceImage(int size) {
  Image image;
  image.width = size;
  image.height = size;
  image.pixels.resize(static_cast<size_t>(size) * size);
  // Distances run from pixel centres, hence the 0.5 added below. For size 107 the centre is 53.5,
  // which is exactly the middle of pixel 53.
  const double centre = size / 2.0;
  const double radius = size * 0.45;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double distance = std::hypot(x + 0.5 - centre, y + 0.5 - centre);
      // The edge is a ramp one pixel wide: coverage is 1 up to radius - 0.5, one half at the
      // radius and 0 from radius + 0.5.
      const double coverage = std::clamp(radius - distance + 0.5, 0.0, 1.0);
      const auto alpha = static_cast<uint32_t>(std::lround(coverage * 255));
      // Premultiplies grey 220 by alpha; adding 127 rounds the division. Alpha 255 gives 220 and
      // alpha 128 gives 110, and the result never exceeds alpha, as premultiplied pixels require.
      const uint32_t grey = (alpha * 220 + 127) / 255;
      image.pixels[static_cast<size_t>(y) * size + x] =
          (alpha << 24) | (grey << 16) | (grey << 8) | grey;
    }
  }
  return image;
}

// A character map of 32 × 56 cells, 16 per row.
Image atlasImage() {
  Image image;
  image.width = 32 * 16;
  image.height = 56 * 6;
  image.pixels.resize(static_cast<size_t>(image.width) * image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      // Ink fills columns 7 to 25 of a cell, in bands of 8 rows with clear bands of 8 between
      // them, so a glyph has both solid and empty runs.
      const bool ink = ((x % 32) > 6 && (x % 32) < 26 && ((y % 56) / 8) % 2 == 0);
      image.pixels[static_cast<size_t>(y) * image.width + x] = ink ? 0xFFFFFFFFu : 0u;
    }
  }
  return image;
}

// Turns clockwise as seen with y pointing up. For 90 degrees, scale 1, anchor (55, 55) and target
// (53, 245), the offsets come to about (-2, 300), and the anchor lands at 55 - 2 = 53 and -55 +
// 300 = 245.
Affine placed(float x, float y, float degreesClockwise, float scale, float anchorX, float anchorY) {
  const float radians = degreesClockwise * std::numbers::pi_v<float> / 180.0f;
  const float cosine = std::cos(radians) * scale;
  const float sine = std::sin(radians) * scale;
  // Rotate and scale about the anchor, which sits at (x, y).
  return {cosine,
          -sine,
          sine,
          cosine,
          x - (cosine * anchorX + sine * anchorY),
          y - (-sine * anchorX + cosine * anchorY)};
}

// The two piece sizes differ in parity on purpose: centred on a whole position, 110 starts on a
// whole pixel (53 - 55 = -2) and 107 on a half (53 - 53.5 = -0.5).
struct Scene {
  Texture backdrop{"backdrop", backdropImage()};
  Texture piece{"piece", pieceImage(107)};
  Texture bigPiece{"piece110", pieceImage(110)};
  Texture atlas{"font", atlasImage()};
  Canvas canvas{kWidth, kHeight};
};

// Built on the first call, which each benchmark makes before its timed loop, so making the images
// is not measured. Canvas contents carry over from one benchmark to the next unless it clears
// them.
Scene& scene() {
  static Scene shared;
  return shared;
}

Rect whole(const Texture& texture) {
  return Rect(0, 0, static_cast<float>(texture.getWidth()),
              static_cast<float>(texture.getHeight()));
}

void FullScreenOpaqueBlit(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    s.canvas.drawTexture(s.backdrop, whole(s.backdrop), Affine::identity(), Color3B::white(), 255);
    benchmark::DoNotOptimize(s.canvas.pixels());
  }
  // Items are pixels, 727,040 per pass. The iteration count comes first so that the whole product
  // is computed in its 64-bit type.
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(FullScreenOpaqueBlit);

void FullScreenScaledBackdrop(benchmark::State& state) {
  // The backdrop drawn at a non-native screen factor (filtered, opaque).
  Scene& s = scene();
  // The enlarged backdrop spans -16 to 656 across and -28 to 1164.8 down. It covers the whole
  // canvas, so the visible pixels are still kWidth * kHeight.
  const Affine toScreen{1.05f, 0, 0, 1.05f, -16, -28};
  for (auto _ : state) {
    s.canvas.drawTexture(s.backdrop, whole(s.backdrop), toScreen, Color3B::white(), 255);
    benchmark::DoNotOptimize(s.canvas.pixels());
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(FullScreenScaledBackdrop);

void AlphaSpritesAtScaleOne(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    for (int i = 0; i < 300; ++i) {
      // The remainders keep x within 0 to 532 and y within 0 to 1028, so a 107-pixel sprite ends
      // inside the frame and none is clipped. Positions are whole pixels.
      const float x = static_cast<float>((i * 37) % (kWidth - 107));
      const float y = static_cast<float>((i * 53) % (kHeight - 107));
      s.canvas.drawTexture(s.piece, whole(s.piece), {1, 0, 0, 1, x, y}, Color3B::white(), 255);
    }
    benchmark::DoNotOptimize(s.canvas.pixels());
  }
  // Counts the full square of each sprite, clear corners included.
  state.SetItemsProcessed(state.iterations() * 300 * 107 * 107);
}
BENCHMARK(AlphaSpritesAtScaleOne);

void TintedSpritesAtScaleOne(benchmark::State& state) {
  Scene& s = scene();
  for (auto _ : state) {
    for (int i = 0; i < 300; ++i) {
      const float x = static_cast<float>((i * 37) % (kWidth - 107));
      const float y = static_cast<float>((i * 53) % (kHeight - 107));
      // Same positions as in AlphaSpritesAtScaleOne, so the difference between the two results is
      // the cost of the tint and the opacity.
      s.canvas.drawTexture(s.piece, whole(s.piece), {1, 0, 0, 1, x, y}, {255, 120, 40}, 230);
    }
    benchmark::DoNotOptimize(s.canvas.pixels());
  }
  state.SetItemsProcessed(state.iterations() * 300 * 107 * 107);
}
BENCHMARK(TintedSpritesAtScaleOne);

void RotatedScaledSprites(benchmark::State& state) {
  Scene& s = scene();
  // Worked out before the timed loop, to keep the sines and cosines out of the measurement.
  std::vector<Affine> transforms;
  double pixels = 0;
  for (int i = 0; i < 300; ++i) {
    // Eleven steps from 0.8 to 1.3; i = 5 gives 1.05.
    const float scale = 0.8f + 0.5f * static_cast<float>(i % 11) / 10.0f;
    transforms.push_back(placed(60.5f + static_cast<float>((i * 37) % 520) + 0.3f,
                                60.5f + static_cast<float>((i * 53) % 1016) + 0.7f,
                                static_cast<float>(i * 7 % 360) + 3.0f, scale, 53.5f, 53.5f));
    // Area grows with the square of the scale, so the sprites differ in weight: about 7,327 pixels
    // at 0.8 and 19,349 at 1.3.
    pixels += 107.0 * 107.0 * scale * scale;
  }
  for (auto _ : state) {
    for (const Affine& toScreen : transforms) {
      s.canvas.drawTexture(s.piece, whole(s.piece), toScreen, {230, 200, 255}, 255);
    }
    benchmark::DoNotOptimize(s.canvas.pixels());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
}
BENCHMARK(RotatedScaledSprites);

// One play frame: backdrop, the 6 × 8 board of tinted pieces (two of them turning), and a HUD
// of about twenty glyphs. `halfPixel` puts the pieces between pixels, as an odd-sized image
// centred on a whole-pixel position does.
void gameFrame(benchmark::State& state, bool halfPixel) {
  Scene& s = scene();
  const Texture& piece = halfPixel ? s.piece : s.bigPiece;
  const float half = static_cast<float>(piece.getWidth()) / 2.0f;
  const Color3B colours[] = {{255, 90, 90}, {90, 200, 255}, {120, 255, 120}, {255, 230, 80}};
  for (auto _ : state) {
    s.canvas.clear({0, 0, 0});
    s.canvas.drawTexture(s.backdrop, whole(s.backdrop), Affine::identity(), Color3B::white(), 255);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 6; ++column) {
        const int index = row * 6 + column;
        // Cells 13 (row 2, column 1) and 30 (row 5, column 0) are the turning ones. The others
        // rest at quarter turns: index 6 gives 180 degrees.
        const float angle = index == 13 ? 37.0f : index == 30 ? 71.0f : 90.0f * (index % 4);
        s.canvas.drawTexture(
            piece, whole(piece),
            placed(53.0f + 107.0f * column, 245.0f + 107.0f * row, angle, 1.0f, half, half),
            colours[index % 4], 255);
      }
    }
    // Glyph 17 takes the cell at (32, 56), the second of the second row. Cells are 32 wide but 30
    // apart; they overlap only in their clear margins.
    for (int glyph = 0; glyph < 20; ++glyph) {
      const Rect cell(static_cast<float>(32 * (glyph % 16)), static_cast<float>(56 * (glyph / 16)),
                      32, 56);
      s.canvas.drawTexture(s.atlas, cell, {1, 0, 0, 1, 20.0f + 30.0f * glyph, 1060},
                           {255, 255, 255}, 255);
    }
    benchmark::DoNotOptimize(s.canvas.pixels());
  }
}

// The same frame in the window a 1080-line desktop display gets (581 × 1032): every quad is
// scaled by the screen factor and filtered.
void GameFrameInDesktopWindow(benchmark::State& state) {
  Scene& s = scene();
  // The shared canvas has another size, so this one is made here, before timing starts.
  Canvas canvas(581, 1032);
  // About 0.908, which brings the 1136 rows to roughly 1031.3, just inside the window's 1032.
  const float factor = 581.0f / kWidth;
  const Affine screen{factor, 0, 0, factor, 0, 0};
  const float half = static_cast<float>(s.bigPiece.getWidth()) / 2.0f;
  // Colours, angles and positions repeat those of gameFrame with the 110-pixel piece, so this
  // result compares directly with GameFrame.
  const Color3B colours[] = {{255, 90, 90}, {90, 200, 255}, {120, 255, 120}, {255, 230, 80}};
  for (auto _ : state) {
    canvas.clear({0, 0, 0});
    canvas.drawTexture(s.backdrop, whole(s.backdrop), screen, Color3B::white(), 255);
    for (int row = 0; row < 8; ++row) {
      for (int column = 0; column < 6; ++column) {
        const int index = row * 6 + column;
        const float angle = index == 13 ? 37.0f : index == 30 ? 71.0f : 90.0f * (index % 4);
        canvas.drawTexture(s.bigPiece, whole(s.bigPiece),
                           screen * placed(53.0f + 107.0f * column, 245.0f + 107.0f * row, angle,
                                           1.0f, half, half),
                           colours[index % 4], 255);
      }
    }
    for (int glyph = 0; glyph < 20; ++glyph) {
      const Rect cell(static_cast<float>(32 * (glyph % 16)), static_cast<float>(56 * (glyph / 16)),
                      32, 56);
      canvas.drawTexture(s.atlas, cell, screen * Affine{1, 0, 0, 1, 20.0f + 30.0f * glyph, 1060},
                         Color3B::white(), 255);
    }
    benchmark::DoNotOptimize(canvas.pixels());
  }
}
BENCHMARK(GameFrameInDesktopWindow)->Unit(benchmark::kMicrosecond);

// BENCHMARK registers a function that takes only the state, so each wrapper fixes the flag.
void GameFrame(benchmark::State& state) { gameFrame(state, false); }
BENCHMARK(GameFrame)->Unit(benchmark::kMicrosecond);

void GameFrameHalfPixelPieces(benchmark::State& state) { gameFrame(state, true); }
BENCHMARK(GameFrameHalfPixelPieces)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
