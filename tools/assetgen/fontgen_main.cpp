// Renders the game's character map ("font-hd.png") from a TrueType font, at 1 pixel per unit or
// at the density given.
// Usage: qt_fontgen FONT.ttf OUT.png [DENSITY]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FontAtlas.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: %s FONT.ttf OUT.png [DENSITY]\n", argv[0]);
    return 2;
  }
  int density = 1;
  if (argc == 4) {
    char* end = nullptr;
    const long value = std::strtol(argv[3], &end, 10);
    if (end == argv[3] || *end != '\0' || value < 1 || value > 8) {
      std::fprintf(stderr, "qt_fontgen: density '%s' is not a whole number from 1 to 8\n", argv[3]);
      return 2;
    }
    density = static_cast<int>(value);
  }
  assetgen::FontAtlas atlas;
  assetgen::RgbaImage image;
  std::string error;
  if (!atlas.loadFont(argv[1], error) ||
      !atlas.render(assetgen::AtlasLayout{}.atDensity(density),
                    assetgen::GlyphStyle{}.atDensity(density), image, error) ||
      !assetgen::writePng(argv[2], image, error)) {
    std::fprintf(stderr, "qt_fontgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
