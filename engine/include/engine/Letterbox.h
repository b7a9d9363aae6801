#pragma once

#include "engine/Geometry.h"

namespace engine {

// Where a frame of fixed size is shown in a window of any size: scaled by one factor to the
// largest size that fits, centred, with bars on the two sides left over. Never stretched.
struct Viewport {
  int x = 0;  // from the output's left edge, in output pixels
  int y = 0;  // from the output's top edge
  int width = 0;
  int height = 0;
  constexpr bool operator==(const Viewport&) const = default;
};

// The frame's place in an output of the given pixel size; empty when either has no area.
Viewport letterbox(int frameWidth, int frameHeight, int outputWidth, int outputHeight);

// A point of the output in pixels (origin top-left, y down, as windows give them) as a point of
// the frame (origin bottom-left, y up). Points on the bars fall outside the frame.
Vec2 outputToFrame(const Viewport& viewport, int frameWidth, int frameHeight, float x, float y);

// The frame size a window of this pixel size shows the game at: the largest portrait of the
// given page's proportions that fits, or the whole output when that is within a pixel of it
// (a window already sized to the page, rounded).
struct PixelSize {
  int width = 0;
  int height = 0;
  constexpr bool operator==(const PixelSize&) const = default;
};
PixelSize pageFrameSize(int pageWidth, int pageHeight, int outputWidth, int outputHeight);

}  // namespace engine
