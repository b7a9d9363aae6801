// Renders the game's character map ("font-hd.png") from a TrueType font.
// Usage: qt_fontgen FONT.ttf OUT.png
#include <cstdio>

#include "FontAtlas.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s FONT.ttf OUT.png\n", argv[0]);
    return 2;
  }
  assetgen::FontAtlas atlas;
  assetgen::RgbaImage image;
  std::string error;
  if (!atlas.loadFont(argv[1], error) ||
      !atlas.render(assetgen::AtlasLayout{}, assetgen::GlyphStyle{}, image, error) ||
      !assetgen::writePng(argv[2], image, error)) {
    std::fprintf(stderr, "qt_fontgen: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
