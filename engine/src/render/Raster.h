#pragma once

// Internals of the software renderer shared by its rasterisers.
//
// They work in "buffer space": x to the right, y down from the top row, pixel (x, y) covering
// [x, x + 1) × [y, y + 1) with its centre at (x + 0.5, y + 0.5). Texel space is the same for the
// texture image. A quad is drawn by mapping each covered pixel centre back into texel space
// through one affine map, so coverage and sampling agree, and neighbouring quads share edges
// without gaps or double hits (a pixel belongs to the quad its centre falls in).

#include <cstdint>
#include <cstring>
#include <vector>

#include "PixelMath.h"
#include "engine/Texture.h"

namespace engine::raster {

using pixels::Modulation;
using pixels::U32x4;

// How texels reach the destination. Copy: opaque texture, no tint, full opacity. Blend: no tint,
// full opacity. Modulate: anything else. Store: tinted texels written as they are, over
// nothing (a resampled image being made).
enum class Mode { Copy, Blend, Modulate, Store };

// Buffer space to texel space: s = m00 x + m01 y + m02, t = m10 x + m11 y + m12.
struct Mapping {
  double m00, m01, m02, m10, m11, m12;
};

// The part of the texture a quad shows: the source rectangle clipped to the image.
struct Region {
  double s0, s1, t0, t1;  // continuous bounds in texel space
  int minX, maxX;         // inclusive texel columns that sampling may read
  int minY, maxY;         // inclusive texel rows that sampling may read
};

struct Target {
  uint32_t* pixels;
  int width;
  int rowBegin;  // rows the quad may touch
  int rowEnd;
};

struct Source {
  const uint32_t* texels;
  int width;
  const TexelSpan* rows = nullptr;  // the span of each row that is not clear, when known
  bool grey = false;                // every texel's blue and red equal its green
  // The runs of equal texels of each row, when known: row y's are runs[runStarts[y]] up to
  // runs[runStarts[y + 1]].
  const TexelRun* runs = nullptr;
  const uint32_t* runStarts = nullptr;
};

// The texels of a texture, with what is known of them.
inline Source sourceOf(const Texture& texture) {
  const Image& image = texture.getImage();
  const std::vector<TexelSpan>& spans = texture.getRowSpans();
  const std::vector<uint32_t>& runStarts = texture.getTexelRunStarts();
  return {image.pixels.data(),
          image.width,
          spans.empty() ? nullptr : spans.data(),
          texture.isGrey(),
          texture.getTexelRuns().data(),
          runStarts.empty() ? nullptr : runStarts.data()};
}

template <Mode kMode>
inline U32x4 shade(U32x4 texels, U32x4 destination, const Modulation& modulation) {
  if constexpr (kMode == Mode::Copy) {
    return texels;
  } else if constexpr (kMode == Mode::Store) {
    return modulation.apply(texels);
  } else {
    if constexpr (kMode == Mode::Modulate) {
      texels = modulation.apply(texels);
    }
    return pixels::over(texels, destination);
  }
}

// Fully clear texels change nothing when blended; skipping them saves sprites' empty margins.
inline bool allClear(U32x4 texels) {
  typedef uint64_t U64x2 __attribute__((vector_size(16)));
  const U64x2 halves = reinterpret_cast<U64x2>(texels);
  return (halves[0] | halves[1]) == 0;
}

// All four texels fully opaque: an unmodulated blend is then a copy.
inline bool allOpaque(U32x4 texels) {
  typedef uint64_t U64x2 __attribute__((vector_size(16)));
  const U64x2 halves = reinterpret_cast<U64x2>(texels);
  const uint64_t both = halves[0] & halves[1];
  return ((both & (both >> 32)) & pixels::kOpaqueAlpha) == pixels::kOpaqueAlpha;
}

// Writes blend(the pixels there) over four pixels, or over the first `count` of them at the end
// of a span, leaving the rest as they are.
template <typename Blend>
inline void blendInto(uint32_t* destination, int count, const Blend& blend) {
  if (count == 4) {
    pixels::store(destination, blend(pixels::load(destination)));
    return;
  }
  uint32_t buffer[4] = {0, 0, 0, 0};
  std::memcpy(buffer, destination, sizeof(uint32_t) * count);
  pixels::store(buffer, blend(pixels::load(buffer)));
  std::memcpy(destination, buffer, sizeof(uint32_t) * count);
}

// Shades four pixels, or the first `count` of them at the end of a span.
template <Mode kMode>
inline void shadeInto(uint32_t* destination, U32x4 texels, int count,
                      const Modulation& modulation) {
  if (kMode != Mode::Copy && allClear(texels)) {
    return;
  }
  if (count == 4) {
    if (kMode == Mode::Blend && allOpaque(texels)) {
      pixels::store(destination, texels);
      return;
    }
    if (kMode == Mode::Modulate && modulation.keepsAlpha && allOpaque(texels)) {
      pixels::store(destination, modulation.apply(texels));
      return;
    }
  }
  blendInto(destination, count,
            [&](U32x4 under) { return shade<kMode>(texels, under, modulation); });
}

// The mapping is one drawAligned draws.
bool isAligned(const Mapping& mapping);

// Draws the quad texel for texel when the mapping is a quarter turn or mirror with scale 1 and
// whole-pixel offsets; returns false, drawing nothing, for any other mapping.
bool drawAligned(Mode mode, const Target& target, const Source& source, const Region& region,
                 const Mapping& mapping, const Modulation& modulation);

// Draws the quad with bilinear filtering.
void drawFiltered(Mode mode, const Target& target, const Source& source, const Region& region,
                  const Mapping& mapping, const Modulation& modulation);

// A quad that is scaled, mirrored or turned by quarter turns, and nothing else, covers a
// rectangle of whole pixels, and the sampling position of each of them follows from the one at
// the rectangle's first pixel in whole steps of 16.16 fixed point. Its pixels are then a function
// of everything here but the rectangle's place: the same quad anywhere on the screen shows the
// same pixels, and an image of them, made once, can be copied instead.
struct Grid {
  long long x0, x1, y0, y1;  // the covered pixels [x0, x1) × [y0, y1), unclipped
  long long s0, t0;          // sampling position at the centre of pixel (x0, y0), 16.16
  long long ds, dt;          // step from one pixel of a row to the next, 16.16
  double rowS, rowT;         // step from one row to the next, in 16.16 units

  long long width() const { return x1 - x0; }
  long long height() const { return y1 - y0; }
  // Sampling position at the first pixel of row y0 + j.
  long long rowStartS(long long j) const;
  long long rowStartT(long long j) const;
};

// The grid of a quad when its mapping has no rotation but quarter turns, within `bounds` (the
// rows its corners span); false for any other mapping, or a rectangle too large to describe.
bool findGrid(const Mapping& mapping, const Region& region, double boundsTop, double boundsBottom,
              Grid& out);

// Draws a gridded quad with bilinear filtering: the same pixels drawFiltered gives it but for
// the rounding of a position by 1/65536 of a texel.
void drawGridFiltered(Mode mode, const Target& target, const Source& source, const Region& region,
                      const Grid& grid, const Modulation& modulation);

// A rectangle [x0, x1) × [y0, y1) of a grid's pixels, counted from its first pixel.
struct GridPart {
  long long x0, x1, y0, y1;

  long long width() const { return x1 - x0; }
  long long height() const { return y1 - y0; }
  static GridPart whole(const Grid& grid) { return {0, grid.width(), 0, grid.height()}; }
};

// Writes the pixels drawGridFiltered would draw over a clear background, tinted, of rows
// [rowBegin, rowEnd) of the part (counted from its first row) into `out`: part.width() pixels
// a row, row by row from the part's first, which must start cleared.
void resampleGrid(const Source& source, const Region& region, const Grid& grid,
                  const Modulation& modulation, const GridPart& part, int rowBegin, int rowEnd,
                  uint32_t* out);

}  // namespace engine::raster
