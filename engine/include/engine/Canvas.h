#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Geometry.h"

namespace engine {

class Texture;

// The software renderer: draws textured quads into a 32-bit pixel buffer. Every run of the game
// (window, offscreen) draws through it, so a screenshot is exactly what the player sees.
//
// Pixels are 0xAARRGGBB, row 0 at the top. Drawing coordinates are screen pixels with the
// origin bottom-left, y up, like the scene graph.
//
// Drawing is recorded and done at finish(), in bands of rows side by side on a few threads
// (QT_RASTER_THREADS); the pixels are the same whatever the number. Reading the pixels
// finishes first. A frame is drawn again only on the rows where its quads differ from those of
// the frame drawn last (the other rows show the same pixels already); writing into pixels()
// makes the next frame drawn whole.
class Canvas {
 public:
  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  const uint32_t* pixels() const {
    finish();
    return pixels_.data();
  }
  uint32_t* pixels();
  // Pixel at (x, y) with y counted from the top row, as in an image file.
  uint32_t pixelAt(int x, int yFromTop) const {
    finish();
    return pixels_[yFromTop * width_ + x];
  }

  // Fills the whole canvas; what was drawn but not finished is dropped.
  void clear(Color3B color);

  // Draws the part `source` of the texture (in its units, origin top-left) as a quad whose local
  // coordinates (0, 0) to (source width, source height), y up, are mapped to the screen by
  // `toScreen`; a denser texture fills the same quad with more texels. The tint multiplies the
  // texels' colour, the opacity their alpha.
  //
  // A quad that stands alone (a sprite, not one glyph of a line, whose neighbours share its
  // edges) may be drawn on whole pixels: when its transform only scales, mirrors or turns by
  // quarter turns, its corner moves to the nearest whole pixel. Every such quad of one image,
  // scale and tint then shows the same pixels wherever it stands or moves to, and is copied from
  // one image of them (see setResampledBudget); a move by less than half a pixel is not seen.
  enum class Placement { Exact, WholePixels };
  void drawTexture(const Texture& texture, const Rect& source, const Affine& toScreen, Color3B tint,
                   uint8_t opacity, Placement placement = Placement::Exact);

  // Draws everything recorded since the last finish. Textures drawn stay alive until then.
  void finish() const {
    if (pending_) {
      drawPending();
    }
  }

  // Threads a frame is drawn by, the caller's included (1: the caller alone). From
  // QT_RASTER_THREADS when set, else the usable cores, at most 4.
  static int drawingThreads();
  static void setDrawingThreads(int threads);

  // Number of quads drawn since the last clear (for tests and benchmarks).
  int quadsDrawn() const { return quads_; }
  // Rows the frame drawn last drew again: all of them, or those of the strips where its quads
  // differ from the frame before (for tests and benchmarks).
  int rowsDrawn() const;

  // A quad drawn scaled (or mirrored, or turned by quarter turns) the same way in two frames in
  // a row is from then on copied from an image of its pixels, made once, instead of filtered:
  // the same pixels, cheaper. The images take one block of this many bytes (by default twice
  // the canvas's own pixels, at least 11.6 MB), reserved on the first scaled quad; the one used
  // longest ago goes first. A frame begins at clear(). Setting the budget lets go of them all.
  //
  // Quads of one frame that look alike at several places (every piece of a group bursting at
  // once) are copied from one image of the part any of them shows, made for that frame alone,
  // when it is smaller than what they show in all. Those images take another block, of the
  // canvas's own pixels and a quarter more, reserved on the first scaled quad too.
  void setResampledBudget(size_t bytes);
  struct ResampledStats {
    size_t budget;        // bytes
    size_t bytes;         // of the images kept
    int images;           // kept
    long long made;       // since the canvas was made
    size_t sharedBudget;  // bytes
    size_t sharedBytes;   // of the images shared in the frame drawn last
    int shared;           // images shared in the frame drawn last
  };
  ResampledStats resampledStats() const;

 private:
  struct Recorded;
  void drawPending() const;
  static void drawBand(const void* canvas, int band);
  void drawRows(int first, int last) const;
  void drawRowsAtOnce(int first, int last) const;

  int width_;
  int height_;
  mutable std::vector<uint32_t> pixels_;
  std::unique_ptr<Recorded> recorded_;
  mutable bool pending_ = false;
  int quads_ = 0;
};

}  // namespace engine
