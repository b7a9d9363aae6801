#pragma once

#include <memory>
#include <string>

#include "RgbaImage.h"

namespace assetgen {

// How the game's character-map label reads the image: cells of cellWidth x cellHeight in code
// order from firstChar, left to right, then row by row downwards.
struct AtlasLayout {
  int cellWidth = 32;
  int cellHeight = 56;
  int columns = 16;
  int firstChar = 32;
  int charCount = 96;  // the space up to DEL
  int density = 1;     // pixels per unit; the cell sizes above are in pixels

  int rows() const { return (charCount + columns - 1) / columns; }
  // The same map with `density` pixels per unit: every cell `density` times as wide and tall.
  AtlasLayout atDensity(int density) const;
};

// Labels are drawn untinted over many backdrops, so every glyph carries its own colours: a light
// fill with a dark outline and a soft drop shadow. Colours are 0xRRGGBB.
struct GlyphStyle {
  double capHeight = 29.0;   // pixels from baseline to the top of 'H'
  double widthFactor = 0.9;  // horizontal scale: keeps wide letters inside the narrow cell
  double outline = 2.6;      // outline thickness in pixels
  double shadowX = 1.0;      // drop shadow offset in pixels
  double shadowY = 2.0;
  double shadowAlpha = 0.55;
  unsigned fillTop = 0xFFFFFF;
  unsigned fillBottom = 0xFFE9A8;
  unsigned outlineColor = 0x1C2340;
  unsigned shadowColor = 0x000000;
  int margin = 1;  // transparent pixels kept at every cell edge, so filtering never bleeds

  // The same look with `density` pixels per unit: every length `density` times as long.
  GlyphStyle atDensity(int density) const;
};

// Renders the glyphs of one font into a character-map image, each glyph centred horizontally in
// its cell and all of them on one baseline, so that a row of cells reads as a line of text.
class FontAtlas {
 public:
  FontAtlas();
  ~FontAtlas();
  FontAtlas(const FontAtlas&) = delete;
  FontAtlas& operator=(const FontAtlas&) = delete;

  bool loadFont(const std::string& fontPath, std::string& error);
  bool render(const AtlasLayout& layout, const GlyphStyle& style, RgbaImage& atlas,
              std::string& error);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace assetgen
