// Exact drawing for pixel-aligned mappings: every pixel centre lands on a texel centre, so
// texels are copied or blended as they are, with no filtering.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Raster.h"

namespace engine::raster {

namespace {

// A rotation by a multiple of 90° with scale ±1 and whole-pixel offsets maps every pixel centre
// onto a texel centre: the texels are copied, not filtered.
struct Alignment {
  int p00, p01, p10, p11;
  long long offsetX, offsetY;  // texel of pixel (0, 0)
};

bool nearInteger(double value, double tolerance, long long& rounded) {
  const double nearest = std::nearbyint(value);
  if (std::abs(value - nearest) > tolerance || std::abs(nearest) > 1e9) {
    return false;
  }
  rounded = static_cast<long long>(nearest);
  return true;
}

bool findAlignment(const Mapping& m, Alignment& out) {
  constexpr double kEntryTolerance = 1e-6;
  constexpr double kOffsetTolerance = 1e-3;
  long long e00, e01, e10, e11;
  if (!nearInteger(m.m00, kEntryTolerance, e00) || !nearInteger(m.m01, kEntryTolerance, e01) ||
      !nearInteger(m.m10, kEntryTolerance, e10) || !nearInteger(m.m11, kEntryTolerance, e11)) {
    return false;
  }
  const bool straight = std::abs(e00) == 1 && std::abs(e11) == 1 && e01 == 0 && e10 == 0;
  const bool turned = std::abs(e01) == 1 && std::abs(e10) == 1 && e00 == 0 && e11 == 0;
  if (!straight && !turned) {
    return false;
  }
  // The texel under the centre of pixel (0, 0) must itself be hit at its centre.
  long long ox, oy;
  if (!nearInteger(0.5 * static_cast<double>(e00 + e01) + m.m02 - 0.5, kOffsetTolerance, ox) ||
      !nearInteger(0.5 * static_cast<double>(e10 + e11) + m.m12 - 0.5, kOffsetTolerance, oy)) {
    return false;
  }
  out = {static_cast<int>(e00),
         static_cast<int>(e01),
         static_cast<int>(e10),
         static_cast<int>(e11),
         ox,
         oy};
  return true;
}

// Pixels x (or y) with coefficient × x + offset in [begin, end), as a half-open range.
void solveRange(int coefficient, long long offset, long long begin, long long end, long long& from,
                long long& to) {
  if (coefficient > 0) {
    from = begin - offset;
    to = end - offset;
  } else {
    from = offset - end + 1;
    to = offset - begin + 1;
  }
}

// Shades `count` pixels from texels `stepX` apart.
template <Mode kMode>
void shadeRun(uint32_t* dst, const uint32_t* texel, int count, long long stepX,
              const Modulation& modulation) {
  int i = 0;
  if (stepX == 1) {
    for (; i + 4 <= count; i += 4) {
      shadeInto<kMode>(dst + i, pixels::load(texel + i), 4, modulation);
    }
  } else {
    for (; i + 4 <= count; i += 4) {
      const uint32_t* p = texel + i * stepX;
      shadeInto<kMode>(dst + i, U32x4{p[0], p[stepX], p[2 * stepX], p[3 * stepX]}, 4, modulation);
    }
  }
  if (i < count) {
    // The last few: lanes past the end repeat the last texel and are not written.
    const int n = count - i;
    const uint32_t* p = texel + i * stepX;
    const U32x4 texels{p[0], p[std::min(1, n - 1) * stepX], p[std::min(2, n - 1) * stepX],
                       p[(n - 1) * stepX]};
    shadeInto<kMode>(dst + i, texels, n, modulation);
  }
}

template <Mode kMode>
void drawAlignedRows(const Target& target, const Source& source, const Alignment& al, long long x0,
                     long long x1, long long y0, long long y1, const Modulation& modulation) {
  const long long stepX = al.p00 + static_cast<long long>(al.p10) * source.width;
  const long long stepY = al.p01 + static_cast<long long>(al.p11) * source.width;
  const int count = static_cast<int>(x1 - x0);
  long long rowStart = (al.offsetX + al.p00 * x0 + al.p01 * y0) +
                       (al.offsetY + al.p10 * x0 + al.p11 * y0) * source.width;
  for (long long y = y0; y < y1; ++y, rowStart += stepY) {
    uint32_t* dst = target.pixels + y * target.width + x0;
    const uint32_t* texel = source.texels + rowStart;
    if (kMode == Mode::Copy && stepX == 1) {
      std::memcpy(dst, texel, static_cast<size_t>(count) * sizeof(uint32_t));
      continue;
    }
    if (stepX != 1 || source.rows == nullptr) {
      shadeRun<kMode>(dst, texel, count, stepX, modulation);
      continue;
    }
    // Pixel i shows texel column + i of its row: clear texels change nothing, and opaque ones
    // drawn unmodulated are copied.
    const long long row = rowStart / source.width;
    const long long column = rowStart - row * source.width;
    const TexelSpan span = source.rows[row];
    const auto pixelOf = [&](int texelX, int low) {
      return static_cast<int>(std::clamp<long long>(texelX - column, low, count));
    };
    const int begin = pixelOf(span.first, 0);
    const int end = pixelOf(span.end, begin);
    if (kMode != Mode::Blend) {
      shadeRun<kMode>(dst + begin, texel + begin, end - begin, 1, modulation);
      continue;
    }
    const int opaqueBegin = std::min(pixelOf(span.opaqueFirst, begin), end);
    const int opaqueEnd = std::min(pixelOf(span.opaqueEnd, opaqueBegin), end);
    shadeRun<kMode>(dst + begin, texel + begin, opaqueBegin - begin, 1, modulation);
    std::memcpy(dst + opaqueBegin, texel + opaqueBegin,
                static_cast<size_t>(opaqueEnd - opaqueBegin) * sizeof(uint32_t));
    shadeRun<kMode>(dst + opaqueEnd, texel + opaqueEnd, end - opaqueEnd, 1, modulation);
  }
}

template <Mode kMode>
void drawAlignedQuad(const Target& target, const Source& source, const Region& region,
                     const Alignment& al, const Modulation& modulation) {
  // Texels whose centres lie inside the region.
  const long long i0 = static_cast<long long>(std::ceil(region.s0 - 0.5));
  const long long i1 = static_cast<long long>(std::ceil(region.s1 - 0.5));
  const long long j0 = static_cast<long long>(std::ceil(region.t0 - 0.5));
  const long long j1 = static_cast<long long>(std::ceil(region.t1 - 0.5));
  long long x0, x1, y0, y1;
  if (al.p00 != 0) {
    solveRange(al.p00, al.offsetX, i0, i1, x0, x1);
    solveRange(al.p11, al.offsetY, j0, j1, y0, y1);
  } else {
    solveRange(al.p10, al.offsetY, j0, j1, x0, x1);
    solveRange(al.p01, al.offsetX, i0, i1, y0, y1);
  }
  x0 = std::max<long long>(x0, 0);
  x1 = std::min<long long>(x1, target.width);
  y0 = std::max<long long>(y0, target.rowBegin);
  y1 = std::min<long long>(y1, target.rowEnd);
  if (x0 >= x1 || y0 >= y1) {
    return;
  }
  drawAlignedRows<kMode>(target, source, al, x0, x1, y0, y1, modulation);
}

}  // namespace

bool isAligned(const Mapping& mapping) {
  Alignment alignment;
  return findAlignment(mapping, alignment);
}

bool drawAligned(Mode mode, const Target& target, const Source& source, const Region& region,
                 const Mapping& mapping, const Modulation& modulation) {
  Alignment alignment;
  if (!findAlignment(mapping, alignment)) {
    return false;
  }
  switch (mode) {
    case Mode::Copy:
      drawAlignedQuad<Mode::Copy>(target, source, region, alignment, modulation);
      break;
    case Mode::Blend:
      drawAlignedQuad<Mode::Blend>(target, source, region, alignment, modulation);
      break;
    case Mode::Modulate:
      drawAlignedQuad<Mode::Modulate>(target, source, region, alignment, modulation);
      break;
    case Mode::Store:
      drawAlignedQuad<Mode::Store>(target, source, region, alignment, modulation);
      break;
  }
  return true;
}

}  // namespace engine::raster
