/*
 * Simulates colour vision deficiencies and measures how far apart two colours look. simulateVision
 * takes each channel from sRGB to linear light, multiplies by the matrix that matrixOf picks, and
 * encodes the result back to bytes. deltaE2000 stands apart from that path: it takes Lab colours,
 * so a caller has to convert the simulated bytes first. There is no shared state, and the
 * functions can be called in any order.
 */
#include "ColourVision.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace assetgen {
namespace {

double toLinear(double c) {
  c /= 255.0;
  // The curve has a straight part near black. The limit 0.04045 is about 10.3 of 255, so channel
  // values up to 10 take the straight part.
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

unsigned char toSrgb(double c) {
  // Clamping comes first because the matrices have negative entries. Pure red under protanopia
  // gives a linear blue of about -0.004, which becomes 0 here.
  c = std::clamp(c, 0.0, 1.0);
  const double s = c <= 0.0031308 ? 12.92 * c : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
  return static_cast<unsigned char>(std::lround(s * 255.0));
}

using Matrix = std::array<std::array<double, 3>, 3>;

// Each row gives one output channel from linear red, green and blue. The rows add up to 1 within
// rounding, so greys stay grey under every matrix.
const Matrix& matrixOf(Vision vision) {
  static constexpr Matrix kIdentity = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  static constexpr Matrix kProtan = {{{0.152286, 1.052583, -0.204868},
                                      {0.114503, 0.786281, 0.099216},
                                      {-0.003882, -0.048116, 1.051998}}};
  static constexpr Matrix kDeutan = {{{0.367322, 0.860646, -0.227968},
                                      {0.280085, 0.672501, 0.047413},
                                      {-0.011820, 0.042940, 0.968881}}};
  static constexpr Matrix kTritan = {{{1.255528, -0.076749, -0.178779},
                                      {-0.078411, 0.930809, 0.147602},
                                      {0.004733, 0.691367, 0.303900}}};
  switch (vision) {
    case Vision::Protanopia:
      return kProtan;
    case Vision::Deuteranopia:
      return kDeutan;
    case Vision::Tritanopia:
      return kTritan;
    case Vision::Normal:
      break;
  }
  return kIdentity;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

}  // namespace

const char* visionName(Vision vision) {
  switch (vision) {
    case Vision::Protanopia:
      return "protanopia";
    case Vision::Deuteranopia:
      return "deuteranopia";
    case Vision::Tritanopia:
      return "tritanopia";
    case Vision::Normal:
      break;
  }
  return "normal";
}

Rgb8 simulateVision(Rgb8 colour, Vision vision) {
  const double in[3] = {toLinear(colour.r), toLinear(colour.g), toLinear(colour.b)};
  const Matrix& m = matrixOf(vision);
  double out[3];
  for (int i = 0; i < 3; ++i) {
    out[i] = m[i][0] * in[0] + m[i][1] * in[1] + m[i][2] * in[2];
  }
  return {toSrgb(out[0]), toSrgb(out[1]), toSrgb(out[2])};
}

// Sharma, Wu and Dalal (2005), "The CIEDE2000 color-difference formula: implementation notes".
double deltaE2000(const Lab& x, const Lab& y) {
  const double c1 = std::hypot(x.a, x.b), c2 = std::hypot(y.a, y.b);
  const double cMean = (c1 + c2) / 2;
  const double c7 = std::pow(cMean, 7);
  // Stretches the a axis for dull colours, by up to half at zero chroma, and hardly at all for
  // vivid ones. The constant term keeps the divisor above 0 even for two greys.
  const double g = 0.5 * (1 - std::sqrt(c7 / (c7 + std::pow(25.0, 7))));
  const double a1 = (1 + g) * x.a, a2 = (1 + g) * y.a;
  const double cp1 = std::hypot(a1, x.b), cp2 = std::hypot(a2, y.b);
  const auto hue = [](double b, double a) {
    if (a == 0 && b == 0) return 0.0;
    const double h = degrees(std::atan2(b, a));
    // atan2 gives -180 to 180 degrees, and the hue is wanted from 0 to 360, so -90 becomes 270.
    return h < 0 ? h + 360 : h;
  };
  const double hp1 = hue(x.b, a1), hp2 = hue(y.b, a2);
  const double dL = y.l - x.l;
  const double dC = cp2 - cp1;
  double dh = 0;
  if (cp1 * cp2 != 0) {
    dh = hp2 - hp1;
    // Takes the short way round the circle: from 350 to 10 degrees the plain difference is -340,
    // which becomes 20. If either colour is grey, its hue means nothing and the difference stays
    // 0.
    if (dh > 180) dh -= 360;
    if (dh < -180) dh += 360;
  }
  const double dH = 2 * std::sqrt(cp1 * cp2) * std::sin(radians(dh / 2));
  const double lMean = (x.l + y.l) / 2;
  const double cpMean = (cp1 + cp2) / 2;
  // A grey has hue 0 here, so when only one colour is grey the sum is simply the other one's hue.
  double hMean = hp1 + hp2;
  if (cp1 * cp2 != 0) {
    if (std::fabs(hp1 - hp2) <= 180) {
      hMean = (hp1 + hp2) / 2;
    } else {
      // For hues more than 180 apart, the plain mean would lie on the wrong side of the circle.
      // Hues 350 and 10 give (360 - 360) / 2 = 0, not 180.
      hMean = hp1 + hp2 < 360 ? (hp1 + hp2 + 360) / 2 : (hp1 + hp2 - 360) / 2;
    }
  }
  const double t = 1 - 0.17 * std::cos(radians(hMean - 30)) + 0.24 * std::cos(radians(2 * hMean)) +
                   0.32 * std::cos(radians(3 * hMean + 6)) -
                   0.20 * std::cos(radians(4 * hMean - 63));
  const double dTheta = 30 * std::exp(-std::pow((hMean - 275) / 25, 2));
  const double cp7 = std::pow(cpMean, 7);
  const double rC = 2 * std::sqrt(cp7 / (cp7 + std::pow(25.0, 7)));
  const double l50 = (lMean - 50) * (lMean - 50);
  const double sL = 1 + 0.015 * l50 / std::sqrt(20 + l50);
  const double sC = 1 + 0.045 * cpMean;
  const double sH = 1 + 0.015 * cpMean * t;
  // Ties chroma and hue differences together for blues: dTheta peaks at a mean hue of 275 degrees
  // and fades quickly away from it.
  const double rT = -std::sin(radians(2 * dTheta)) * rC;
  const double l = dL / sL, c = dC / sC, h = dH / sH;
  return std::sqrt(l * l + c * c + h * h + rT * c * h);
}

}  // namespace assetgen
