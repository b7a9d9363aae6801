#pragma once

#include <cstdint>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Texture;

// The software renderer: draws textured quads into a 32-bit pixel buffer. Every run of the game
// (window, offscreen) draws through it, so a screenshot is exactly what the player sees.
//
// Pixels are 0xAARRGGBB, row 0 at the top. Drawing coordinates are screen pixels with the
// origin bottom-left, y up, like the scene graph.
class Canvas {
 public:
  Canvas(int width, int height);

  int width() const { return width_; }
  int height() const { return height_; }
  const uint32_t* pixels() const { return pixels_.data(); }
  uint32_t* pixels() { return pixels_.data(); }
  // Pixel at (x, y) with y counted from the top row, as in an image file.
  uint32_t pixelAt(int x, int yFromTop) const { return pixels_[yFromTop * width_ + x]; }

  void clear(Color3B color);

  // Draws the texels of `source` (texture pixels, origin top-left) as a quad whose local
  // coordinates (0, 0) to (source width, source height), y up, are mapped to the screen by
  // `toScreen`. The tint multiplies the texels' colour, the opacity their alpha.
  void drawTexture(const Texture& texture, const Rect& source, const Affine& toScreen, Color3B tint,
                   uint8_t opacity);

  // Number of quads drawn since the last clear (for tests and benchmarks).
  int quadsDrawn() const { return quads_; }

 private:
  int width_;
  int height_;
  std::vector<uint32_t> pixels_;
  int quads_ = 0;
};

}  // namespace engine
