#pragma once

// Images of quads that one frame draws at several places.
//
// An animated quad is new every frame and stays filtered (see ResampledImages), but one frame
// often draws the same animated quad many times over: every piece of a group bursts alike, at
// once. Quads that look alike show the same pixels wherever they stand (see Grid), so the part
// of them that any shows is filtered once into an image, and each is copied from it instead.
//
// The images last one frame, in one block of `budget` bytes taken on the first gridded quad (its
// pages are the system's until written): making them allocates nothing. A frame whose images do
// not all fit draws the rest filtered.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

#include "ResampledImages.h"

namespace engine::raster {

class SharedImages {
 public:
  // At most this many images a frame, whatever their size.
  static constexpr int kMostImages = 64;

  explicit SharedImages(size_t budget) : budget_(budget) {}

  // Takes the block, if it is not taken yet; called on every gridded quad.
  void takeBlock() {
    if (!block_) {
      block_.reset(new (std::nothrow) uint32_t[budget_ / sizeof(uint32_t)]);
    }
  }

  // A new frame: the last one's images go.
  void nextFrame() {
    used_ = 0;
    count_ = 0;
    made_ = 0;
  }

  // Room for the image of a part of a gridded quad's pixels; null when there is none. It is
  // made by makeBand and finishMaking, and kept until the next frame; it is not known to be
  // opaque until then.
  const ResampledImage* reserve(const Texture& texture, const Region& region, const Grid& grid,
                                const Modulation& modulation, const GridPart& part);

  // Whether images reserved are still to be made.
  bool unmade() const { return made_ < count_; }
  // Makes band `band` of `bands` of the rows of each image still to be made; the bands may be
  // made side by side.
  void makeBand(int band, int bands) const;
  // Once every band is made.
  void finishMaking();

  size_t budget() const { return budget_; }
  // Bytes of this frame's images, and their number.
  size_t bytes() const { return used_ * sizeof(uint32_t); }
  int count() const { return count_; }

 private:
  struct Made {
    const Texture* texture;  // kept by the quads that show it until they are drawn
    Region region;
    Grid grid;
    Modulation modulation;
    GridPart part;
    uint32_t* place;
  };

  size_t budget_;
  size_t used_ = 0;  // pixels of the block
  int count_ = 0;
  int made_ = 0;  // the images before it are made
  std::unique_ptr<uint32_t[]> block_;
  ResampledImage images_[kMostImages] = {};
  Made from_[kMostImages];
};

}  // namespace engine::raster
