/*
 * Hands out room in one block by moving a mark forward, and fills it later in bands. A frame calls
 * reserve for its images, then makeBand for every band, then finishMaking once; only that last
 * call moves made_ on, so bands running side by side all see the same range.
 */
#include "SharedImages.h"

namespace engine::raster {

const ResampledImage* SharedImages::reserve(const Texture& texture, const Region& region,
                                            const Grid& grid, const Modulation& modulation,
                                            const GridPart& part) {
  const size_t capacity = budget_ / sizeof(uint32_t);
  // Divides instead of multiplying so huge sizes cannot overflow: with 1000 pixels left and 10
  // rows, a row may take 100, its span included.
  if (!block_ || count_ == kMostImages || part.width() <= 0 || part.height() <= 0 ||
      part.width() > kWidestImage || part.height() > kWidestImage ||
      static_cast<size_t>(part.width() + kSpanPixels) >
          (capacity - used_) / static_cast<size_t>(part.height())) {
    return nullptr;
  }
  uint32_t* place = block_.get() + used_;
  used_ += imagePixels(part);
  from_[count_] = {&texture, region, grid, modulation, part, place};
  images_[count_] = {place, nullptr, static_cast<int>(part.width()),
                     static_cast<int>(part.height()), false};
  return &images_[count_++];
}

void SharedImages::makeBand(int band, int bands) const {
  for (int i = made_; i < count_; ++i) {
    const Made& image = from_[i];
    const long long height = image.part.height();
    // Neighbouring bands share their bounds: 10 rows in 3 bands give 0-3, 3-6 and 6-10.
    resampleImageRows(*image.texture, image.region, image.grid, image.modulation, image.part,
                      image.place, static_cast<int>(height * band / bands),
                      static_cast<int>(height * (band + 1) / bands));
  }
}

void SharedImages::finishMaking() {
  for (; made_ < count_; ++made_) {
    images_[made_] = madeImage(from_[made_].part, from_[made_].place);
  }
}

}  // namespace engine::raster
