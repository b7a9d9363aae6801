// Image files through SDL2_image: any format it reads, PNG for writing.

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

#include "engine/Texture.h"

namespace engine {

namespace {

struct SurfaceDeleter {
  void operator()(SDL_Surface* surface) const { SDL_FreeSurface(surface); }
};
using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

std::string sdlReason() {
  const char* reason = SDL_GetError();
  return reason != nullptr && *reason != '\0' ? reason : "unknown SDL error";
}

uint32_t premultiply(uint32_t argb) {
  const uint32_t alpha = argb >> 24;
  if (alpha == 255u) {
    return argb;
  }
  const auto scale = [alpha](uint32_t channel) {
    const uint32_t product = channel * alpha + 128u;
    return (product + (product >> 8)) >> 8;  // channel × alpha / 255, rounded
  };
  return (alpha << 24) | (scale((argb >> 16) & 0xFFu) << 16) | (scale((argb >> 8) & 0xFFu) << 8) |
         scale(argb & 0xFFu);
}

}  // namespace

bool decodeImageFile(const std::string& path, Image& out, std::string& error) {
  SDL_ClearError();
  SurfacePtr loaded(IMG_Load(path.c_str()));
  if (!loaded) {
    error = "cannot read image '" + path + "': " + sdlReason();
    return false;
  }
  SurfacePtr converted(SDL_ConvertSurfaceFormat(loaded.get(), SDL_PIXELFORMAT_ARGB8888, 0));
  if (!converted) {
    error = "cannot convert image '" + path + "' to 32-bit pixels: " + sdlReason();
    return false;
  }
  const int width = converted->w;
  const int height = converted->h;
  if (width <= 0 || height <= 0 ||
      static_cast<long long>(width) * height > std::numeric_limits<int>::max()) {
    error = "image '" + path + "' has an unusable size " + std::to_string(width) + " x " +
            std::to_string(height);
    return false;
  }
  if (SDL_LockSurface(converted.get()) != 0) {
    error = "cannot read the pixels of image '" + path + "': " + sdlReason();
    return false;
  }
  Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  const auto* bytes = static_cast<const unsigned char*>(converted->pixels);
  for (int y = 0; y < height; ++y) {
    const auto* row =
        reinterpret_cast<const uint32_t*>(bytes + static_cast<size_t>(y) * converted->pitch);
    uint32_t* target = image.pixels.data() + static_cast<size_t>(y) * width;
    for (int x = 0; x < width; ++x) {
      target[x] = premultiply(row[x]);
    }
  }
  SDL_UnlockSurface(converted.get());
  out = std::move(image);
  return true;
}

namespace {
bool endsWithClosingChunk(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    return false;
  }
  // The last 12 bytes of a PNG: the IEND chunk's length (0), its type and its CRC.
  static constexpr unsigned char kEnd[12] = {0,   0,   0,    0,    'I',  'E',
                                             'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  unsigned char tail[12] = {};
  const bool read = std::fseek(file, -12, SEEK_END) == 0 && std::fread(tail, 1, 12, file) == 12;
  std::fclose(file);
  return read && std::memcmp(tail, kEnd, sizeof kEnd) == 0;
}
}  // namespace

bool encodePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                   std::string& error) {
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      static_cast<long long>(width) * 4 > std::numeric_limits<int>::max()) {
    error = "cannot write '" + path + "': no image to write (" + std::to_string(width) + " x " +
            std::to_string(height) + ")";
    return false;
  }
  // SDL only reads the pixels here; the surface borrows them.
  SurfacePtr surface(SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<uint32_t*>(pixels), width, height, 32, width * 4, SDL_PIXELFORMAT_ARGB8888));
  if (!surface) {
    error = "cannot write '" + path + "': " + sdlReason();
    return false;
  }
  // Written beside the target and renamed over it, so a failed write never leaves half a file
  // under the real name.
  const std::string partial = path + ".partial";
  SDL_ClearError();
  if (IMG_SavePNG(surface.get(), partial.c_str()) != 0) {
    error = "cannot write '" + path + "': " + sdlReason();
    std::remove(partial.c_str());
    return false;
  }
  // SDL_image does not report a failed write (a full disk leaves a short file and success), so
  // the file must end in the PNG's closing chunk before it may replace the old one.
  if (!endsWithClosingChunk(partial)) {
    error = "cannot write '" + path + "': the file came out incomplete (is the disk full?)";
    std::remove(partial.c_str());
    return false;
  }
  if (std::rename(partial.c_str(), path.c_str()) != 0) {
    error = "cannot write '" + path + "': renaming the finished file failed";
    std::remove(partial.c_str());
    return false;
  }
  return true;
}

}  // namespace engine
