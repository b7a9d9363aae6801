#pragma once

// Pixel arithmetic of the software renderer, four pixels at a time.
//
// Pixels are 0xAARRGGBB words with premultiplied colour. Each group of four is held in a
// 128-bit vector (the compiler's generic vectors: SSE2 on x86-64, NEON on ARM, plain code
// elsewhere). Channels are worked on in 16-bit lanes: masking a word with 0x00FF00FF leaves
// blue and red in the two halves of the word, shifting it right by 8 first leaves green and
// alpha, so no lane shuffles are needed and every product of two 8-bit values fits its lane.
// Factors are spread into both halves of a word the same way, which keeps the lanes matched
// whatever the byte order.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#elif defined(__ARM_NEON)
#include <arm_neon.h>
#endif

namespace engine::pixels {

typedef uint32_t U32x4 __attribute__((vector_size(16)));
typedef uint16_t U16x8 __attribute__((vector_size(16)));

constexpr uint32_t kLowPair = 0x00FF00FFu;
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;

inline U32x4 load(const uint32_t* p) {
  U32x4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store(uint32_t* p, U32x4 v) { std::memcpy(p, &v, sizeof v); }

inline U32x4 splat(uint32_t value) { return U32x4{value, value, value, value}; }

typedef uint64_t U64x2 __attribute__((vector_size(16)));

inline uint64_t loadPair(const uint32_t* p) {
  uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Reads the texel at each of four addresses and the texel to its right, as two vectors of
// four: the left texels and the right ones. Two neighbours are one 8-byte read.
inline void loadNeighbours(const uint32_t* p0, const uint32_t* p1, const uint32_t* p2,
                           const uint32_t* p3, U32x4& left, U32x4& right) {
  const U32x4 first = reinterpret_cast<U32x4>(U64x2{loadPair(p0), loadPair(p1)});
  const U32x4 second = reinterpret_cast<U32x4>(U64x2{loadPair(p2), loadPair(p3)});
  left = __builtin_shufflevector(first, second, 0, 2, 4, 6);
  right = __builtin_shufflevector(first, second, 1, 3, 5, 7);
}

// Blue and red of each pixel, one per 16-bit lane.
inline U16x8 blueRed(U32x4 v) { return reinterpret_cast<U16x8>(v & kLowPair); }
// Green and alpha of each pixel, one per 16-bit lane.
inline U16x8 greenAlpha(U32x4 v) { return reinterpret_cast<U16x8>((v >> 8) & kLowPair); }
inline U32x4 join(U16x8 blueRedLanes, U16x8 greenAlphaLanes) {
  return reinterpret_cast<U32x4>(blueRedLanes) | (reinterpret_cast<U32x4>(greenAlphaLanes) << 8);
}

// A per-pixel factor (0..256) in both lanes of its pixel.
inline U16x8 spread(U32x4 factor) { return reinterpret_cast<U16x8>(factor | (factor << 16)); }

// x / 255 rounded to nearest, for x up to 255 × 255. With y = x + 128 it is (y + y / 256) / 256,
// which is also the high half of y × 257: one multiply where the processor has one for it.
inline U16x8 div255(U16x8 x) {
  x += 128;
#if defined(__SSE2__)
  return reinterpret_cast<U16x8>(
      _mm_mulhi_epu16(reinterpret_cast<__m128i>(x), _mm_set1_epi16(static_cast<short>(257))));
#elif defined(__ARM_NEON)
  const uint16x8_t y = reinterpret_cast<uint16x8_t>(x);
  const uint16x8_t k = vdupq_n_u16(257);
  const uint32x4_t low = vmull_u16(vget_low_u16(y), vget_low_u16(k));
  const uint32x4_t high = vmull_u16(vget_high_u16(y), vget_high_u16(k));
  return reinterpret_cast<U16x8>(vcombine_u16(vshrn_n_u32(low, 16), vshrn_n_u32(high, 16)));
#else
  return (x + (x >> 8)) >> 8;
#endif
}

// Premultiplied source over an opaque destination: src + dst × (1 − srcA). The result is opaque.
inline U32x4 over(U32x4 src, U32x4 dst) {
  const U16x8 inverse = spread(255u - (src >> 24));
  const U32x4 kept = join(div255(blueRed(dst) * inverse), div255(greenAlpha(dst) * inverse));
  return (src + kept) | kOpaqueAlpha;
}

// Tint and opacity as channel factors: texel channel × factor / 255.
struct Modulation {
  U16x8 blueRed;
  U16x8 greenAlpha;

  bool keepsAlpha;  // full opacity: opaque texels stay opaque

  // None: texels as they are.
  Modulation() : Modulation(255, 255, 255, 255) {}

  Modulation(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha)
      : blueRed(reinterpret_cast<U16x8>(splat(blue | (red << 16)))),
        greenAlpha(reinterpret_cast<U16x8>(splat(green | (alpha << 16)))),
        keepsAlpha(alpha == 255) {}

  U32x4 apply(U32x4 texels) const {
    return join(div255(pixels::blueRed(texels) * blueRed),
                div255(pixels::greenAlpha(texels) * greenAlpha));
  }
};

// Bilinear weights of four pixels for their 8-bit fractions fx, fy between the texels a b (top)
// over c d (bottom). They add up to 256; fractions of 0 give all the weight to a.
struct Weights {
  U16x8 a, b, c, d;

  Weights(U32x4 fx, U32x4 fy) {
    const U16x8 wx = spread(fx);
    const U16x8 wy = spread(fy);
    d = (wx * wy + 128) >> 8;
    b = wx - d;
    c = wy - d;
    a = 256 - wx - wy + d;
  }
};

// The same for grey texels, whose blue and red equal their green: only green and alpha are
// filtered, and the result is the same to the bit. These are the filtered green and alpha lanes;
// bilinearGrey makes pixels of them.
inline U16x8 bilinearGreenAlpha(U32x4 a, U32x4 b, U32x4 c, U32x4 d, const Weights& w) {
  return (greenAlpha(a) * w.a + greenAlpha(b) * w.b + greenAlpha(c) * w.c + greenAlpha(d) * w.d +
          128) >>
         8;
}

// Green and alpha lanes of grey pixels with their green copied into blue and red's lanes.
inline U16x8 greyBlueRed(U16x8 greenAlphaLanes) {
  const U32x4 green = reinterpret_cast<U32x4>(greenAlphaLanes) & 0xFFFFu;
  return reinterpret_cast<U16x8>(green | (green << 16));
}

inline U32x4 bilinearGrey(U32x4 a, U32x4 b, U32x4 c, U32x4 d, const Weights& w) {
  const U16x8 ga = bilinearGreenAlpha(a, b, c, d, w);
  return join(greyBlueRed(ga), ga);
}

inline U32x4 bilinear(U32x4 a, U32x4 b, U32x4 c, U32x4 d, const Weights& w) {
  const U16x8 rb =
      (blueRed(a) * w.a + blueRed(b) * w.b + blueRed(c) * w.c + blueRed(d) * w.d + 128) >> 8;
  const U16x8 ga = (greenAlpha(a) * w.a + greenAlpha(b) * w.b + greenAlpha(c) * w.c +
                    greenAlpha(d) * w.d + 128) >>
                   8;
  return join(rb, ga);
}

// Every alpha of four pixels' green and alpha lanes is full.
inline bool allOpaqueLanes(U16x8 greenAlphaLanes) {
  const U64x2 halves = reinterpret_cast<U64x2>(greenAlphaLanes);
  const uint64_t both = halves[0] & halves[1];
  constexpr uint64_t kFullAlphaLane = 0x00FF0000u;
  return ((both & (both >> 32)) & kFullAlphaLane) == kFullAlphaLane;
}

// Grey pixels given as their green and alpha lanes, modulated: modulation.apply(pixels) to the
// bit.
inline U32x4 modulatedGrey(U16x8 greenAlphaLanes, const Modulation& modulation) {
  return join(div255(greyBlueRed(greenAlphaLanes) * modulation.blueRed),
              div255(greenAlphaLanes * modulation.greenAlpha));
}

// Grey pixels given as their green and alpha lanes, modulated and put over an opaque
// destination: over(modulation.apply(pixels), destination) to the bit, without making pixels of
// the lanes first and taking them apart again. No channel's sum carries into the next: a
// premultiplied channel is at most its alpha, and what is kept of the destination at most the
// rest.
inline U32x4 modulatedGreyOver(U16x8 greenAlphaLanes, U32x4 destination,
                               const Modulation& modulation) {
  const U16x8 sourceBlueRed = div255(greyBlueRed(greenAlphaLanes) * modulation.blueRed);
  const U16x8 sourceGreenAlpha = div255(greenAlphaLanes * modulation.greenAlpha);
  const U16x8 inverse = spread(255u - (reinterpret_cast<U32x4>(sourceGreenAlpha) >> 16));
  return join(sourceBlueRed + div255(blueRed(destination) * inverse),
              sourceGreenAlpha + div255(greenAlpha(destination) * inverse)) |
         kOpaqueAlpha;
}

}  // namespace engine::pixels
