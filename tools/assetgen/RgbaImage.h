#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assetgen {

// Straight (not premultiplied) 8-bit RGBA pixels, row 0 at the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes

  RgbaImage() = default;
  RgbaImage(int w, int h) : width(w), height(h), pixels(static_cast<size_t>(w) * h * 4, 0) {}

  uint8_t* at(int x, int y) { return &pixels[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const {
    return &pixels[(static_cast<size_t>(y) * width + x) * 4];
  }
};

// What a PNG file holds before any conversion: lets checks see the stored format.
struct PngInfo {
  int width = 0;
  int height = 0;
  int bitDepth = 0;
  int colorType = 0;  // libpng's PNG_COLOR_TYPE_*
};

// Each returns false with a message naming the file when it cannot do its job.
bool writePng(const std::string& path, const RgbaImage& image, std::string& error);
// Reads any PNG and expands it to 8-bit RGBA; `info` receives the stored format.
bool readPng(const std::string& path, RgbaImage& image, PngInfo& info, std::string& error);

}  // namespace assetgen
