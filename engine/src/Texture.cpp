/*
 * Textures are handed out by name from the current context's cache, and an image is decoded from
 * the asset folder the first time its name is asked for. A name that fails to decode is
 * remembered, so asking again returns null without reading the file or logging once more, until an
 * image is added under that name or the cache is cleared.
 */
#include "engine/Texture.h"

#include "engine/Context.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

Texture::Texture(std::string name, Image image) : name_(std::move(name)), image_(std::move(image)) {
  // Opaque needs at least one pixel and a top byte of 0xFF in each of them, so an empty image
  // counts as not opaque.
  opaque_ = !image_.pixels.empty();
  for (uint32_t pixel : image_.pixels) {
    if ((pixel >> 24) != 0xFF) {
      opaque_ = false;
      break;
    }
  }
}

TextureCache& TextureCache::shared() { return Context::current().textureCache(); }

Texture* TextureCache::get(std::string_view name) {
  if (auto found = textures_.find(name); found != textures_.end()) {
    return found->second.get();
  }
  if (name.empty() || failed_.find(name) != failed_.end()) {
    return nullptr;
  }
  const std::string path = files::assetPath(name);
  Image image;
  std::string error;
  if (!decodeImageFile(path, image, error)) {
    log(LogLevel::Error, "texture", "cannot load image '%s' (%s): %s", std::string(name).c_str(),
        path.c_str(), error.c_str());
    failed_.emplace(std::string(name), true);
    return nullptr;
  }
  return add(name, std::move(image));
}

Texture* TextureCache::add(std::string_view name, Image image) {
  auto* texture = new Texture(std::string(name), std::move(image));
  RefPtr<Texture> held(texture);
  texture->release();  // the cache's RefPtr holds the only reference
  failed_.erase(std::string(name));
  // A name already present gets the new texture in place of the old one, whose cache reference is
  // dropped.
  auto [where, inserted] = textures_.insert_or_assign(std::string(name), std::move(held));
  (void)inserted;
  return where->second.get();
}

void TextureCache::clear() {
  textures_.clear();
  failed_.clear();
}

}  // namespace engine
