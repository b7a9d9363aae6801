#include "engine/Texture.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <limits>
#include <mutex>
#include <unordered_map>

#include "PixelMath.h"
#include "engine/Context.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

int textureDensityForScale(float scale) {
  // A scale a hair above a whole number is that number plus float noise, and its images are
  // drawn as good as unmagnified.
  constexpr float kSlack = 1e-4f;
  for (int density = 1; density < kMaxTextureDensity; ++density) {
    if (!(scale > static_cast<float>(density) + kSlack)) {
      return density;  // NaN and anything up to 1 land here on the first pass
    }
  }
  return kMaxTextureDensity;
}

std::string textureVariantName(std::string_view name, int density) {
  std::string variant(name);
  if (density == 1) {
    return variant;
  }
  const size_t slash = variant.find_last_of('/');
  const size_t dot = variant.find_last_of('.');
  const size_t at = dot != std::string::npos && (slash == std::string::npos || dot > slash)
                        ? dot
                        : variant.size();
  variant.insert(at, std::string("@").append(std::to_string(density)).append("x"));
  return variant;
}

TexelSpan texelSpanOf(const uint32_t* row, int width) {
  // Four texels at a time where four are at hand: every image made on the screen is scanned.
  const auto any = [](auto lanes) {
    const pixels::U64x2 halves = reinterpret_cast<pixels::U64x2>(lanes);
    return (halves[0] | halves[1]) != 0;
  };
  const auto opaque = [](uint32_t texel) { return (texel >> 24) == 0xFF; };
  TexelSpan span{0, width, 0, 0};
  while (span.first + 4 <= span.end && !any(pixels::load(row + span.first))) {
    span.first += 4;
  }
  while (span.first < span.end && row[span.first] == 0) {
    ++span.first;
  }
  while (span.end - 4 >= span.first && !any(pixels::load(row + span.end - 4))) {
    span.end -= 4;
  }
  while (span.end > span.first && row[span.end - 1] == 0) {
    --span.end;
  }
  for (int x = span.first; x < span.end;) {
    if (x + 4 <= span.end && !any((pixels::load(row + x) >> 24) == 0xFFu)) {
      x += 4;
      continue;
    }
    if (!opaque(row[x])) {
      ++x;
      continue;
    }
    const int start = x;
    while (x + 4 <= span.end && !any((pixels::load(row + x) >> 24) != 0xFFu)) {
      x += 4;
    }
    while (x < span.end && opaque(row[x])) {
      ++x;
    }
    if (x - start > span.opaqueEnd - span.opaqueFirst) {
      span.opaqueFirst = start;
      span.opaqueEnd = x;
    }
  }
  return span;
}

void appendTexelRuns(const uint32_t* row, int width, std::vector<TexelRun>& runs) {
  for (int x = 0; x < width;) {
    const int start = x;
    const uint32_t texel = row[x];
    while (x < width && row[x] == texel) {
      ++x;
    }
    if (x - start >= kShortestTexelRun) {
      runs.push_back({start, x});
    }
  }
}

namespace {
uint64_t nextSerial() {
  static std::atomic<uint64_t> last{0};
  return ++last;
}
}  // namespace

namespace {

// Each texel the mean of the four it stands for, every channel rounded alike: premultiplied
// colour stays premultiplied, and grey stays grey.
Image halvedImage(const Image& full) {
  Image half;
  half.width = full.width / 2;
  half.height = full.height / 2;
  half.pixels.resize(static_cast<size_t>(half.width) * static_cast<size_t>(half.height));
  const size_t stride = static_cast<size_t>(full.width);
  for (int y = 0; y < half.height; ++y) {
    const uint32_t* top = full.pixels.data() + static_cast<size_t>(2 * y) * stride;
    const uint32_t* bottom = top + stride;
    uint32_t* out = half.pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(half.width);
    for (int x = 0; x < half.width; ++x) {
      const uint32_t a = top[2 * x], b = top[2 * x + 1], c = bottom[2 * x], d = bottom[2 * x + 1];
      // Two channels at a time, each in 16 bits of its own: four of them add up to at most 1020.
      const uint32_t low = (a & 0x00FF00FFu) + (b & 0x00FF00FFu) + (c & 0x00FF00FFu) +
                           (d & 0x00FF00FFu) + 0x00020002u;
      const uint32_t high = ((a >> 8) & 0x00FF00FFu) + ((b >> 8) & 0x00FF00FFu) +
                            ((c >> 8) & 0x00FF00FFu) + ((d >> 8) & 0x00FF00FFu) + 0x00020002u;
      out[x] = ((low >> 2) & 0x00FF00FFu) | (((high >> 2) & 0x00FF00FFu) << 8);
    }
  }
  return half;
}

}  // namespace

Texture::Texture(std::string name, Image image, int density)
    : Texture(std::move(name), std::make_shared<const Image>(std::move(image)), density) {}

Texture::Texture(std::string name, std::shared_ptr<const Image> image, int density)
    : Texture(std::move(name), std::move(image), density, Halving::Allowed) {}

Texture::Texture(std::string name, std::shared_ptr<const Image> image, int density, Halving halving)
    : name_(std::move(name)), serial_(nextSerial()), image_(std::move(image)), density_(density) {
  if (density_ < 1 || image_->width % density_ != 0 || image_->height % density_ != 0) {
    density_ = 1;
  }
  opaque_ = !image_->pixels.empty();
  for (uint32_t pixel : image_->pixels) {
    if ((pixel >> 24) != 0xFF) {
      opaque_ = false;
      break;
    }
  }
  grey_ = std::all_of(image_->pixels.begin(), image_->pixels.end(), [](uint32_t pixel) {
    const uint32_t green = (pixel >> 8) & 0xFFu;
    return ((pixel >> 16) & 0xFFu) == green && (pixel & 0xFFu) == green;
  });
  const Image& texels = *image_;
  if (texels.width > 0 && texels.height > 0 &&
      texels.pixels.size() == static_cast<size_t>(texels.width) * texels.height) {
    rowSpans_.resize(static_cast<size_t>(texels.height));
    // Grey art (the pieces', the glows') is what is filtered frame after frame; other images
    // mostly stand still and are copied, so they keep no runs.
    if (grey_) {
      runStarts_.reserve(static_cast<size_t>(texels.height) + 1);
    }
    for (int y = 0; y < texels.height; ++y) {
      const uint32_t* row = texels.pixels.data() + static_cast<size_t>(y) * texels.width;
      rowSpans_[static_cast<size_t>(y)] = texelSpanOf(row, texels.width);
      if (grey_) {
        runStarts_.push_back(static_cast<uint32_t>(runs_.size()));
        appendTexelRuns(row, texels.width, runs_);
      }
    }
    if (grey_) {
      runStarts_.push_back(static_cast<uint32_t>(runs_.size()));
      runs_.shrink_to_fit();
    }
    if (grey_ && halving == Halving::Allowed && texels.width % 2 == 0 && texels.height % 2 == 0 &&
        static_cast<long long>(texels.width) * texels.height >= kHalvedFromTexels) {
      auto* halved =
          new Texture(name_ + " (half size)", std::make_shared<const Image>(halvedImage(texels)), 1,
                      Halving::Never);
      halved_ = RefPtr<Texture>(halved);
      halved->release();  // halved_ holds the only reference
    }
  }
}

namespace {
// Decoded image files of the program, by path, with the size and time of change they had, and
// when they were last used: asked for by a texture cache, or held by a texture at a trim.
class DecodedImages {
 public:
  std::shared_ptr<const Image> get(const std::string& path, std::string& error) {
    struct stat info {};
    const bool known = stat(path.c_str(), &info) == 0;
    // Held while decoding: a context that wants the same image meanwhile waits for it instead
    // of decoding it again.
    std::lock_guard lock(mutex_);
    ++uses_;
    if (auto found = images_.find(path); known && found != images_.end() &&
                                         found->second.size == info.st_size &&
                                         found->second.changed == info.st_mtim.tv_sec &&
                                         found->second.changedNanos == info.st_mtim.tv_nsec) {
      found->second.lastUse = uses_;
      return found->second.image;
    }
    auto image = std::make_shared<Image>();
    if (!decodeImageFile(path, *image, error)) {
      return nullptr;
    }
    if (known) {
      if (auto old = images_.find(path); old != images_.end()) {
        bytes_ -= bytesOf(*old->second.image);
      }
      images_[path] = {image, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec, uses_};
      bytes_ += bytesOf(*image);
    }
    return image;
  }

  // Lets go of the images nothing else holds, least recently used first, until those left come
  // to no more than `keep` bytes. An image in use now counts as used now.
  void trim(size_t keep) {
    std::lock_guard lock(mutex_);
    ++uses_;
    std::vector<std::unordered_map<std::string, Entry>::iterator> unused;
    size_t unusedBytes = 0;
    for (auto it = images_.begin(); it != images_.end(); ++it) {
      if (it->second.image.use_count() > 1) {
        it->second.lastUse = uses_;
      } else {
        unused.push_back(it);
        unusedBytes += bytesOf(*it->second.image);
      }
    }
    std::sort(unused.begin(), unused.end(),
              [](const auto& a, const auto& b) { return a->second.lastUse < b->second.lastUse; });
    for (auto it : unused) {
      if (unusedBytes <= keep) {
        break;
      }
      const size_t bytes = bytesOf(*it->second.image);
      unusedBytes -= bytes;
      bytes_ -= bytes;
      images_.erase(it);
    }
  }

  size_t bytes() {
    std::lock_guard lock(mutex_);
    return bytes_;
  }

 private:
  struct Entry {
    std::shared_ptr<const Image> image;
    off_t size = 0;
    time_t changed = 0;
    long changedNanos = 0;
    uint64_t lastUse = 0;
  };
  static size_t bytesOf(const Image& image) { return image.pixels.size() * sizeof(uint32_t); }

  std::mutex mutex_;
  std::unordered_map<std::string, Entry> images_;
  uint64_t uses_ = 0;
  size_t bytes_ = 0;
};

DecodedImages& decodedImages() {
  static DecodedImages* images = new DecodedImages();  // kept to the end, like the files
  return *images;
}

constexpr size_t kNoBudget = std::numeric_limits<size_t>::max();
std::atomic<size_t> unusedImageBudget{kNoBudget};
}  // namespace

void setUnusedImageBudget(size_t bytesAtDensityOne) { unusedImageBudget = bytesAtDensityOne; }

size_t decodedImageBytes() { return decodedImages().bytes(); }

void TextureCache::letGoOfUnused() {
  const size_t budget = unusedImageBudget;
  if (budget == kNoBudget) {
    return;
  }
  for (auto it = textures_.begin(); it != textures_.end();) {
    const bool unused = it->second->referenceCount() == 1 && added_.count(it->first) == 0;
    it = unused ? textures_.erase(it) : std::next(it);
  }
  const size_t square = static_cast<size_t>(density_) * static_cast<size_t>(density_);
  decodedImages().trim(budget > kNoBudget / square ? kNoBudget : budget * square);
}

TextureCache& TextureCache::shared() { return Context::current().textureCache(); }

void TextureCache::setDrawScale(float scale) {
  const int density = textureDensityForScale(scale);
  if (density == density_) {
    return;
  }
  density_ = density;
  for (auto it = textures_.begin(); it != textures_.end();) {
    it = added_.count(it->first) != 0 ? std::next(it) : textures_.erase(it);
  }
  failed_.clear();
}

Texture* TextureCache::get(std::string_view name) {
  if (auto found = textures_.find(name); found != textures_.end()) {
    return found->second.get();
  }
  if (name.empty() || failed_.find(name) != failed_.end()) {
    return nullptr;
  }
  return load(name);
}

// The cache's density first, then the ones above it, then those below: a missing variant
// costs sharpness, never the image.
Texture* TextureCache::load(std::string_view name) {
  int order[kMaxTextureDensity];
  int count = 0;
  for (int density = density_; density <= kMaxTextureDensity; ++density) {
    order[count++] = density;
  }
  for (int density = density_ - 1; density >= 1; --density) {
    order[count++] = density;
  }
  const std::string nameText(name);
  bool found = false;
  for (int i = 0; i < count; ++i) {
    const int density = order[i];
    const std::string path = files::assetPath(textureVariantName(name, density));
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
      continue;
    }
    found = true;
    if (Texture* texture = loadFile(nameText, path, density)) {
      return texture;
    }
  }
  if (!found) {
    // Nothing to read: the decoder says why, naming the file the game asked for.
    loadFile(nameText, files::assetPath(name), 1);
  }
  failed_.emplace(nameText, true);
  return nullptr;
}

Texture* TextureCache::loadFile(const std::string& name, const std::string& path, int density) {
  std::string error;
  std::shared_ptr<const Image> image = decodedImages().get(path, error);
  if (image == nullptr) {
    log(LogLevel::Error, "texture", "cannot load image '%s' (%s): %s", name.c_str(), path.c_str(),
        error.c_str());
    return nullptr;
  }
  if (image->width % density != 0 || image->height % density != 0) {
    log(LogLevel::Error, "texture",
        "cannot load image '%s' (%s): %d x %d pixels is no whole number of units at density %d",
        name.c_str(), path.c_str(), image->width, image->height, density);
    return nullptr;
  }
  auto* texture = new Texture(name, std::move(image), density);
  RefPtr<Texture> held(texture);
  texture->release();  // the cache's RefPtr holds the only reference
  return textures_.insert_or_assign(name, std::move(held)).first->second.get();
}

Texture* TextureCache::add(std::string_view name, Image image) {
  auto* texture = new Texture(std::string(name), std::move(image));
  RefPtr<Texture> held(texture);
  texture->release();  // the cache's RefPtr holds the only reference
  failed_.erase(std::string(name));
  added_.insert_or_assign(std::string(name), true);
  auto [where, inserted] = textures_.insert_or_assign(std::string(name), std::move(held));
  (void)inserted;
  return where->second.get();
}

void TextureCache::clear() {
  textures_.clear();
  failed_.clear();
  added_.clear();
}

}  // namespace engine
