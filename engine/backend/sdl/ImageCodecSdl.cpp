// Image files through SDL2_image: any format it reads, PNG for writing.

#include <SDL.h>
#include <SDL_image.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <string>

#include "engine/Files.h"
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

namespace {
// Contexts on several threads load images; SDL and SDL_image promise nothing about being used
// from several threads at once (their error state, their loaders), so one call at a time.
std::mutex& codecTurn() {
  static std::mutex turn;
  return turn;
}

// SDL keeps an error buffer for each thread that touches it and frees it only for threads SDL
// started itself; a context's thread is ours, so it frees its own buffer as it ends.
struct SdlThreadState {
  ~SdlThreadState() { SDL_TLSCleanup(); }
};

// Takes the codec's turn on behalf of the calling thread.
std::unique_lock<std::mutex> takeCodecTurn() {
  thread_local SdlThreadState state;
  (void)state;
  return std::unique_lock(codecTurn());
}
}  // namespace

bool decodeImageFile(const std::string& path, Image& out, std::string& error) {
  const auto turn = takeCodecTurn();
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
// Whether the written file ends in a PNG's closing chunk: the IEND chunk's length (0), its type
// and its CRC.
bool endsWithClosingChunk(int fd) {
  static constexpr unsigned char kEnd[12] = {0,   0,   0,    0,    'I',  'E',
                                             'N', 'D', 0xAE, 0x42, 0x60, 0x82};
  struct stat info {};
  if (fstat(fd, &info) != 0 || info.st_size < static_cast<off_t>(sizeof kEnd)) {
    return false;
  }
  unsigned char tail[sizeof kEnd] = {};
  return pread(fd, tail, sizeof tail, info.st_size - static_cast<off_t>(sizeof tail)) ==
             static_cast<ssize_t>(sizeof tail) &&
         std::memcmp(tail, kEnd, sizeof kEnd) == 0;
}

// Writes the image into the open file `fd`. Returns the reason for a failure, or empty.
std::string writePng(SDL_Surface* surface, int fd) {
  std::FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    return std::strerror(errno);
  }
  std::string failure;
  SDL_ClearError();
  SDL_RWops* out = SDL_RWFromFP(file, SDL_FALSE);
  if (out == nullptr || IMG_SavePNG_RW(surface, out, 1) != 0) {
    failure = sdlReason();
  } else if (std::fflush(file) != 0 || std::ferror(file) != 0) {
    failure = std::strerror(errno);
  } else if (!endsWithClosingChunk(fd)) {
    // SDL_image does not report a failed write (a full disk leaves a short file and success).
    failure = "the file came out incomplete (is the disk full?)";
  }
  if (std::fclose(file) != 0 && failure.empty()) {
    failure = std::strerror(errno);
  }
  return failure;
}
}  // namespace

bool encodePngFile(const std::string& path, int width, int height, const uint32_t* pixels,
                   std::string& error) {
  const auto turn = takeCodecTurn();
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
  return files::replaceFile(
      path, [&surface](int fd) { return writePng(surface.get(), fd); }, error);
}

}  // namespace engine
