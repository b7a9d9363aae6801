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
  const double canonical = value == 0 ? 0.0 : value;
  uint64_t bits = 0;
  std::memcpy(&bits, &canonical, sizeof bits);
  return bits;
}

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

}  // namespace

ResampledImages::ResampledImages(size_t budget)
    : budget_(budget),
      slots_(kMostImages),
      table_(kTableSize, kEmpty),
      seen_(kSeenSets * kSeenWays) {
  byPlace_.reserve(kMostImages);
  free_.reserve(kMostImages);
  for (int32_t slot = kMostImages - 1; slot >= 0; --slot) {
    free_.push_back(slot);
  }
}

ResampledImages::~ResampledImages() { forgetAll(); }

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
    if (seen.frame < stalest->frame) {
      stalest = &seen;
    }
  }
  *stalest = {hash, frame_};
  return false;
}

int32_t ResampledImages::lookUp(const ResampledKey& key, uint64_t hash) const {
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
    if (!between) {
      table_[hole] = table_[next];
      hole = next;
    }
  }
  table_[hole] = kEmpty;
  byPlace_.erase(std::find(byPlace_.begin(), byPlace_.end(), slot));
  bytes_ -= gone.size * sizeof(uint32_t);
  --count_;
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
  forgetAll();
  block_.reset();
  budget_ = bytes;
}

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
  if (size > budget_ / sizeof(uint32_t)) {
    return false;
  }
  while (!findGap(size, offset) || free_.empty()) {
    int32_t oldest = kEmpty;
    for (const int32_t slot : byPlace_) {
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
  // Each row's span follows the pixels, in the room of this many pixels.
  constexpr long long kSpanPixels = sizeof(TexelSpan) / sizeof(uint32_t);
  static_assert(sizeof(TexelSpan) % sizeof(uint32_t) == 0 &&
                alignof(TexelSpan) <= alignof(uint32_t));
  constexpr long long kWidest = std::numeric_limits<int>::max() - kSpanPixels;
  if (grid.width() > kWidest || grid.height() > kWidest ||
      grid.width() + kSpanPixels >
          static_cast<long long>(budget_ / sizeof(uint32_t)) / grid.height()) {
    return nullptr;
  }
  const size_t width = static_cast<size_t>(grid.width());
  const size_t height = static_cast<size_t>(grid.height());
  const size_t count = width * height;
  const size_t size = count + height * kSpanPixels;
  size_t offset = 0;
  if (!makeRoom(size, offset)) {
    return nullptr;
  }
  uint32_t* pixels = block_.get() + offset;
  std::fill(pixels, pixels + count, 0u);
  const Image& source = texture.getImage();
  const std::vector<TexelSpan>& spans = texture.getRowSpans();
  resampleGrid(Source{source.pixels.data(), source.width, spans.empty() ? nullptr : spans.data(),
                      texture.isGrey()},
               region, grid, modulation, pixels);

  const int32_t slot = free_.back();
  free_.pop_back();
  Slot& made = slots_[slot];
  made.key = key;
  made.hash = hash;
  made.offset = offset;
  made.size = size;
  made.lastFrame = frame_;
  made.texture = const_cast<Texture*>(&texture);
  made.texture->retain();
  TexelSpan* rows = reinterpret_cast<TexelSpan*>(pixels + count);
  bool opaque = true;
  for (size_t y = 0; y < height; ++y) {
    rows[y] = texelSpanOf(pixels + y * width, static_cast<int>(width));
    opaque = opaque && rows[y].opaqueFirst == 0 && rows[y].opaqueEnd == static_cast<int>(width);
  }
  made.image = {pixels, rows, static_cast<int>(width), static_cast<int>(height), opaque};
  byPlace_.insert(std::upper_bound(
                      byPlace_.begin(), byPlace_.end(), slot,
                      [this](int32_t a, int32_t b) { return slots_[a].offset < slots_[b].offset; }),
                  slot);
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
