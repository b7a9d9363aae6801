/*
 * Fits a frame into an output of other proportions, centres it between bars, and maps output
 * points back to frame coordinates. Output y grows downwards from the top and frame y upwards from
 * the bottom, so the mapping flips it.
 */
#include "engine/Letterbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace engine {

namespace {
struct Fitted {
  int width;
  int height;
};

// The largest size of the frame's proportions within the output, each side at least 1.
Fitted fit(int frameWidth, int frameHeight, int outputWidth, int outputHeight) {
  // The tighter side decides: 1280x720 in 1024x768 gives min(0.8, 1.07), so 1024x576, which
  // letterbox then places at y 96. The frame sizes must be positive, as both callers check.
  const double scale = std::min(static_cast<double>(outputWidth) / frameWidth,
                                static_cast<double>(outputHeight) / frameHeight);
  const int width = std::clamp(static_cast<int>(std::lround(frameWidth * scale)), 1, outputWidth);
  const int height =
      std::clamp(static_cast<int>(std::lround(frameHeight * scale)), 1, outputHeight);
  return {width, height};
}
}  // namespace

Viewport letterbox(int frameWidth, int frameHeight, int outputWidth, int outputHeight) {
  if (frameWidth <= 0 || frameHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
    return {};
  }
  const Fitted fitted = fit(frameWidth, frameHeight, outputWidth, outputHeight);
  return {(outputWidth - fitted.width) / 2, (outputHeight - fitted.height) / 2, fitted.width,
          fitted.height};
}

Vec2 outputToFrame(const Viewport& viewport, int frameWidth, int frameHeight, float x, float y) {
  // Without a drawn area there is no scale to apply, so only y is flipped.
  if (viewport.width <= 0 || viewport.height <= 0) {
    return {x, static_cast<float>(frameHeight) - y};
  }
  const float scaleX = static_cast<float>(frameWidth) / static_cast<float>(viewport.width);
  const float scaleY = static_cast<float>(frameHeight) / static_cast<float>(viewport.height);
  // Points on the bars are not clamped and land outside the frame.
  return {(x - static_cast<float>(viewport.x)) * scaleX,
          static_cast<float>(frameHeight) - (y - static_cast<float>(viewport.y)) * scaleY};
}

PixelSize pageFrameSize(int pageWidth, int pageHeight, int outputWidth, int outputHeight) {
  if (pageWidth <= 0 || pageHeight <= 0 || outputWidth <= 0 || outputHeight <= 0) {
    return {std::max(outputWidth, 1), std::max(outputHeight, 1)};
  }
  const Fitted fitted = fit(pageWidth, pageHeight, outputWidth, outputHeight);
  // A difference of one pixel is only rounding, and filling the output avoids a thin bar: a
  // 1366x768 page in 1920x1080 fits as 1920x1079 and becomes 1920x1080.
  if (std::abs(fitted.width - outputWidth) <= 1 && std::abs(fitted.height - outputHeight) <= 1) {
    return {outputWidth, outputHeight};
  }
  return {fitted.width, fitted.height};
}

}  // namespace engine
