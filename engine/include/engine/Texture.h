#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"

namespace engine {

// A decoded image: premultiplied-alpha 0xAARRGGBB pixels, row 0 at the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

class Texture : public Ref {
 public:
  Texture(std::string name, Image image);

  const std::string& getName() const { return name_; }
  int getWidth() const { return image_.width; }
  int getHeight() const { return image_.height; }
  const Image& getImage() const { return image_; }
  // Every texel is fully opaque: the canvas may copy instead of blending.
  bool isOpaque() const { return opaque_; }

 private:
  std::string name_;
  Image image_;
  bool opaque_ = false;
};

// Textures by asset file name, loaded on first use and kept for the life of the context.
// A file that cannot be loaded is reported once, naming the file, and yields null.
class TextureCache {
 public:
  // The cache of the calling thread's current context.
  static TextureCache& shared();

  Texture* get(std::string_view name);
  // Registers an image under a name without a file (tests, generated images).
  Texture* add(std::string_view name, Image image);
  void clear();
  size_t size() const { return textures_.size(); }

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, RefPtr<Texture>, Hash, std::equal_to<>> textures_;
  std::unordered_map<std::string, bool, Hash, std::equal_to<>> failed_;
};

// Image files, implemented by the platform backend.
bool decodeImageFile(const std::string& path, Image& out, std::string& error);
bool encodePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                   std::string& error);

}  // namespace engine
