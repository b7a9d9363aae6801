#pragma once

// Images of quads resampled once to their size on the screen.
//
// A quad that is scaled (or mirrored, or turned a quarter turn) but otherwise steady is drawn
// frame after frame with the same pixels wherever it stands (see Grid). The second frame in a
// row that draws it makes an image of those pixels, tinted; from then on the quad is copied
// from it instead of filtered. A quad that animates (its scale, turn, tint or opacity, or the
// part of a pixel it stands on, changes every frame) is never seen twice in a row and stays
// filtered, costing nothing here.
//
// The images live in one block of `budget` bytes, taken when the first scaled quad is drawn
// (its pages are the system's until written), and in tables of fixed size: making an image
// allocates nothing. When the block has no room, the images used longest ago
// go first; an image used in the frame being drawn never goes, so a frame whose images do not
// all fit draws the rest filtered rather than making and dropping images every frame.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Raster.h"

namespace engine {
class Texture;
}

namespace engine::raster {

// What decides a resampled image's pixels.
struct ResampledKey {
  const Texture* texture;
  double s0, s1, t0, t1;  // the region
  long long width, height, s, t, ds, dt;
  double rowS, rowT;
  uint32_t modulation;  // tint and opacity factors, one byte each

  bool operator==(const ResampledKey&) const = default;
};

struct ResampledImage {
  const uint32_t* pixels;
  const TexelSpan* rows;  // the span of each row that is not clear, and its opaque run
  int width;
  int height;
  bool opaque;
};

uint64_t hashOf(const ResampledKey& key);

// Each row's span follows an image's pixels, in the room of this many pixels.
constexpr long long kSpanPixels = sizeof(TexelSpan) / sizeof(uint32_t);
static_assert(sizeof(TexelSpan) % sizeof(uint32_t) == 0 && alignof(TexelSpan) <= alignof(uint32_t));
constexpr long long kWidestImage = std::numeric_limits<int>::max() - kSpanPixels;

// Room an image of the part takes, its rows' spans included, in pixels.
size_t imagePixels(const GridPart& part);

// Makes rows [rowBegin, rowEnd) of the image of a part of a gridded quad's pixels at `place`,
// which has imagePixels(part) of room: their pixels and their spans.
void resampleImageRows(const Texture& texture, const Region& region, const Grid& grid,
                       const Modulation& modulation, const GridPart& part, uint32_t* place,
                       int rowBegin, int rowEnd);

// The image at `place` once all its rows are made.
ResampledImage madeImage(const GridPart& part, uint32_t* place);

class ResampledImages {
 public:
  // At most this many images are kept, whatever their size.
  static constexpr int kMostImages = 1024;

  explicit ResampledImages(size_t budget);
  ~ResampledImages();
  ResampledImages(const ResampledImages&) = delete;
  ResampledImages& operator=(const ResampledImages&) = delete;

  // A new frame begins: images used from now on are this frame's.
  void nextFrame() { ++frame_; }

  // The image of a gridded quad, when the same quad was drawn in the frame before as well:
  // made now if need be, and if there is room. Null: draw it filtered. The image stays until
  // the next frame begins.
  const ResampledImage* find(const ResampledKey& key, const Texture& texture, const Region& region,
                             const Grid& grid, const Modulation& modulation);

  // Lets go of every image and the block, and keeps the next ones within `bytes`.
  void setBudget(size_t bytes);
  size_t budget() const { return budget_; }
  // Bytes of the images kept, and their number.
  size_t bytes() const { return bytes_; }
  int count() const { return count_; }
  // Images made since the first.
  long long made() const { return made_; }

 private:
  struct Slot {
    ResampledKey key{};
    uint64_t hash = 0;
    ResampledImage image{};
    size_t offset = 0;  // in pixels, into the block
    size_t size = 0;    // in pixels, with the spans of the rows after them
    uint64_t lastFrame = 0;
    Texture* texture = nullptr;  // retained while the image is kept; null: a free slot
  };
  static constexpr size_t kTableSize = 4096;  // a power of two, well above kMostImages
  static constexpr int32_t kEmpty = -1;
  // A quad seen lately, by the hash of its key: a few ways per set, the stalest replaced.
  struct Seen {
    uint64_t hash = 0;
    uint64_t frame = 0;
  };
  static constexpr size_t kSeenSets = 256;
  static constexpr size_t kSeenWays = 4;

  bool seenTheFrameBefore(uint64_t hash);
  int32_t lookUp(const ResampledKey& key, uint64_t hash) const;
  // Where `size` pixels fit in the block, letting go of images used longest ago (never this
  // frame's) until they do; false when they cannot.
  bool makeRoom(size_t size, size_t& offset);
  bool findGap(size_t size, size_t& offset) const;
  void forget(int32_t slot);
  void forgetAll();

  size_t budget_;
  size_t bytes_ = 0;
  int count_ = 0;
  long long made_ = 0;
  uint64_t frame_ = 1;
  std::unique_ptr<uint32_t[]> block_;
  std::vector<Slot> slots_;
  std::vector<int32_t> table_;    // slot of each hash, linear probing
  std::vector<int32_t> byPlace_;  // kept slots by offset into the block
  std::vector<int32_t> free_;     // free slots
  std::vector<Seen> seen_;
};

}  // namespace engine::raster
