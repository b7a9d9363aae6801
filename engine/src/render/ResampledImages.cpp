/*
 * Keeps scaled images of textures between frames, so that a quad drawn the same way again can
 * reuse pixels already resampled. A lookup hashes the key and probes an open-addressed table; on a
 * miss, an image is made only if the same hash was also asked for in the previous frame. Pixels
 * live in one block bounded by the budget, with slots listed in order of offset so that gaps can
 * be found between them. When there is no room, the images unused for longest are dropped, but not
 * those used in the current frame. The table, the ordered list, the free slots and the texture
 * references describe the same set of images and must change together.
 */
#include "ResampledImages.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/Texture.h"

namespace engine::raster {

namespace {

uint64_t mix(uint64_t hash, uint64_t value) {
  return hash ^ (value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2));
}

// memcpy, not std::bit_cast: the WebAssembly toolchain's C++ library has no bit_cast.
uint64_t bitsOf(double value) {
  // Zero and minus zero compare equal but differ in their bits; folding them together lets equal
  // keys have equal hashes.
  const double canonical = value == 0 ? 0.0 : value;
  uint64_t bits = 0;
  std::memcpy(&bits, &canonical, sizeof bits);
  return bits;
}

}  // namespace

uint64_t hashOf(const ResampledKey& key) {
  uint64_t hash = reinterpret_cast<uintptr_t>(key.texture);
  for (const double value : {key.s0, key.s1, key.t0, key.t1, key.rowS, key.rowT}) {
    hash = mix(hash, bitsOf(value));
  }
  for (const long long value : {key.width, key.height, key.s, key.t, key.ds, key.dt}) {
    hash = mix(hash, static_cast<uint64_t>(value));
  }
  hash = mix(hash, key.modulation);
  // The low bits pick a set and a table place: spread every bit into them.
  hash ^= hash >> 33;
  hash *= 0xFF51AFD7ED558CCDull;
  hash ^= hash >> 33;
  return hash;
}

// Counted in 32-bit pixels: the rows come first, then kSpanPixels for each row's TexelSpan. An
// image 100 wide and 50 high takes 5000 + 50 × kSpanPixels.
size_t imagePixels(const GridPart& part) {
  const size_t width = static_cast<size_t>(part.width());
  const size_t height = static_cast<size_t>(part.height());
  return width * height + height * kSpanPixels;
}

void resampleImageRows(const Texture& texture, const Region& region, const Grid& grid,
                       const Modulation& modulation, const GridPart& part, uint32_t* place,
                       int rowBegin, int rowEnd) {
  const int width = static_cast<int>(part.width());
  const Source texels = sourceOf(texture);
  TexelSpan* rows = reinterpret_cast<TexelSpan*>(place + static_cast<size_t>(width) *
                                                             static_cast<size_t>(part.height()));
  // A few rows at a time, each cleared just before it is drawn, while it is still at hand.
  constexpr int kRowsAtOnce = 16;
  // Rows 0 to 40 are done as 0–16, 16–32 and 32–40; the spans are read from the finished pixels,
  // so they come last.
  for (int first = rowBegin; first < rowEnd; first += kRowsAtOnce) {
    const int last = std::min(rowEnd, first + kRowsAtOnce);
    std::fill(place + static_cast<size_t>(first) * width, place + static_cast<size_t>(last) * width,
              0u);
    resampleGrid(texels, region, grid, modulation, part, first, last, place);
    for (int y = first; y < last; ++y) {
      rows[y] = texelSpanOf(place + static_cast<size_t>(y) * width, width);
    }
  }
}

// Call this only after every row has been resampled, since it reads the spans stored behind the
// pixels. The result points into that memory and copies nothing.
ResampledImage madeImage(const GridPart& part, uint32_t* place) {
  const int width = static_cast<int>(part.width());
  const int height = static_cast<int>(part.height());
  const TexelSpan* rows = reinterpret_cast<const TexelSpan*>(
      place + static_cast<size_t>(width) * static_cast<size_t>(height));
  bool opaque = true;
  for (int y = 0; y < height && opaque; ++y) {
    opaque = rows[y].opaqueFirst == 0 && rows[y].opaqueEnd == width;
  }
  return {place, rows, width, height, opaque};
}

ResampledImages::ResampledImages(size_t budget)
    : budget_(budget),
      slots_(kMostImages),
      table_(kTableSize, kEmpty),
      seen_(kSeenSets * kSeenWays) {
  byPlace_.reserve(kMostImages);
  free_.reserve(kMostImages);
  // Pushed in descending order, so that slot 0 is the first taken from the back.
  for (int32_t slot = kMostImages - 1; slot >= 0; --slot) {
    free_.push_back(slot);
  }
}

ResampledImages::~ResampledImages() { forgetAll(); }

// True only when the hash was last asked for exactly one frame ago: stamped in frame 5, it gives
// true in frame 6, but false if next asked for in frame 7. A clash of hashes can only make an
// image early, because lookUp compares whole keys.
bool ResampledImages::seenTheFrameBefore(uint64_t hash) {
  Seen* set = &seen_[(hash % kSeenSets) * kSeenWays];
  Seen* stalest = set;
  for (size_t way = 0; way < kSeenWays; ++way) {
    Seen& seen = set[way];
    if (seen.hash == hash && seen.frame != 0) {
      const bool steady = seen.frame + 1 == frame_;
      seen.frame = frame_;
      return steady;
    }
    // A frame of 0 marks an unused way, so those are filled before any used one is replaced.
    if (seen.frame < stalest->frame) {
      stalest = &seen;
    }
  }
  *stalest = {hash, frame_};
  return false;
}

int32_t ResampledImages::lookUp(const ResampledKey& key, uint64_t hash) const {
  // The walk stops only at a match or an empty place, so the table must never be full.
  for (size_t place = hash & (kTableSize - 1);; place = (place + 1) & (kTableSize - 1)) {
    const int32_t slot = table_[place];
    if (slot == kEmpty) {
      return kEmpty;
    }
    if (slots_[slot].hash == hash && slots_[slot].key == key) {
      return slot;
    }
  }
}

void ResampledImages::forget(int32_t slot) {
  Slot& gone = slots_[slot];
  // Out of the table, moving back the entries after it that would no longer be found.
  size_t hole = gone.hash & (kTableSize - 1);
  while (table_[hole] != slot) {
    hole = (hole + 1) & (kTableSize - 1);
  }
  for (size_t next = (hole + 1) & (kTableSize - 1); table_[next] != kEmpty;
       next = (next + 1) & (kTableSize - 1)) {
    const size_t home = slots_[table_[next]].hash & (kTableSize - 1);
    // The entry at `next` may fill the hole when its home is not between the hole and it.
    const bool between =
        hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
    // With the hole at 5 and the entry at 7, a home of 6 stays, as its search starts past the
    // hole; a home of 4 moves to 5, or its search would stop there. The second form of the test
    // covers a walk that has wrapped round the table's end.
    if (!between) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = kEmpty;
  byPlace_.erase(std::find(byPlace_.begin(), byPlace_.end(), slot));
  bytes_ -= gone.size * sizeof(uint32_t);
  --count_;
  // Gives back the reference taken in find when the image was made.
  gone.texture->release();
  gone.texture = nullptr;
  free_.push_back(slot);
}

void ResampledImages::forgetAll() {
  while (!byPlace_.empty()) {
    forget(byPlace_.back());
  }
}

void ResampledImages::setBudget(size_t bytes) {
  // The images point into the block, so they go before it does; the next miss in find allocates
  // one of the new size.
  forgetAll();
  block_.reset();
  budget_ = bytes;
}

// Takes the first gap that fits. With images at 0–100 and 300–400, a size of 150 goes to 100,
// while 250 goes to 400 if the capacity reaches 650. The subtraction relies on byPlace_ being
// sorted and the images not overlapping.
bool ResampledImages::findGap(size_t size, size_t& offset) const {
  const size_t capacity = budget_ / sizeof(uint32_t);
  size_t end = 0;  // of the images before the gap
  for (const int32_t slot : byPlace_) {
    if (slots_[slot].offset - end >= size) {
      offset = end;
      return true;
    }
    end = slots_[slot].offset + slots_[slot].size;
  }
  if (capacity - end >= size) {
    offset = end;
    return true;
  }
  return false;
}

bool ResampledImages::makeRoom(size_t size, size_t& offset) {
  // Checked first, so that an image too big for the whole block doesn't push out the others.
  if (size > budget_ / sizeof(uint32_t)) {
    return false;
  }
  // A gap alone isn't enough: a free slot is needed too. Images already dropped stay dropped even
  // if this ends in failure.
  while (!findGap(size, offset) || free_.empty()) {
    int32_t oldest = kEmpty;
    for (const int32_t slot : byPlace_) {
      // Images used in this frame are kept, because find has handed out pointers to them.
      if (slots_[slot].lastFrame != frame_ &&
          (oldest == kEmpty || slots_[slot].lastFrame < slots_[oldest].lastFrame)) {
        oldest = slot;
      }
    }
    if (oldest == kEmpty) {
      return false;
    }
    forget(oldest);
  }
  return true;
}

const ResampledImage* ResampledImages::find(const ResampledKey& key, const Texture& texture,
                                            const Region& region, const Grid& grid,
                                            const Modulation& modulation) {
  const uint64_t hash = hashOf(key);
  if (const int32_t slot = lookUp(key, hash); slot != kEmpty) {
    slots_[slot].lastFrame = frame_;
    return &slots_[slot].image;
  }
  if (!block_) {
    // Taken on the first scaled quad, a frame before its image is made; left unwritten, so
    // that the system lends its pages only as images are made.
    block_.reset(new (std::nothrow) uint32_t[budget_ / sizeof(uint32_t)]);
    if (!block_) {
      return nullptr;
    }
  }
  if (!seenTheFrameBefore(hash)) {
    return nullptr;
  }
  // Dividing the budget by the height avoids overflow in a product: with 1000 pixels and 10 rows,
  // width plus kSpanPixels may be at most 100.
  if (grid.width() > kWidestImage || grid.height() > kWidestImage ||
      static_cast<size_t>(grid.width() + kSpanPixels) >
          budget_ / sizeof(uint32_t) / static_cast<size_t>(grid.height())) {
    return nullptr;
  }
  const GridPart whole = GridPart::whole(grid);
  const size_t size = imagePixels(whole);
  size_t offset = 0;
  if (!makeRoom(size, offset)) {
    return nullptr;
  }
  uint32_t* pixels = block_.get() + offset;
  resampleImageRows(texture, region, grid, modulation, whole, pixels, 0,
                    static_cast<int>(whole.height()));
  const ResampledImage image = madeImage(whole, pixels);

  // makeRoom returned true, so there is a free slot.
  const int32_t slot = free_.back();
  free_.pop_back();
  Slot& made = slots_[slot];
  made.key = key;
  made.hash = hash;
  made.offset = offset;
  made.size = size;
  made.lastFrame = frame_;
  made.texture = const_cast<Texture*>(&texture);
  // The key holds the texture's address, so the reference is kept for as long as the image is.
  made.texture->retain();
  made.image = image;
  // The comparison reads the new slot's offset, which must therefore be set before this.
  byPlace_.insert(std::upper_bound(
                      byPlace_.begin(), byPlace_.end(), slot,
                      [this](int32_t a, int32_t b) { return slots_[a].offset < slots_[b].offset; }),
                  slot);
  // The first empty place from the hash's home, along the same path that lookUp walks.
  size_t place = hash & (kTableSize - 1);
  while (table_[place] != kEmpty) {
    place = (place + 1) & (kTableSize - 1);
  }
  table_[place] = slot;
  bytes_ += size * sizeof(uint32_t);
  ++count_;
  ++made_;
  return &made.image;
}

}  // namespace engine::raster
