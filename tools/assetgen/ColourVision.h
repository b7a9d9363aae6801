#pragma once

#include <array>

#include "TintSheet.h"

namespace assetgen {

// What a colour looks like to eyes missing one kind of cone (the full dichromacies), by the
// matrices of Machado, Oliveira and Fernandes (2009) at severity 1, applied in linear RGB.
enum class Vision { Normal, Protanopia, Deuteranopia, Tritanopia };
constexpr std::array<Vision, 4> kVisions = {Vision::Normal, Vision::Protanopia,
                                            Vision::Deuteranopia, Vision::Tritanopia};
const char* visionName(Vision vision);

struct Rgb8 {
  unsigned char r, g, b;
};
// sRGB in and out, 0..255; the result is clamped to the gamut.
Rgb8 simulateVision(Rgb8 colour, Vision vision);

// The CIEDE2000 colour difference (kL = kC = kH = 1).
double deltaE2000(const Lab& x, const Lab& y);

}  // namespace assetgen
