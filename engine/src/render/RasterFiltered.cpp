// Bilinear drawing of quads under any affine mapping.
//
// Each row of the quad is cut into its edges, where the four texels around a sampling position
// may reach past the region and are clamped to it (so an atlas cell never shows its
// neighbours), and its interior, where no clamping is needed and the texels are read directly.
// The interior has cheaper forms for the common mappings: a shift by a fraction of a pixel
// (every pixel has the same weights), a scale without rotation (the texel row is the same
// across the pixel row) and the general one.

#include <algorithm>
#include <cmath>

#include "Raster.h"

namespace engine::raster {

namespace {

constexpr double kFixedOne = 65536.0;  // sampling positions are 16.16 fixed point in texels
constexpr long long kHalfTexel = 32768;

// Edges are decided on a grid finer than any visible difference, so an edge that two quads
// share (neighbouring glyphs, tiles) gives each pixel centre on it to exactly one of them even
// though each quad computes the edge through its own transform.
inline double snapToGrid(double value) {
  constexpr double kGrid = 4096.0;
  return std::nearbyint(value * kGrid) / kGrid;
}

// Narrows [lo, hi) to the x with base + slope × x in [begin, end): the pixels a quad covers.
bool narrowCoverage(double base, double slope, double begin, double end, double& lo, double& hi) {
  if (slope == 0) {
    base = snapToGrid(base);
    return base >= begin && base < end && lo < hi;
  }
  if (slope > 0) {
    lo = std::max(lo, (begin - base) / slope);
    hi = std::min(hi, (end - base) / slope);
  } else {
    lo = std::max(lo, (end - base) / slope);
    hi = std::min(hi, (begin - base) / slope);
  }
  return lo < hi;
}

// Narrows [lo, hi] to the x with base + slope × x in [begin, end].
bool narrowInside(double base, double slope, double begin, double end, double& lo, double& hi) {
  if (!(begin <= end)) {
    return false;
  }
  if (slope == 0) {
    return base >= begin && base <= end && lo <= hi;
  }
  if (slope > 0) {
    lo = std::max(lo, (begin - base) / slope);
    hi = std::min(hi, (end - base) / slope);
  } else {
    lo = std::max(lo, (end - base) / slope);
    hi = std::min(hi, (begin - base) / slope);
  }
  return lo <= hi;
}

// The four texels around a sampling position and the position's fractions between them.
struct Taps {
  uint32_t a, b, c, d, fx, fy;
  uint32_t any() const { return a | b | c | d; }
};

inline U32x4 filter(const Taps& p0, const Taps& p1, const Taps& p2, const Taps& p3) {
  return pixels::bilinear(
      U32x4{p0.a, p1.a, p2.a, p3.a}, U32x4{p0.b, p1.b, p2.b, p3.b}, U32x4{p0.c, p1.c, p2.c, p3.c},
      U32x4{p0.d, p1.d, p2.d, p3.d},
      pixels::Weights(U32x4{p0.fx, p1.fx, p2.fx, p3.fx}, U32x4{p0.fy, p1.fy, p2.fy, p3.fy}));
}

template <Mode kMode>
class FilteredQuad {
 public:
  FilteredQuad(const Target& target, const Source& source, const Region& region,
               const Mapping& mapping, const Modulation& modulation)
      : target_(target),
        source_(source),
        region_(region),
        m_(mapping),
        modulation_(modulation),
        sLow_(region.minX * 65536LL + kHalfTexel),
        sHigh_(region.maxX * 65536LL + kHalfTexel),
        tLow_(region.minY * 65536LL + kHalfTexel),
        tHigh_(region.maxY * 65536LL + kHalfTexel),
        ds_(std::llround(mapping.m00 * kFixedOne)),
        dt_(std::llround(mapping.m10 * kFixedOne)) {}

  void draw() {
    for (int y = target_.rowBegin; y < target_.rowEnd; ++y) {
      drawRow(y);
    }
  }

 private:
  void drawRow(int y) {
    // Texel coordinates at the centre of pixel x of this row: base + m00 × x (s), + m10 × x (t).
    const double centreY = y + 0.5;
    const double sBase = m_.m00 * 0.5 + m_.m01 * centreY + m_.m02;
    const double tBase = m_.m10 * 0.5 + m_.m11 * centreY + m_.m12;
    double lo = 0;
    double hi = target_.width;
    if (!narrowCoverage(sBase, m_.m00, region_.s0, region_.s1, lo, hi) ||
        !narrowCoverage(tBase, m_.m10, region_.t0, region_.t1, lo, hi)) {
      return;
    }
    const int begin = static_cast<int>(std::ceil(snapToGrid(lo)));
    const int end = static_cast<int>(std::ceil(snapToGrid(hi)));
    if (begin >= end) {
      return;
    }
    uint32_t* row = target_.pixels + static_cast<size_t>(y) * target_.width;

    // The interior: every sampling position at least a drift margin inside the centres of the
    // region's edge texels, so all four texels around it belong to the region.
    const double margin = (end - begin + 8) / kFixedOne;
    double insideLo = begin;
    double insideHi = end - 1;
    int insideBegin = begin;
    int insideEnd = begin;
    if (narrowInside(sBase, m_.m00, region_.minX + 0.5 + margin, region_.maxX + 0.5 - margin,
                     insideLo, insideHi) &&
        narrowInside(tBase, m_.m10, region_.minY + 0.5 + margin, region_.maxY + 0.5 - margin,
                     insideLo, insideHi)) {
      insideBegin = std::max(begin, static_cast<int>(std::ceil(insideLo)));
      insideEnd = std::min(end, static_cast<int>(std::floor(insideHi)) + 1);
      insideEnd = insideBegin + std::max(0, insideEnd - insideBegin) / 4 * 4;
    }
    if (insideBegin >= insideEnd) {
      drawClamped(row, begin, end, sBase, tBase);
      return;
    }
    drawClamped(row, begin, insideBegin, sBase, tBase);
    if (m_.m10 == 0 && m_.m00 == 1) {
      drawShifted(row, insideBegin, insideEnd, sBase, tBase);
    } else if (m_.m10 == 0) {
      drawRowOfOneTexelRow(row, insideBegin, insideEnd, sBase, tBase);
    } else {
      drawInterior(row, insideBegin, insideEnd, sBase, tBase);
    }
    drawClamped(row, insideEnd, end, sBase, tBase);
  }

  long long fixedAt(double base, double slope, int x) const {
    return std::llround((base + slope * x) * kFixedOne);
  }

  Taps clampedTaps(long long s, long long t) const {
    const long long sc = std::clamp(s, sLow_, sHigh_) - kHalfTexel;
    const long long tc = std::clamp(t, tLow_, tHigh_) - kHalfTexel;
    const int ix = static_cast<int>(sc >> 16);
    const int iy = static_cast<int>(tc >> 16);
    const uint32_t* row0 = source_.texels + static_cast<size_t>(iy) * source_.width + ix;
    const uint32_t* row1 = iy < region_.maxY ? row0 + source_.width : row0;
    const int right = ix < region_.maxX ? 1 : 0;
    return Taps{row0[0],
                row0[right],
                row1[0],
                row1[right],
                static_cast<uint32_t>(sc >> 8) & 0xFFu,
                static_cast<uint32_t>(tc >> 8) & 0xFFu};
  }

  // Any pixels; positions past the end are clamped like the rest, and not written.
  void drawClamped(uint32_t* row, int begin, int end, double sBase, double tBase) {
    long long s = fixedAt(sBase, m_.m00, begin);
    long long t = fixedAt(tBase, m_.m10, begin);
    for (int x = begin; x < end; x += 4, s += 4 * ds_, t += 4 * dt_) {
      const Taps p0 = clampedTaps(s, t), p1 = clampedTaps(s + ds_, t + dt_);
      const Taps p2 = clampedTaps(s + 2 * ds_, t + 2 * dt_);
      const Taps p3 = clampedTaps(s + 3 * ds_, t + 3 * dt_);
      if (kMode != Mode::Copy && (p0.any() | p1.any() | p2.any() | p3.any()) == 0) {
        continue;
      }
      shadeInto<kMode>(row + x, filter(p0, p1, p2, p3), std::min(4, end - x), modulation_);
    }
  }

  // Interior pixels, four at a time, under any mapping.
  void drawInterior(uint32_t* row, int begin, int end, double sBase, double tBase) {
    const size_t stride = static_cast<size_t>(source_.width);
    long long s = fixedAt(sBase, m_.m00, begin) - kHalfTexel;
    long long t = fixedAt(tBase, m_.m10, begin) - kHalfTexel;
    // Inside the region positions are small and positive: their fractions are worked on in
    // 32-bit lanes.
    const auto lanes = [](long long v, long long step) {
      return U32x4{static_cast<uint32_t>(v), static_cast<uint32_t>(v + step),
                   static_cast<uint32_t>(v + 2 * step), static_cast<uint32_t>(v + 3 * step)};
    };
    U32x4 sLanes = lanes(s, ds_);
    U32x4 tLanes = lanes(t, dt_);
    const U32x4 sStep = pixels::splat(static_cast<uint32_t>(4 * ds_));
    const U32x4 tStep = pixels::splat(static_cast<uint32_t>(4 * dt_));
    const auto at = [this, stride](long long s, long long t) {
      return source_.texels + static_cast<size_t>(t >> 16) * stride + static_cast<size_t>(s >> 16);
    };
    for (int x = begin; x < end; x += 4, s += 4 * ds_, t += 4 * dt_) {
      const uint32_t* p0 = at(s, t);
      const uint32_t* p1 = at(s + ds_, t + dt_);
      const uint32_t* p2 = at(s + 2 * ds_, t + 2 * dt_);
      const uint32_t* p3 = at(s + 3 * ds_, t + 3 * dt_);
      U32x4 a, b, c, d;
      pixels::loadNeighbours(p0, p1, p2, p3, a, b);
      pixels::loadNeighbours(p0 + stride, p1 + stride, p2 + stride, p3 + stride, c, d);
      const U32x4 fx = (sLanes >> 8) & 0xFFu;
      const U32x4 fy = (tLanes >> 8) & 0xFFu;
      sLanes += sStep;
      tLanes += tStep;
      if (kMode != Mode::Copy && allClear(a | b | c | d)) {
        continue;
      }
      shadeInto<kMode>(row + x, pixels::bilinear(a, b, c, d, pixels::Weights(fx, fy)), 4,
                       modulation_);
    }
  }

  // Interior pixels of a mapping without rotation: the whole pixel row samples one pair of
  // texel rows with one vertical weight.
  void drawRowOfOneTexelRow(uint32_t* row, int begin, int end, double sBase, double tBase) {
    const long long t = fixedAt(tBase, 0, begin) - kHalfTexel;
    const uint32_t* top = source_.texels + static_cast<size_t>(t >> 16) * source_.width;
    const uint32_t* bottom = top + source_.width;
    const U32x4 fy = pixels::splat(static_cast<uint32_t>(t >> 8) & 0xFFu);
    long long s = fixedAt(sBase, m_.m00, begin) - kHalfTexel;
    U32x4 sLanes{static_cast<uint32_t>(s), static_cast<uint32_t>(s + ds_),
                 static_cast<uint32_t>(s + 2 * ds_), static_cast<uint32_t>(s + 3 * ds_)};
    const U32x4 sStep = pixels::splat(static_cast<uint32_t>(4 * ds_));
    for (int x = begin; x < end; x += 4, s += 4 * ds_) {
      const long long i0 = s >> 16, i1 = (s + ds_) >> 16, i2 = (s + 2 * ds_) >> 16,
                      i3 = (s + 3 * ds_) >> 16;
      U32x4 a, b, c, d;
      pixels::loadNeighbours(top + i0, top + i1, top + i2, top + i3, a, b);
      pixels::loadNeighbours(bottom + i0, bottom + i1, bottom + i2, bottom + i3, c, d);
      const U32x4 fx = (sLanes >> 8) & 0xFFu;
      sLanes += sStep;
      if (kMode != Mode::Copy && allClear(a | b | c | d)) {
        continue;
      }
      shadeInto<kMode>(row + x, pixels::bilinear(a, b, c, d, pixels::Weights(fx, fy)), 4,
                       modulation_);
    }
  }

  // Interior pixels of a mapping that only shifts by a fraction of a pixel: the same weights
  // for every pixel and texels read in runs.
  void drawShifted(uint32_t* row, int begin, int end, double sBase, double tBase) {
    const long long s = fixedAt(sBase, 1, begin) - kHalfTexel;
    const long long t = fixedAt(tBase, 0, begin) - kHalfTexel;
    const int stride = source_.width;
    const uint32_t* top = source_.texels + static_cast<size_t>(t >> 16) * stride + (s >> 16);
    const pixels::Weights weights(pixels::splat(static_cast<uint32_t>(s >> 8) & 0xFFu),
                                  pixels::splat(static_cast<uint32_t>(t >> 8) & 0xFFu));
    for (int x = begin; x < end; x += 4, top += 4) {
      const U32x4 a = pixels::load(top);
      const U32x4 b = pixels::load(top + 1);
      const U32x4 c = pixels::load(top + stride);
      const U32x4 d = pixels::load(top + stride + 1);
      if (kMode != Mode::Copy && allClear(a | b | c | d)) {
        continue;
      }
      shadeInto<kMode>(row + x, pixels::bilinear(a, b, c, d, weights), 4, modulation_);
    }
  }

  const Target& target_;
  const Source& source_;
  const Region& region_;
  const Mapping& m_;
  const Modulation& modulation_;
  const long long sLow_, sHigh_, tLow_, tHigh_;  // centres of the region's edge texels
  const long long ds_, dt_;                      // position step from one pixel to the next
};

}  // namespace

void drawFiltered(Mode mode, const Target& target, const Source& source, const Region& region,
                  const Mapping& mapping, const Modulation& modulation) {
  switch (mode) {
    case Mode::Copy:
      FilteredQuad<Mode::Copy>(target, source, region, mapping, modulation).draw();
      break;
    case Mode::Blend:
      FilteredQuad<Mode::Blend>(target, source, region, mapping, modulation).draw();
      break;
    case Mode::Modulate:
      FilteredQuad<Mode::Modulate>(target, source, region, mapping, modulation).draw();
      break;
  }
}

}  // namespace engine::raster
