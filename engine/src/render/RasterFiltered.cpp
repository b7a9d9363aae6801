// Bilinear drawing of quads under any affine mapping.
//
// Each row of the quad is cut into its edges, where the four texels around a sampling position
// may reach past the region and are clamped to it (so an atlas cell never shows its
// neighbours), and its interior, where no clamping is needed and the texels are read directly.
// The interior has cheaper forms for the common mappings: a shift by a fraction of a pixel
// (every pixel has the same weights), a scale without rotation (the texel row is the same
// across the pixel row) and the general one.

#include <algorithm>
#include <climits>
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

// Bilinear filtering of four pixels, the cheaper way for a grey image.
template <bool kGrey>
inline U32x4 filtered(U32x4 a, U32x4 b, U32x4 c, U32x4 d, const pixels::Weights& weights) {
  if constexpr (kGrey) {
    return pixels::bilinearGrey(a, b, c, d, weights);
  } else {
    return pixels::bilinear(a, b, c, d, weights);
  }
}

// Filters four pixels from their texels and shades them into `destination`, or the first
// `count`. Tinted grey art, most of what is filtered frame after frame, is tinted and blended
// straight from its filtered green and alpha.
template <Mode kMode, bool kGrey>
inline void shadeFiltered(uint32_t* destination, U32x4 a, U32x4 b, U32x4 c, U32x4 d,
                          const pixels::Weights& weights, int count, const Modulation& modulation) {
  if constexpr (kGrey && kMode == Mode::Store) {
    const pixels::U16x8 lanes = pixels::bilinearGreenAlpha(a, b, c, d, weights);
    if (count == 4) {
      pixels::store(destination, pixels::modulatedGrey(lanes, modulation));
    } else {
      blendInto(destination, count,
                [&](U32x4) { return pixels::modulatedGrey(lanes, modulation); });
    }
  } else if constexpr (kGrey && kMode == Mode::Modulate) {
    const pixels::U16x8 lanes = pixels::bilinearGreenAlpha(a, b, c, d, weights);
    // Opaque pixels at full opacity hide what is under them.
    if (count == 4 && modulation.keepsAlpha && pixels::allOpaqueLanes(lanes)) {
      pixels::store(destination, pixels::modulatedGrey(lanes, modulation) | pixels::kOpaqueAlpha);
      return;
    }
    blendInto(destination, count,
              [&](U32x4 under) { return pixels::modulatedGreyOver(lanes, under, modulation); });
  } else {
    shadeInto<kMode>(destination, filtered<kGrey>(a, b, c, d, weights), count, modulation);
  }
}

template <Mode kMode, bool kGrey>
inline void shadeTaps(uint32_t* destination, const Taps& p0, const Taps& p1, const Taps& p2,
                      const Taps& p3, int count, const Modulation& modulation) {
  shadeFiltered<kMode, kGrey>(
      destination, U32x4{p0.a, p1.a, p2.a, p3.a}, U32x4{p0.b, p1.b, p2.b, p3.b},
      U32x4{p0.c, p1.c, p2.c, p3.c}, U32x4{p0.d, p1.d, p2.d, p3.d},
      pixels::Weights(U32x4{p0.fx, p1.fx, p2.fx, p3.fx}, U32x4{p0.fy, p1.fy, p2.fy, p3.fy}), count,
      modulation);
}

// The k in [lo, hi) with start + k × step in [low, high): where the positions of a row stay
// inside a range.
void solveSteps(long long start, long long step, long long low, long long high, long long& lo,
                long long& hi) {
  const auto floorDiv = [](long long a, long long b) {
    const long long q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
  };
  const auto ceilDiv = [&](long long a, long long b) { return -floorDiv(-a, b); };
  if (step == 0) {
    if (start < low || start >= high) {
      hi = lo;
    }
    return;
  }
  if (step > 0) {
    lo = std::max(lo, ceilDiv(low - start, step));
    hi = std::min(hi, ceilDiv(high - start, step));
  } else {
    lo = std::max(lo, floorDiv(start - high, -step) + 1);
    hi = std::min(hi, floorDiv(start - low, -step) + 1);
  }
}

template <Mode kMode, bool kGrey>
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

  FilteredQuad(const Target& target, const Source& source, const Region& region, const Grid& grid,
               const Modulation& modulation)
      : target_(target),
        source_(source),
        region_(region),
        m_(kNoMapping),
        modulation_(modulation),
        sLow_(region.minX * 65536LL + kHalfTexel),
        sHigh_(region.maxX * 65536LL + kHalfTexel),
        tLow_(region.minY * 65536LL + kHalfTexel),
        tHigh_(region.maxY * 65536LL + kHalfTexel),
        ds_(grid.ds),
        dt_(grid.dt) {}

  void draw() {
    for (int y = target_.rowBegin; y < target_.rowEnd; ++y) {
      drawRow(y);
    }
  }

  void draw(const Grid& grid) {
    const long long first = std::max<long long>(grid.y0, target_.rowBegin);
    const long long last = std::min<long long>(grid.y1, target_.rowEnd);
    for (long long y = first; y < last; ++y) {
      drawGridRow(grid, y);
    }
  }

 private:
  static constexpr Mapping kNoMapping{0, 0, 0, 0, 0, 0};

  // A row of a gridded quad: its positions are whole steps from the row's first pixel.
  void drawGridRow(const Grid& grid, long long y) {
    long long begin = std::max<long long>(grid.x0, 0);
    long long end = std::min<long long>(grid.x1, target_.width);
    if (begin >= end) {
      return;
    }
    const long long sRow = grid.rowStartS(y - grid.y0) - grid.x0 * ds_;
    const long long tRow = grid.rowStartT(y - grid.y0) - grid.x0 * dt_;
    if (dt_ == 0 && source_.rows != nullptr && !skipClearMargins(sRow, tRow, begin, end)) {
      return;
    }
    uint32_t* row = target_.pixels + static_cast<size_t>(y) * target_.width;
    // The interior: both texels around each position, across and down, inside the region.
    long long insideBegin = begin;
    long long insideEnd = end;
    solveSteps(sRow, ds_, sLow_, sHigh_, insideBegin, insideEnd);
    solveSteps(tRow, dt_, tLow_, tHigh_, insideBegin, insideEnd);
    insideEnd = insideBegin + std::max<long long>(0, insideEnd - insideBegin) / 4 * 4;
    const auto at = [&](int x) { return Position{sRow + x * ds_, tRow + x * dt_}; };
    if (dt_ == 0 && ds_ > 0 && source_.runStarts != nullptr && insideBegin < insideEnd) {
      drawClamped(row, static_cast<int>(begin), static_cast<int>(insideBegin), sRow + begin * ds_,
                  tRow);
      drawInteriorWithRuns(row, static_cast<int>(insideBegin), static_cast<int>(insideEnd), sRow,
                           tRow);
      drawClamped(row, static_cast<int>(insideEnd), static_cast<int>(end), sRow + insideEnd * ds_,
                  tRow);
      return;
    }
    drawRowParts(row, static_cast<int>(begin), static_cast<int>(insideBegin),
                 static_cast<int>(insideEnd), static_cast<int>(end), at);
  }

  // The interior [begin, end) of an unturned, unmirrored row, whose pixels' positions are
  // sRow + x × ds_. Where both its texel rows are each one texel repeated, across and one to
  // the right of every position, all pixels get one colour: the weights across add up to the
  // same whatever the fraction, so the filtering is done once for the whole run.
  void drawInteriorWithRuns(uint32_t* row, int begin, int end, long long sRow, long long tRow) {
    const long long t = tRow - kHalfTexel;
    const int top = static_cast<int>(t >> 16);
    const TexelRun* a = source_.runs + source_.runStarts[top];
    const TexelRun* const aEnd = source_.runs + source_.runStarts[top + 1];
    const TexelRun* b = aEnd;  // the bottom row's runs follow the top row's
    const TexelRun* const bEnd = source_.runs + source_.runStarts[top + 2];
    const uint32_t* topTexels = source_.texels + static_cast<size_t>(top) * source_.width;
    const uint32_t* bottomTexels = topTexels + source_.width;
    const U32x4 fy = pixels::splat(static_cast<uint32_t>(t >> 8) & 0xFFu);
    // The texel columns the interior reads, and the fewest columns a run needs to give
    // kShortestTexelRun pixels (and whole fours around them).
    const long long s0 = sRow + begin * ds_ - kHalfTexel;
    const int leftmost = static_cast<int>(s0 >> 16);
    const int rightmost = static_cast<int>((s0 + (end - begin - 1) * ds_) >> 16) + 1;
    const long long fewest = ((kShortestTexelRun + 6) * ds_ >> 16) + 2;
    int x = begin;
    while (a != aEnd && b != bEnd) {
      const int first = std::max(a->first, b->first);
      const int last = std::min(a->end, b->end);  // one past
      if (a->end < b->end) {
        ++a;
      } else {
        ++b;
      }
      if (first > rightmost) {
        break;
      }
      if (last - first < fewest || last <= leftmost) {
        continue;
      }
      // Positions reading columns ix and ix + 1, both in [first, last); whole fours from the
      // interior's start on either side, so the rest stays whole fours.
      const long long low = first * 65536LL + kHalfTexel - sRow;
      const long long high = (last - 1) * 65536LL + kHalfTexel - sRow;
      long long lo = std::max<long long>(x, low <= 0 ? 0 : (low + ds_ - 1) / ds_);
      long long hi = std::min<long long>(end, high <= 0 ? 0 : (high + ds_ - 1) / ds_);
      lo = begin + (lo - begin + 3) / 4 * 4;
      hi = begin + (hi - begin) / 4 * 4;
      if (hi - lo < kShortestTexelRun) {
        continue;
      }
      drawInteriorOf(row, x, static_cast<int>(lo), sRow + x * ds_, tRow);
      drawSame(row, static_cast<int>(lo), static_cast<int>(hi), topTexels[first],
               bottomTexels[first], fy);
      x = static_cast<int>(hi);
    }
    drawInteriorOf(row, x, end, sRow + x * ds_, tRow);
  }

  // Pixels [begin, end) (whole fours) filtered from a top texel over a bottom one, the same
  // across.
  void drawSame(uint32_t* row, int begin, int end, uint32_t top, uint32_t bottom, U32x4 fy) {
    const U32x4 over = pixels::splat(top), under = pixels::splat(bottom);
    const U32x4 texels =
        filtered<kGrey>(over, over, under, under, pixels::Weights(pixels::splat(0), fy));
    if (kMode != Mode::Copy && allClear(texels)) {
      return;
    }
    const bool opaque = allOpaque(texels);
    if (kMode == Mode::Copy || kMode == Mode::Store || (kMode == Mode::Blend && opaque) ||
        (kMode == Mode::Modulate && modulation_.keepsAlpha && opaque)) {
      const U32x4 value =
          kMode == Mode::Copy || kMode == Mode::Blend ? texels : modulation_.apply(texels);
      for (int x = begin; x < end; x += 4) {
        pixels::store(row + x, value);
      }
      return;
    }
    const U32x4 source = kMode == Mode::Modulate ? modulation_.apply(texels) : texels;
    for (int x = begin; x < end; x += 4) {
      pixels::store(row + x, pixels::over(source, pixels::load(row + x)));
    }
  }

  struct Position {
    long long s, t;
  };

  // Pixels [begin, end) of a row, whose interior [insideBegin, insideEnd) (a whole number of
  // fours) reads its texels directly and the rest clamped; `at` gives the sampling position of
  // a pixel.
  template <typename At>
  void drawRowParts(uint32_t* row, int begin, int insideBegin, int insideEnd, int end,
                    const At& at) {
    if (insideBegin >= insideEnd) {
      insideBegin = insideEnd = end;
    }
    const Position first = at(begin);
    drawClamped(row, begin, insideBegin, first.s, first.t);
    if (insideBegin < insideEnd) {
      const Position inside = at(insideBegin);
      drawInteriorOf(row, insideBegin, insideEnd, inside.s, inside.t);
      const Position last = at(insideEnd);
      drawClamped(row, insideEnd, end, last.s, last.t);
    }
  }

  // Narrows [begin, end) of a row that samples one pair of texel rows to the pixels that read
  // a texel that is not clear; false when there are none. Clear texels draw nothing, so the
  // pixels left out are those that would not have changed.
  bool skipClearMargins(long long sRow, long long tRow, long long& begin, long long& end) const {
    const long long t = std::clamp(tRow, tLow_, tHigh_) - kHalfTexel;
    const int top = static_cast<int>(t >> 16);
    const int bottom = top < region_.maxY ? top + 1 : top;
    int first = INT_MAX;
    int last = INT_MIN;  // one past
    for (const int y : {top, bottom}) {
      const TexelSpan span = source_.rows[y];
      if (span.first < span.end) {
        first = std::min(first, span.first);
        last = std::max(last, span.end);
      }
    }
    if (first >= last) {
      return false;
    }
    // A position reads texel columns ix and ix + 1 (clamped to the region's): some are not clear
    // for ix from first − 1 to last − 1.
    const int from = std::max(first - 1, region_.minX);
    const int to = std::min(last - 1, region_.maxX);
    if (from > to) {
      return false;
    }
    constexpr long long kUnbounded = 1LL << 60;
    const long long low = from == region_.minX ? -kUnbounded : from * 65536LL + kHalfTexel;
    const long long high = to == region_.maxX ? kUnbounded : (to + 1) * 65536LL + kHalfTexel;
    solveSteps(sRow, ds_, low, high, begin, end);
    return begin < end;
  }

  void drawInteriorOf(uint32_t* row, int begin, int end, long long s, long long t) {
    if (dt_ == 0 && ds_ == 65536) {
      drawShifted(row, begin, end, s, t);
    } else if (dt_ == 0) {
      drawRowOfOneTexelRow(row, begin, end, s, t);
    } else {
      drawInterior(row, begin, end, s, t);
    }
  }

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
    drawRowParts(row, begin, insideBegin, insideEnd, end, [&](int x) {
      return Position{fixedAt(sBase, m_.m00, x), fixedAt(tBase, m_.m10, x)};
    });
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
  void drawClamped(uint32_t* row, int begin, int end, long long s, long long t) {
    for (int x = begin; x < end; x += 4, s += 4 * ds_, t += 4 * dt_) {
      const Taps p0 = clampedTaps(s, t), p1 = clampedTaps(s + ds_, t + dt_);
      const Taps p2 = clampedTaps(s + 2 * ds_, t + 2 * dt_);
      const Taps p3 = clampedTaps(s + 3 * ds_, t + 3 * dt_);
      if (kMode != Mode::Copy && (p0.any() | p1.any() | p2.any() | p3.any()) == 0) {
        continue;
      }
      shadeTaps<kMode, kGrey>(row + x, p0, p1, p2, p3, std::min(4, end - x), modulation_);
    }
  }

  // The pixel loops below work on copies of the quad's steps and modulation: their stores may
  // alias anything, as far as the compiler knows, and members would be read again every time.

  // Interior pixels, four at a time, under any mapping.
  void drawInterior(uint32_t* row, int begin, int end, long long s, long long t) {
    const uint32_t* const texels = source_.texels;
    const size_t stride = static_cast<size_t>(source_.width);
    const long long ds = ds_, dt = dt_;
    const Modulation modulation = modulation_;
    s -= kHalfTexel;
    t -= kHalfTexel;
    // Inside the region positions are small and positive: their fractions are worked on in
    // 32-bit lanes.
    const auto lanes = [](long long v, long long step) {
      return U32x4{static_cast<uint32_t>(v), static_cast<uint32_t>(v + step),
                   static_cast<uint32_t>(v + 2 * step), static_cast<uint32_t>(v + 3 * step)};
    };
    U32x4 sLanes = lanes(s, ds);
    U32x4 tLanes = lanes(t, dt);
    const U32x4 sStep = pixels::splat(static_cast<uint32_t>(4 * ds));
    const U32x4 tStep = pixels::splat(static_cast<uint32_t>(4 * dt));
    const auto at = [texels, stride](long long s, long long t) {
      return texels + static_cast<size_t>(t >> 16) * stride + static_cast<size_t>(s >> 16);
    };
    for (int x = begin; x < end; x += 4, s += 4 * ds, t += 4 * dt) {
      const uint32_t* p0 = at(s, t);
      const uint32_t* p1 = at(s + ds, t + dt);
      const uint32_t* p2 = at(s + 2 * ds, t + 2 * dt);
      const uint32_t* p3 = at(s + 3 * ds, t + 3 * dt);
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
      shadeFiltered<kMode, kGrey>(row + x, a, b, c, d, pixels::Weights(fx, fy), 4, modulation);
    }
  }

  // Interior pixels of a mapping without rotation: the whole pixel row samples one pair of
  // texel rows with one vertical weight.
  void drawRowOfOneTexelRow(uint32_t* row, int begin, int end, long long s, long long t) {
    const long long ds = ds_;
    const Modulation modulation = modulation_;
    t -= kHalfTexel;
    const uint32_t* const top = source_.texels + static_cast<size_t>(t >> 16) * source_.width;
    const uint32_t* const bottom = top + source_.width;
    const U32x4 fy = pixels::splat(static_cast<uint32_t>(t >> 8) & 0xFFu);
    s -= kHalfTexel;
    U32x4 sLanes{static_cast<uint32_t>(s), static_cast<uint32_t>(s + ds),
                 static_cast<uint32_t>(s + 2 * ds), static_cast<uint32_t>(s + 3 * ds)};
    const U32x4 sStep = pixels::splat(static_cast<uint32_t>(4 * ds));
    for (int x = begin; x < end; x += 4, s += 4 * ds) {
      const long long i0 = s >> 16, i1 = (s + ds) >> 16, i2 = (s + 2 * ds) >> 16,
                      i3 = (s + 3 * ds) >> 16;
      U32x4 a, b, c, d;
      pixels::loadNeighbours(top + i0, top + i1, top + i2, top + i3, a, b);
      pixels::loadNeighbours(bottom + i0, bottom + i1, bottom + i2, bottom + i3, c, d);
      const U32x4 fx = (sLanes >> 8) & 0xFFu;
      sLanes += sStep;
      if (kMode != Mode::Copy && allClear(a | b | c | d)) {
        continue;
      }
      shadeFiltered<kMode, kGrey>(row + x, a, b, c, d, pixels::Weights(fx, fy), 4, modulation);
    }
  }

  // Interior pixels of a mapping that only shifts by a fraction of a pixel: the same weights
  // for every pixel and texels read in runs.
  void drawShifted(uint32_t* row, int begin, int end, long long s, long long t) {
    s -= kHalfTexel;
    t -= kHalfTexel;
    const int stride = source_.width;
    const uint32_t* top = source_.texels + static_cast<size_t>(t >> 16) * stride + (s >> 16);
    const pixels::Weights weights(pixels::splat(static_cast<uint32_t>(s >> 8) & 0xFFu),
                                  pixels::splat(static_cast<uint32_t>(t >> 8) & 0xFFu));
    const Modulation modulation = modulation_;
    for (int x = begin; x < end; x += 4, top += 4) {
      const U32x4 a = pixels::load(top);
      const U32x4 b = pixels::load(top + 1);
      const U32x4 c = pixels::load(top + stride);
      const U32x4 d = pixels::load(top + stride + 1);
      if (kMode != Mode::Copy && allClear(a | b | c | d)) {
        continue;
      }
      shadeFiltered<kMode, kGrey>(row + x, a, b, c, d, weights, 4, modulation);
    }
  }

  const Target& target_;
  const Source& source_;
  const Region& region_;
  const Mapping& m_;  // unused by gridded quads
  const Modulation& modulation_;
  const long long sLow_, sHigh_, tLow_, tHigh_;  // centres of the region's edge texels
  const long long ds_, dt_;                      // position step from one pixel to the next
};

template <Mode kMode>
void drawWith(const Target& target, const Source& source, const Region& region,
              const Mapping& mapping, const Modulation& modulation) {
  if (source.grey) {
    FilteredQuad<kMode, true>(target, source, region, mapping, modulation).draw();
  } else {
    FilteredQuad<kMode, false>(target, source, region, mapping, modulation).draw();
  }
}

template <Mode kMode>
void drawGridWith(const Target& target, const Source& source, const Region& region,
                  const Grid& grid, const Modulation& modulation) {
  if (source.grey) {
    FilteredQuad<kMode, true>(target, source, region, grid, modulation).draw(grid);
  } else {
    FilteredQuad<kMode, false>(target, source, region, grid, modulation).draw(grid);
  }
}

// The first of the rows first … first + count − 1 for which `past` holds, `past` being false
// up to some row and true after it; first + count when it never holds.
template <typename Past>
long long firstRowPast(long long first, long long count, const Past& past) {
  while (count > 0) {
    const long long half = count / 2;
    if (past(first + half)) {
      count = half;
    } else {
      first += half + 1;
      count -= half + 1;
    }
  }
  return first;
}

}  // namespace

long long Grid::rowStartS(long long j) const {
  return s0 + std::llround(rowS * static_cast<double>(j));
}

long long Grid::rowStartT(long long j) const {
  return t0 + std::llround(rowT * static_cast<double>(j));
}

bool findGrid(const Mapping& m, const Region& region, double boundsTop, double boundsBottom,
              Grid& out) {
  const bool straight = m.m01 == 0 && m.m10 == 0 && m.m00 != 0 && m.m11 != 0;
  const bool turned = m.m00 == 0 && m.m11 == 0 && m.m01 != 0 && m.m10 != 0;
  if (!straight && !turned) {
    return false;
  }
  // Larger rectangles and steps than these would overflow the 16.16 positions of their far
  // pixels; such quads are drawn the general way.
  constexpr long long kLongestSide = 1LL << 22;
  constexpr double kLargestStep = static_cast<double>(1LL << 36);
  constexpr double kFarthest = static_cast<double>(1LL << 24);
  if (!(std::abs(boundsBottom - boundsTop) < kLongestSide) || !(std::abs(boundsTop) < kFarthest) ||
      !(std::abs(boundsBottom) < kFarthest)) {
    return false;
  }

  // The pixels of every row: where the coordinate that changes along a row is inside the
  // region, exactly as a row of drawFiltered narrows them (the row itself does not matter).
  const double anyRow = 0.5;
  const double sBase = m.m00 * 0.5 + m.m01 * anyRow + m.m02;
  const double tBase = m.m10 * 0.5 + m.m11 * anyRow + m.m12;
  double lo = -kFarthest;
  double hi = kFarthest;
  const bool across = straight ? narrowCoverage(sBase, m.m00, region.s0, region.s1, lo, hi)
                               : narrowCoverage(tBase, m.m10, region.t0, region.t1, lo, hi);
  if (!across) {
    return false;
  }
  out.x0 = static_cast<long long>(std::ceil(snapToGrid(lo)));
  out.x1 = static_cast<long long>(std::ceil(snapToGrid(hi)));
  if (out.x0 >= out.x1 || out.x1 - out.x0 > kLongestSide) {
    return false;
  }

  // The rows: where the coordinate that changes from row to row is inside the region.
  const auto rowValue = [&](long long y) {
    const double centreY = static_cast<double>(y) + 0.5;
    return snapToGrid(straight ? m.m10 * 0.5 + m.m11 * centreY + m.m12
                               : m.m00 * 0.5 + m.m01 * centreY + m.m02);
  };
  const double low = straight ? region.t0 : region.s0;
  const double high = straight ? region.t1 : region.s1;
  const bool rising = (straight ? m.m11 : m.m01) > 0;
  const long long first = static_cast<long long>(std::floor(std::min(boundsTop, boundsBottom))) - 2;
  const long long count =
      static_cast<long long>(std::ceil(std::max(boundsTop, boundsBottom))) + 2 - first;
  if (rising) {
    out.y0 = firstRowPast(first, count, [&](long long y) { return rowValue(y) >= low; });
    out.y1 = firstRowPast(first, count, [&](long long y) { return rowValue(y) >= high; });
  } else {
    out.y0 = firstRowPast(first, count, [&](long long y) { return rowValue(y) < high; });
    out.y1 = firstRowPast(first, count, [&](long long y) { return rowValue(y) < low; });
  }
  if (out.y0 >= out.y1) {
    return false;
  }

  const double centreX = static_cast<double>(out.x0) + 0.5;
  const double centreY = static_cast<double>(out.y0) + 0.5;
  const double s = m.m00 * centreX + m.m01 * centreY + m.m02;
  const double t = m.m10 * centreX + m.m11 * centreY + m.m12;
  const double steps[4] = {m.m00 * kFixedOne, m.m10 * kFixedOne, m.m01 * kFixedOne,
                           m.m11 * kFixedOne};
  for (const double step : steps) {
    if (!(std::abs(step) < kLargestStep)) {
      return false;
    }
  }
  if (!(std::abs(s) < kFarthest) || !(std::abs(t) < kFarthest)) {
    return false;
  }
  out.s0 = std::llround(s * kFixedOne);
  out.t0 = std::llround(t * kFixedOne);
  out.ds = std::llround(steps[0]);
  out.dt = std::llround(steps[1]);
  out.rowS = steps[2];
  out.rowT = steps[3];
  return true;
}

namespace {

// Turns the run-time mode into the compile-time one, so each pixel loop is built once per mode.
template <typename Draw>
void withMode(Mode mode, Draw&& draw) {
  switch (mode) {
    case Mode::Copy:
      draw.template operator()<Mode::Copy>();
      break;
    case Mode::Blend:
      draw.template operator()<Mode::Blend>();
      break;
    case Mode::Modulate:
      draw.template operator()<Mode::Modulate>();
      break;
    case Mode::Store:
      draw.template operator()<Mode::Store>();
      break;
  }
}

}  // namespace

void drawFiltered(Mode mode, const Target& target, const Source& source, const Region& region,
                  const Mapping& mapping, const Modulation& modulation) {
  withMode(mode, [&]<Mode M>() { drawWith<M>(target, source, region, mapping, modulation); });
}

void drawGridFiltered(Mode mode, const Target& target, const Source& source, const Region& region,
                      const Grid& grid, const Modulation& modulation) {
  withMode(mode, [&]<Mode M>() { drawGridWith<M>(target, source, region, grid, modulation); });
}

void resampleGrid(const Source& source, const Region& region, const Grid& grid,
                  const Modulation& modulation, const GridPart& part, int rowBegin, int rowEnd,
                  uint32_t* out) {
  // The grid moved so that the part's first pixel is the target's: its positions are the same
  // whole steps from the grid's first pixel, so each pixel is the one the whole grid gives it.
  Grid local = grid;
  local.x0 = -part.x0;
  local.x1 = grid.width() - part.x0;
  local.y0 = -part.y0;
  local.y1 = grid.height() - part.y0;
  const Target target{out, static_cast<int>(part.width()), rowBegin, rowEnd};
  drawGridWith<Mode::Store>(target, source, region, local, modulation);
}

}  // namespace engine::raster
