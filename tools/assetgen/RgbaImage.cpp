/*
 * Converts between PNG files and in-memory RGBA buffers through libpng. writePng and readPng own
 * the file handle, the libpng structs and the row pointer tables, and lend them to the png*
 * helpers, which make the calls that can fail by long jump. A helper returns false after such a
 * jump, and its caller then frees the structs and builds its message from the text onPngError
 * stored. Reading takes two helpers because the pixel buffer can only be sized once the header is
 * known.
 */
#include "RgbaImage.h"

#include <png.h>

#include <cstdio>
#include <memory>

namespace assetgen {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// libpng reports errors through a callback that must not return: it longjmps back to the setjmp
// in the png* helpers below. Those helpers own nothing with a destructor and change no local after
// setjmp, so the jump skips nothing; the message lands in a string owned by their caller.
[[noreturn]] void onPngError(png_structp png, png_const_charp message) {
  *static_cast<std::string*>(png_get_error_ptr(png)) = message;
  png_longjmp(png, 1);
}

// Passing a callback that does nothing keeps libpng from printing warnings to stderr, its default.
void onPngWarning(png_structp, png_const_charp) {}

bool pngWrite(png_structp png, png_infop info, FILE* file, const RgbaImage& image,
              png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool pngReadHeader(png_structp png, png_infop info, FILE* file, PngInfo& out) {
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_init_io(png, file);
  // readPng has already consumed the 8 signature bytes, so libpng must be told not to expect them
  // again.
  png_set_sig_bytes(png, 8);
  png_read_info(png, info);
  // These are taken before the conversions are set up, so they describe the stored format: a 4-bit
  // palette file reports bit depth 4 although its rows arrive as RGBA.
  out.width = static_cast<int>(png_get_image_width(png, info));
  out.height = static_cast<int>(png_get_image_height(png, info));
  out.bitDepth = png_get_bit_depth(png, info);
  out.colorType = png_get_color_type(png, info);
  // Whatever is stored, hand back 8-bit RGBA.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  return true;
}

bool pngReadRows(png_structp png, png_bytepp rows) {
  // The jump target set in pngReadHeader died when that function returned, so this one needs its
  // own.
  if (setjmp(png_jmpbuf(png))) {
    return false;
  }
  png_read_image(png, rows);
  png_read_end(png, nullptr);
  return true;
}

}  // namespace

bool writePng(const std::string& path, const RgbaImage& image, std::string& error) {
  // A 2 x 3 image must carry exactly 2 * 3 * 4 = 24 bytes; the row pointers below rely on it.
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<size_t>(image.width) * image.height * 4) {
    error = path + ": image has no pixels or a wrong buffer size";
    return false;
  }
  FilePtr file(std::fopen(path.c_str(), "wb"));
  if (!file) {
    error = path + ": cannot open for writing";
    return false;
  }
  std::string pngError;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    error = path + ": out of memory";
    return false;
  }
  std::vector<png_bytep> rows(image.height);
  for (int y = 0; y < image.height; ++y) {
    rows[y] = const_cast<png_bytep>(image.at(0, y));
  }
  const bool written = pngWrite(png, info, file.get(), image, rows.data());
  png_destroy_write_struct(&png, &info);
  if (!written) {
    error = path + ": " + pngError;
    return false;
  }
  // stdio buffers output, so a full disk may first show at the flush; FileCloser drops fclose's
  // result.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get())) {
    error = path + ": write failed";
    return false;
  }
  return true;
}

bool readPng(const std::string& path, RgbaImage& image, PngInfo& info, std::string& error) {
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    error = path + ": cannot open for reading";
    return false;
  }
  png_byte signature[8] = {};
  if (std::fread(signature, 1, sizeof signature, file.get()) != sizeof signature ||
      png_sig_cmp(signature, 0, sizeof signature) != 0) {
    error = path + ": not a PNG file";
    return false;
  }
  std::string pngError;
  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, &pngError, onPngError, onPngWarning);
  png_infop pngInfo = png ? png_create_info_struct(png) : nullptr;
  if (!pngInfo) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    error = path + ": out of memory";
    return false;
  }
  bool ok = pngReadHeader(png, pngInfo, file.get(), info);
  // Decoding into a local leaves the caller's image untouched on failure, though info may already
  // be filled.
  RgbaImage result;
  if (ok) {
    result = RgbaImage(info.width, info.height);
    std::vector<png_bytep> rows(info.height);
    for (int y = 0; y < info.height; ++y) {
      rows[y] = result.at(0, y);
    }
    ok = pngReadRows(png, rows.data());
  }
  png_destroy_read_struct(&png, &pngInfo, nullptr);
  if (!ok) {
    error = path + ": " + pngError;
    return false;
  }
  image = std::move(result);
  return true;
}

}  // namespace assetgen
