// Image files through stb_image: PNG in, PNG out.

#include <emscripten/emscripten.h>
#include <stb/stb_image.h>
#include <stb/stb_image_write.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/Files.h"
#include "engine/Texture.h"

namespace engine {

namespace {

// Larger than any image of the game by far; a file that claims more is refused before its
// pixels are allocated.
constexpr long long kMostPixels = 64LL * 1024 * 1024;

// Packs four R, G, B, A bytes into one 0xAARRGGBB word, with each colour already scaled by alpha.
uint32_t premultiplied(const unsigned char* rgba) {
  const uint32_t alpha = rgba[3];
  const auto scale = [alpha](uint32_t channel) {
    if (alpha == 255u) {
      return channel;
    }
    // Rounds to nearest without a division: channel 200 at alpha 128 gives 25728, then (25728 +
    // 100) >> 8 = 100, where 200 × 128 / 255 is 100.4.
    const uint32_t product = channel * alpha + 128u;
    return (product + (product >> 8)) >> 8;  // channel × alpha / 255, rounded
  };
  return (alpha << 24) | (scale(rgba[0]) << 16) | (scale(rgba[1]) << 8) | scale(rgba[2]);
}

// stb_image allocates the pixels, so they go back through its own free function on every way out.
struct StbFree {
  void operator()(unsigned char* pixels) const { stbi_image_free(pixels); }
};

}  // namespace

// `out` is assigned only once everything has succeeded; on failure it keeps its old image and
// `error` says why.
bool decodeImageFile(const std::string& path, Image& out, std::string& error) {
  int width = 0;
  int height = 0;
  int channels = 0;
  // Reads only the header, so the size can be checked before stbi_load allocates anything.
  if (stbi_info(path.c_str(), &width, &height, &channels) == 0) {
    error = "cannot read image '" + path + "': " + stbi_failure_reason();
    return false;
  }
  // Widened before multiplying: 65536 x 65536 would overflow a 32-bit int and could slip under the
  // limit.
  if (width <= 0 || height <= 0 || static_cast<long long>(width) * height > kMostPixels) {
    error = "image '" + path + "' has an unusable size " + std::to_string(width) + " x " +
            std::to_string(height);
    return false;
  }
  // The final 4 asks for RGBA whatever the file holds, which the four-byte steps below depend on;
  // `channels` still gets the file's own count.
  std::unique_ptr<unsigned char, StbFree> pixels(
      stbi_load(path.c_str(), &width, &height, &channels, 4));
  if (!pixels) {
    error = "cannot read image '" + path + "': " + stbi_failure_reason();
    return false;
  }
  Image image;
  image.width = width;
  image.height = height;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  image.pixels.resize(count);
  for (size_t i = 0; i < count; ++i) {
    image.pixels[i] = premultiplied(pixels.get() + i * 4);
  }
  out = std::move(image);
  return true;
}

// The page's watch on memory tells the decoded images from the rest of the heap.
extern "C" EMSCRIPTEN_KEEPALIVE double qt_decoded_image_bytes() {
  return static_cast<double>(decodedImageBytes());
}

// Expects 0xAARRGGBB words and copies their bytes as they stand, without dividing the colours by
// alpha.
bool encodePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                   std::string& error) {
  if (width <= 0 || height <= 0 || pixels == nullptr ||
      static_cast<long long>(width) * height > kMostPixels) {
    error = "cannot write '" + path + "': no image to write (" + std::to_string(width) + " x " +
            std::to_string(height) + ")";
    return false;
  }
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  std::vector<unsigned char> rgba(count * 4);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    // The casts keep the low eight bits: 0xFF102030 becomes 10, 20, 30, FF.
    rgba[i * 4 + 0] = static_cast<unsigned char>(p >> 16);
    rgba[i * 4 + 1] = static_cast<unsigned char>(p >> 8);
    rgba[i * 4 + 2] = static_cast<unsigned char>(p);
    rgba[i * 4 + 3] = static_cast<unsigned char>(p >> 24);
  }
  return files::replaceFile(
      path,
      [&](int fd) {
        // Encoded straight into the new file: reopening it by name could follow a link.
        struct Sink {
          int fd;
          bool failed = false;
        } sink{fd};
        // Captures nothing, because stb takes a plain function pointer; the sink travels through
        // `context`.
        const auto put = [](void* context, void* data, int size) {
          auto* out = static_cast<Sink*>(context);
          const auto* bytes = static_cast<const char*>(data);
          // write may take fewer bytes than offered, so the rest is offered again. After a
          // failure, later chunks are dropped.
          while (size > 0 && !out->failed) {
            const ssize_t written = ::write(out->fd, bytes, static_cast<std::size_t>(size));
            if (written <= 0) {
              out->failed = true;
            } else {
              bytes += written;
              size -= static_cast<int>(written);
            }
          }
        };
        // The encoder cannot see a failed write, as its callback returns nothing; `sink.failed`
        // carries that.
        const bool encoded =
            stbi_write_png_to_func(put, &sink, width, height, 4, rgba.data(), width * 4) != 0;
        // Closed before the result is judged, so the descriptor is released even when encoding
        // failed, and a close error counts as a failure.
        const bool closed = close(fd) == 0;
        return encoded && !sink.failed && closed
                   ? std::string()
                   : std::string("the PNG encoder failed (is the storage full?)");
      },
      error);
}

}  // namespace engine
