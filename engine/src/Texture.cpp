#include "engine/Texture.h"

#include <sys/stat.h>

#include <mutex>
#include <unordered_map>

#include "engine/Context.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

Texture::Texture(std::string name, Image image)
    : Texture(std::move(name), std::make_shared<const Image>(std::move(image))) {}

Texture::Texture(std::string name, std::shared_ptr<const Image> image)
    : name_(std::move(name)), image_(std::move(image)) {
  opaque_ = !image_->pixels.empty();
  for (uint32_t pixel : image_->pixels) {
    if ((pixel >> 24) != 0xFF) {
      opaque_ = false;
      break;
    }
  }
}

namespace {
// Decoded image files of the program, by path, with the size and time of change they had.
class DecodedImages {
 public:
  std::shared_ptr<const Image> get(const std::string& path, std::string& error) {
    struct stat info {};
    const bool known = stat(path.c_str(), &info) == 0;
    // Held while decoding: a context that wants the same image meanwhile waits for it instead
    // of decoding it again.
    std::lock_guard lock(mutex_);
    if (auto found = images_.find(path); known && found != images_.end() &&
                                         found->second.size == info.st_size &&
                                         found->second.changed == info.st_mtim.tv_sec &&
                                         found->second.changedNanos == info.st_mtim.tv_nsec) {
      return found->second.image;
    }
    auto image = std::make_shared<Image>();
    if (!decodeImageFile(path, *image, error)) {
      return nullptr;
    }
    if (known) {
      images_[path] = {image, info.st_size, info.st_mtim.tv_sec, info.st_mtim.tv_nsec};
    }
    return image;
  }

 private:
  struct Entry {
    std::shared_ptr<const Image> image;
    off_t size = 0;
    time_t changed = 0;
    long changedNanos = 0;
  };
  std::mutex mutex_;
  std::unordered_map<std::string, Entry> images_;
};

DecodedImages& decodedImages() {
  static DecodedImages* images = new DecodedImages();  // kept to the end, like the files
  return *images;
}
}  // namespace

TextureCache& TextureCache::shared() { return Context::current().textureCache(); }

Texture* TextureCache::get(std::string_view name) {
  if (auto found = textures_.find(name); found != textures_.end()) {
    return found->second.get();
  }
  if (name.empty() || failed_.find(name) != failed_.end()) {
    return nullptr;
  }
  const std::string path = files::assetPath(name);
  std::string error;
  std::shared_ptr<const Image> image = decodedImages().get(path, error);
  if (image == nullptr) {
    log(LogLevel::Error, "texture", "cannot load image '%s' (%s): %s", std::string(name).c_str(),
        path.c_str(), error.c_str());
    failed_.emplace(std::string(name), true);
    return nullptr;
  }
  return add(name, std::move(image));
}

Texture* TextureCache::add(std::string_view name, Image image) {
  return add(name, std::make_shared<const Image>(std::move(image)));
}

Texture* TextureCache::add(std::string_view name, std::shared_ptr<const Image> image) {
  auto* texture = new Texture(std::string(name), std::move(image));
  RefPtr<Texture> held(texture);
  texture->release();  // the cache's RefPtr holds the only reference
  failed_.erase(std::string(name));
  auto [where, inserted] = textures_.insert_or_assign(std::string(name), std::move(held));
  (void)inserted;
  return where->second.get();
}

void TextureCache::clear() {
  textures_.clear();
  failed_.clear();
}

}  // namespace engine
