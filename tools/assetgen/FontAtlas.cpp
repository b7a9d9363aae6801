/*
 * Draws the characters of a font into a grid image with FreeType. loadFont must succeed before
 * render, which measures a capital H to size the font, sets the stroker and fixes one baseline for
 * the whole atlas, then hands each character to Impl::renderGlyph. That fits the outline into its
 * cell, rasterises the fill and a thickened border into two Coverage masks, and blends shadow,
 * outline and fill into the cell's pixels. The face and the stroker live in Impl, so the settings
 * made in render carry over to every glyph.
 */
#include "FontAtlas.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_OUTLINE_H
#include FT_STROKER_H

#include <algorithm>
#include <cmath>
#include <vector>

namespace assetgen {
namespace {

constexpr double kFixed = 64.0;  // FreeType's 26.6 fixed point

// Coverage of one glyph layer inside a cell, 0..1 per pixel.
struct Coverage {
  int width;
  int height;
  std::vector<float> values;

  Coverage(int w, int h) : width(w), height(h), values(static_cast<size_t>(w) * h, 0.0f) {}
  // Outside the cell the coverage is 0, so the shadow lookup may reach past the edges without a
  // check of its own.
  float get(int x, int y) const {
    return (x < 0 || y < 0 || x >= width || y >= height) ? 0.0f : values[y * width + x];
  }
};

struct Rgb {
  double r, g, b;
};

// Splits 0xRRGGBB into channels from 0 to 1: 0xFFE9A8 gives about 1.0, 0.914 and 0.659.
Rgb toRgb(unsigned color) {
  return {((color >> 16) & 0xFF) / 255.0, ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0};
}

// Rasterises an outline glyph and adds it to `coverage` with its origin at (0, baseline).
bool rasterise(FT_Glyph glyph, int baseline, Coverage& coverage) {
  FT_Glyph bitmapGlyph = glyph;
  // The last argument, 0, tells FreeType to keep the source glyph, so the caller still owns it.
  // The call points bitmapGlyph at a new object, which is the one released at the end.
  if (FT_Glyph_To_Bitmap(&bitmapGlyph, FT_RENDER_MODE_NORMAL, nullptr, 0) != 0) {
    return false;
  }
  const auto* rendered = reinterpret_cast<FT_BitmapGlyph>(bitmapGlyph);
  const FT_Bitmap& bitmap = rendered->bitmap;
  for (unsigned row = 0; row < bitmap.rows; ++row) {
    for (unsigned column = 0; column < bitmap.width; ++column) {
      const int x = rendered->left + static_cast<int>(column);
      // FreeType counts top upwards from the baseline, while image rows run downwards. With the
      // baseline at 43 and top at 29, the first bitmap row lands on row 14.
      const int y = baseline - rendered->top + static_cast<int>(row);
      if (x < 0 || y < 0 || x >= coverage.width || y >= coverage.height) {
        continue;
      }
      // Rows are pitch bytes apart, which need not equal the bitmap's width.
      const float value = bitmap.buffer[row * bitmap.pitch + column] / 255.0f;
      coverage.values[y * coverage.width + x] =
          std::max(coverage.values[y * coverage.width + x], value);
    }
  }
  FT_Done_Glyph(bitmapGlyph);
  return true;
}

}  // namespace

// Multiplies what is already there, so density 2 followed by 3 gives 6. Columns and character
// codes stay, which leaves each character in the same place in the grid.
AtlasLayout AtlasLayout::atDensity(int density) const {
  AtlasLayout scaled = *this;
  scaled.cellWidth *= density;
  scaled.cellHeight *= density;
  scaled.density *= density;
  return scaled;
}

// Scales only the lengths: the width factor, the shadow's opacity and the colours don't depend on
// pixel size. Use it with the same density as the layout, since render combines the two.
GlyphStyle GlyphStyle::atDensity(int density) const {
  GlyphStyle scaled = *this;
  scaled.capHeight *= density;
  scaled.outline *= density;
  scaled.shadowX *= density;
  scaled.shadowY *= density;
  scaled.margin *= density;
  return scaled;
}

struct FontAtlas::Impl {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  FT_Stroker stroker = nullptr;
  std::string fontPath;

  // The stroker and the face belong to the library, so the library is closed last. The checks
  // allow for a load that stopped halfway.
  ~Impl() {
    if (stroker) FT_Stroker_Done(stroker);
    if (face) FT_Done_Face(face);
    if (library) FT_Done_FreeType(library);
  }

  bool renderGlyph(unsigned long code, const AtlasLayout& layout, const GlyphStyle& style,
                   int baseline, int cellX, int cellY, RgbaImage& atlas, std::string& error);
};

FontAtlas::FontAtlas() : impl_(std::make_unique<Impl>()) {}
FontAtlas::~FontAtlas() = default;

bool FontAtlas::loadFont(const std::string& fontPath, std::string& error) {
  impl_->fontPath = fontPath;
  if (!impl_->library && FT_Init_FreeType(&impl_->library) != 0) {
    error = "cannot start FreeType";
    return false;
  }
  if (FT_New_Face(impl_->library, fontPath.c_str(), 0, &impl_->face) != 0) {
    error = fontPath + ": not a font FreeType can read";
    return false;
  }
  // Bitmap-only fonts are refused because sizing, squeezing and stroking all work on outlines.
  if (!FT_IS_SCALABLE(impl_->face)) {
    error = fontPath + ": not a scalable font";
    return false;
  }
  if (FT_Stroker_New(impl_->library, &impl_->stroker) != 0) {
    error = "cannot make a FreeType stroker";
    return false;
  }
  return true;
}

bool FontAtlas::render(const AtlasLayout& layout, const GlyphStyle& style, RgbaImage& atlas,
                       std::string& error) {
  FT_Face face = impl_->face;
  if (!face) {
    error = "no font loaded";
    return false;
  }
  // Size the font so that a capital H is capHeight pixels tall.
  if (FT_Load_Char(face, 'H', FT_LOAD_NO_SCALE | FT_LOAD_NO_BITMAP) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    error = impl_->fontPath + ": has no outline for 'H'";
    return false;
  }
  FT_BBox capBox;
  FT_Outline_Get_CBox(&face->glyph->outline, &capBox);
  // The H was loaded unscaled, so its box is in font units. For a font with 1000 units per em and
  // an H of 700, a capHeight of 29 needs an em of about 41.4 pixels.
  const double emHeight = style.capHeight * face->units_per_EM / static_cast<double>(capBox.yMax);
  const double emWidth = emHeight * style.widthFactor;
  // At 72 dpi one point is one pixel, so the sizes can be given in pixels. Width and height are
  // set apart to apply the width factor.
  if (FT_Set_Char_Size(face, std::lround(emWidth * kFixed), std::lround(emHeight * kFixed), 72,
                       72) != 0) {
    error = impl_->fontPath + ": cannot be set to the glyph size";
    return false;
  }
  // The radius is how far the border reaches beyond the glyph's edge, so it equals the outline's
  // thickness.
  FT_Stroker_Set(impl_->stroker, std::lround(style.outline * kFixed), FT_STROKER_LINECAP_ROUND,
                 FT_STROKER_LINEJOIN_ROUND, 0);

  atlas = RgbaImage(layout.columns * layout.cellWidth, layout.rows() * layout.cellHeight);
  // Capitals sit in the middle of the cell; descenders use the room below. The baseline is
  // rounded to a whole unit, so that it lies at the same height at every density.
  const double unitCell = layout.cellHeight / static_cast<double>(layout.density);
  const double unitCap = style.capHeight / layout.density;
  // With the default sizes this is (56 - 29) / 2 + 29 = 42.5, rounded to 43. At density 2 the unit
  // sizes are the same, so the baseline is exactly 86. This holds only if layout and style were
  // scaled alike.
  const int baseline =
      layout.density * static_cast<int>(std::lround((unitCell - unitCap) / 2.0 + unitCap));
  for (int i = 0; i < layout.charCount; ++i) {
    const unsigned long code = static_cast<unsigned long>(layout.firstChar + i);
    // With the default layout, 'A' (65) has i = 33, so it goes to column 1 of row 2, at pixel (32,
    // 112).
    const int cellX = (i % layout.columns) * layout.cellWidth;
    const int cellY = (i / layout.columns) * layout.cellHeight;
    if (!impl_->renderGlyph(code, layout, style, baseline, cellX, cellY, atlas, error)) {
      return false;
    }
  }
  return true;
}

bool FontAtlas::Impl::renderGlyph(unsigned long code, const AtlasLayout& layout,
                                  const GlyphStyle& style, int baseline, int cellX, int cellY,
                                  RgbaImage& atlas, std::string& error) {
  const FT_UInt index = FT_Get_Char_Index(face, code);
  if (index == 0 || code == ' ') {
    return true;  // nothing to draw: the cell stays transparent
  }
  // Without hinting the outline keeps its designed shape, not one fitted to the pixel grid before
  // it is squeezed and moved.
  if (FT_Load_Glyph(face, index, FT_LOAD_NO_BITMAP | FT_LOAD_NO_HINTING) != 0 ||
      face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) {
    error = fontPath + ": cannot load the glyph of character " + std::to_string(code);
    return false;
  }
  FT_Outline& outline = face->glyph->outline;
  FT_BBox box;
  FT_Outline_Get_CBox(&outline, &box);
  if (box.xMax <= box.xMin) {
    return true;  // an empty glyph (a control character)
  }

  // Wide glyphs are narrowed, tall ones shrunk about the baseline, until ink, outline and
  // shadow fit inside the cell's margins.
  const double border = style.outline;
  // The border takes room on both sides, the shadow only to the right and below. With the defaults
  // 23.8 pixels are left for the ink, so a glyph 28 wide is narrowed to 0.85 of its width.
  const double roomX = layout.cellWidth - 2.0 * style.margin - 2.0 * border - style.shadowX;
  const double roomUp = baseline - style.margin - border;
  const double roomDown = layout.cellHeight - style.margin - baseline - border - style.shadowY;
  const double inkWidth = (box.xMax - box.xMin) / kFixed;
  const double squeezeX = std::min(1.0, roomX / inkWidth);
  const double up = box.yMax / kFixed, down = -box.yMin / kFixed;
  // The parts above and below the baseline are tested apart, and the tighter one decides. A glyph
  // with nothing on one side isn't limited there, which also avoids dividing by zero.
  const double squeezeY =
      std::min({1.0, up > 0 ? roomUp / up : 1.0, down > 0 ? roomDown / down : 1.0});
  if (squeezeX < 1.0 || squeezeY < 1.0) {
    // FreeType matrices use 16.16 fixed point, hence 65536 for 1.0. Scaling is about the origin,
    // which lies on the baseline, so the glyph doesn't leave its line. The box is measured again
    // because centring needs the new width.
    FT_Matrix matrix = {std::lround(squeezeX * 65536.0), 0, 0, std::lround(squeezeY * 65536.0)};
    FT_Outline_Transform(&outline, &matrix);
    FT_Outline_Get_CBox(&outline, &box);
  }
  const double centre = (box.xMin + box.xMax) / (2.0 * kFixed);
  // Centres ink and shadow together: with a cell of 32 and a shadow of 1, the ink's middle goes to
  // 15.5. From here on x = 0 is the cell's left edge, as rasterise expects.
  const double shift = (layout.cellWidth - style.shadowX) / 2.0 - centre;
  FT_Outline_Translate(&outline, std::lround(shift * kFixed), 0);

  FT_Glyph fill = nullptr;
  if (FT_Get_Glyph(face->glyph, &fill) != 0) {
    error = fontPath + ": cannot copy the glyph of character " + std::to_string(code);
    return false;
  }
  FT_Glyph borderGlyph = nullptr;
  // Stroking replaces the glyph it is given, so it works on a copy and the fill survives. The
  // outer border is asked for, which when filled covers the letter as well as its outline.
  FT_Glyph_Copy(fill, &borderGlyph);
  const bool stroked = FT_Glyph_StrokeBorder(&borderGlyph, stroker, 0, 1) == 0;
  Coverage fillCoverage(layout.cellWidth, layout.cellHeight);
  Coverage borderCoverage(layout.cellWidth, layout.cellHeight);
  const bool drawn = stroked && rasterise(fill, baseline, fillCoverage) &&
                     rasterise(borderGlyph, baseline, borderCoverage);
  // Both glyphs are released before the result is checked, so the error return needs no cleanup of
  // its own.
  FT_Done_Glyph(fill);
  FT_Done_Glyph(borderGlyph);
  if (!drawn) {
    error = fontPath + ": cannot rasterise the glyph of character " + std::to_string(code);
    return false;
  }

  const Rgb top = toRgb(style.fillTop);
  const Rgb bottom = toRgb(style.fillBottom);
  const Rgb line = toRgb(style.outlineColor);
  const Rgb shade = toRgb(style.shadowColor);
  // The fill's gradient runs from the top of the capitals down to the baseline. With the baseline
  // at 43 and capHeight 29 it starts at row 14. Clamping gives descenders the plain bottom colour.
  const int capTop = baseline - static_cast<int>(std::lround(style.capHeight));
  const int dx = static_cast<int>(std::lround(style.shadowX));
  const int dy = static_cast<int>(std::lround(style.shadowY));
  // Margin pixels are never written, so they stay transparent even where a soft edge or the shadow
  // would reach them.
  for (int y = style.margin; y < layout.cellHeight - style.margin; ++y) {
    const double t = std::clamp((y - capTop) / style.capHeight, 0.0, 1.0);
    const Rgb fillColor = {top.r + (bottom.r - top.r) * t, top.g + (bottom.g - top.g) * t,
                           top.b + (bottom.b - top.b) * t};
    for (int x = style.margin; x < layout.cellWidth - style.margin; ++x) {
      // Layers from the back: shadow, outline, fill; premultiplied "over".
      double r = 0, g = 0, b = 0, a = 0;
      auto over = [&](const Rgb& color, double alpha) {
        r = color.r * alpha + r * (1 - alpha);
        g = color.g * alpha + g * (1 - alpha);
        b = color.b * alpha + b * (1 - alpha);
        a = alpha + a * (1 - alpha);
      };
      // Looking up the border mask at (x - dx, y - dy) moves the shadow right and down by the
      // offset. It uses the border and not the fill, so the shadow is as wide as the outlined
      // letter.
      over(shade, borderCoverage.get(x - dx, y - dy) * style.shadowAlpha);
      over(line, borderCoverage.get(x, y));
      over(fillColor, fillCoverage.get(x, y));
      uint8_t* pixel = atlas.at(cellX + x, cellY + y);
      if (a <= 0.0) {
        continue;
      }
      // The blended colours are multiplied by alpha, and dividing by a undoes that before they are
      // stored. The skip above keeps a greater than 0 here.
      pixel[0] = static_cast<uint8_t>(std::lround(std::clamp(r / a, 0.0, 1.0) * 255));
      pixel[1] = static_cast<uint8_t>(std::lround(std::clamp(g / a, 0.0, 1.0) * 255));
      pixel[2] = static_cast<uint8_t>(std::lround(std::clamp(b / a, 0.0, 1.0) * 255));
      pixel[3] = static_cast<uint8_t>(std::lround(std::clamp(a, 0.0, 1.0) * 255));
    }
  }
  return true;
}

}  // namespace assetgen
