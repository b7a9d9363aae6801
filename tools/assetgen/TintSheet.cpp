/*
 * Measures how well tinted pieces stand out and composes mock game screens in RGBA buffers. For
 * measuring, mean colours of the art or the backdrop are taken in sRGB and turned into Lab, where
 * deltaE compares them. For drawing, drawSprite turns a sprite, samples it at each canvas pixel it
 * covers and blends the result over what is there, so later draws cover earlier ones. drawLabel
 * cuts glyphs from a font sheet and draws them as sprites. The title and game-over screens load
 * their art through an AssetShelf.
 */
#include "TintSheet.h"

#include <algorithm>
#include <cmath>

namespace assetgen {
namespace {

// Undoes the sRGB transfer curve, giving 0..1. Below the threshold the curve is a straight line:
// 10 becomes 10 / 255 = 0.0392, then 0.0392 / 12.92 = 0.0030.
double linear(double c) {
  c /= 255.0;
  return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double labF(double t) { return t > 0.008856 ? std::cbrt(t) : 7.787 * t + 16.0 / 116.0; }

RgbaImage rotateQuarterTurns(const RgbaImage& source, int quarterTurns) {
  // C++ keeps the sign of the dividend in %, so -1 is lifted to 3 here, three clockwise turns.
  quarterTurns = ((quarterTurns % 4) + 4) % 4;
  if (quarterTurns == 0) {
    return source;
  }
  // Odd turns exchange the sides. A 3 x 2 source turned once becomes 2 x 3, and its pixel (0, 0)
  // lands at (2 - 1 - 0, 0) = (1, 0), the top right corner.
  const bool swap = quarterTurns % 2 == 1;
  RgbaImage out(swap ? source.height : source.width, swap ? source.width : source.height);
  for (int y = 0; y < source.height; ++y) {
    for (int x = 0; x < source.width; ++x) {
      int tx = x, ty = y;
      if (quarterTurns == 1) {  // clockwise
        tx = source.height - 1 - y;
        ty = x;
      } else if (quarterTurns == 2) {
        tx = source.width - 1 - x;
        ty = source.height - 1 - y;
      } else {
        tx = y;
        ty = source.width - 1 - x;
      }
      std::copy_n(source.at(x, y), 4, out.at(tx, ty));
    }
  }
  return out;
}

// Premultiplied bilinear sample at a pixel-space point (pixel centres at +0.5).
void sample(const RgbaImage& image, double u, double v, double out[4]) {
  const double fx = u - 0.5, fy = v - 0.5;
  // floor rather than a plain cast: at u = 0.25, fx is -0.25 and must give x0 = -1 with tx = 0.75,
  // while a cast would give 0.
  const int x0 = static_cast<int>(std::floor(fx)), y0 = static_cast<int>(std::floor(fy));
  const double tx = fx - x0, ty = fy - y0;
  for (int c = 0; c < 4; ++c) out[c] = 0.0;
  for (int j = 0; j < 2; ++j) {
    for (int i = 0; i < 2; ++i) {
      const int x = x0 + i, y = y0 + j;
      // Neighbours outside the image count as transparent, so edges fade out and an empty image
      // yields alpha 0.
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
      const double w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
      const uint8_t* p = image.at(x, y);
      const double a = p[3] / 255.0;
      // Weighting by alpha keeps the hidden colour of transparent pixels from bleeding into edges.
      // Colours stay on the 0..255 scale, while out[3] is 0..1.
      out[0] += w * p[0] * a;
      out[1] += w * p[1] * a;
      out[2] += w * p[2] * a;
      out[3] += w * a;
    }
  }
}

}  // namespace

const std::array<Tint, 12>& boardTints() {
  static const std::array<Tint, 12> tints = {{
      {"Black", 27, 12, 21},
      {"Blue", 21, 77, 160},
      {"RightBlue", 67, 195, 203},
      {"Green", 83, 176, 160},
      {"RightPink", 249, 150, 201},
      {"Gray", 135, 131, 131},
      {"Red", 223, 0, 4},
      {"White", 243, 228, 234},
      {"Yellow", 253, 238, 0},
      {"Orange", 255, 109, 109},
      {"Pink", 219, 35, 201},
      {"DarkYellow", 203, 185, 67},
  }};
  return tints;
}

Lab toLab(double r, double g, double b) {
  const double lr = linear(r), lg = linear(g), lb = linear(b);
  // The divisors are the D65 white point, so white gives x, y and z of about 1, hence L near 100
  // with a and b near 0.
  const double x = (0.4124 * lr + 0.3576 * lg + 0.1805 * lb) / 0.95047;
  const double y = 0.2126 * lr + 0.7152 * lg + 0.0722 * lb;
  const double z = (0.0193 * lr + 0.1192 * lg + 0.9505 * lb) / 1.08883;
  return {116.0 * labF(y) - 16.0, 500.0 * (labF(x) - labF(y)), 200.0 * (labF(y) - labF(z))};
}

double deltaE(const Lab& x, const Lab& y) {
  return std::sqrt((x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) +
                   (x.b - y.b) * (x.b - y.b));
}

Lab tintedBodyColour(const RgbaImage& sprite, const Tint& tint) {
  double r = 0, g = 0, b = 0;
  long count = 0;
  for (int y = 0; y < sprite.height; ++y) {
    for (int x = 0; x < sprite.width; ++x) {
      const uint8_t* p = sprite.at(x, y);
      // Skipping alpha below 230, about 90 percent, keeps translucent edges out of the mean.
      if (p[3] < 230) continue;
      r += p[0] * tint.r / 255.0;
      g += p[1] * tint.g / 255.0;
      b += p[2] * tint.b / 255.0;
      ++count;
    }
  }
  if (count == 0) return {0, 0, 0};
  return toLab(r / count, g / count, b / count);
}

Lab surroundingColour(const RgbaImage& backdrop, const RgbaImage& piece, const BoardCell& cell) {
  // The square is 107 pixels wide. Column 0 has its centre at 53, so left is lround(-0.5) = -1,
  // and the bounds test below drops that first pixel column.
  const int left = static_cast<int>(std::lround(cell.centreX() - 53.5));
  const int top = static_cast<int>(std::lround(cell.centreY() - 53.5));
  const double pieceLeft = cell.centreX() - piece.width / 2.0;
  const double pieceTop = cell.centreY() - piece.height / 2.0;
  double r = 0, g = 0, b = 0;
  long count = 0;
  for (int y = top; y < top + 107; ++y) {
    for (int x = left; x < left + 107; ++x) {
      if (x < 0 || y < 0 || x >= backdrop.width || y >= backdrop.height) continue;
      // Maps the backdrop pixel's centre into the piece, which is taken unscaled and unturned with
      // its centre on the cell's.
      const int px = static_cast<int>(std::floor(x + 0.5 - pieceLeft));
      const int py = static_cast<int>(std::floor(y + 0.5 - pieceTop));
      const bool inside = px >= 0 && py >= 0 && px < piece.width && py < piece.height;
      if (inside && piece.at(px, py)[3] > 8) continue;  // covered by the piece or its shadow
      const uint8_t* p = backdrop.at(x, y);
      r += p[0];
      g += p[1];
      b += p[2];
      ++count;
    }
  }
  if (count == 0) return {0, 0, 0};
  return toLab(r / count, g / count, b / count);
}

void drawSprite(RgbaImage& canvas, const RgbaImage& sprite, double x, double y, double scale,
                int quarterTurns, const Tint* tint, double anchorX, double anchorY) {
  // Turning comes first, so size and anchor refer to the turned sprite: anchor 0 puts its left or
  // top edge on the point, 1 its right or bottom edge.
  const RgbaImage turned = rotateQuarterTurns(sprite, quarterTurns);
  const double width = turned.width * scale, height = turned.height * scale;
  const double left = x - width * anchorX, top = y - height * anchorY;
  const int x0 = std::max(0, static_cast<int>(std::floor(left)));
  const int y0 = std::max(0, static_cast<int>(std::floor(top)));
  const int x1 = std::min(canvas.width, static_cast<int>(std::ceil(left + width)));
  const int y1 = std::min(canvas.height, static_cast<int>(std::ceil(top + height)));
  const double tr = tint ? tint->r / 255.0 : 1.0, tg = tint ? tint->g / 255.0 : 1.0,
               tb = tint ? tint->b / 255.0 : 1.0;
  for (int py = y0; py < y1; ++py) {
    for (int px = x0; px < x1; ++px) {
      double s[4];
      // Walking the canvas and mapping back to the sprite leaves no holes when enlarging. At scale
      // 2 with left 0, canvas pixel 3 samples at 3.5 / 2 = 1.75.
      sample(turned, (px + 0.5 - left) / scale, (py + 0.5 - top) / scale, s);
      // There is nothing to blend, and passing on also keeps a above zero for the division below.
      if (s[3] <= 0.0) continue;
      uint8_t* d = canvas.at(px, py);
      const double da = d[3] / 255.0;
      const double a = s[3] + da * (1 - s[3]);
      const double src[3] = {s[0] * tr, s[1] * tg, s[2] * tb};
      for (int c = 0; c < 3; ++c) {
        // s is premultiplied and the canvas is not, so the canvas colour is weighted by its alpha,
        // and dividing by a makes the sum straight again. White at half alpha over opaque black
        // gives 127.5 / 1, stored as 128.
        const double premul = src[c] + d[c] * da * (1 - s[3]);
        d[c] = static_cast<uint8_t>(std::clamp(std::lround(premul / a), 0L, 255L));
      }
      d[3] = static_cast<uint8_t>(std::clamp(std::lround(a * 255), 0L, 255L));
    }
  }
}

void drawLabel(RgbaImage& canvas, const RgbaImage& font, const std::string& text, double x,
               double y, double scale, double anchorX, double anchorY) {
  const int cellW = 32, cellH = 56, columns = font.width / cellW;
  const double width = text.size() * cellW * scale, height = cellH * scale;
  const double left = x - width * anchorX, top = y - height * anchorY;
  for (size_t i = 0; i < text.size(); ++i) {
    // The sheet starts at the space, code 32. With 16 columns, 'A' is 65 - 32 = 33, so column 1 of
    // row 2, both counted from 0.
    const int code = static_cast<unsigned char>(text[i]) - 32;
    // A character the sheet lacks leaves its cell blank, since positions come from i. The columns
    // test must precede the division: a font that failed to load is an empty image with 0 columns.
    if (code < 0 || columns <= 0 || (code / columns + 1) * cellH > font.height) continue;
    // A separate glyph image keeps bilinear sampling from picking up the neighbouring cells.
    RgbaImage glyph(cellW, cellH);
    for (int gy = 0; gy < cellH; ++gy) {
      std::copy_n(font.at((code % columns) * cellW, (code / columns) * cellH + gy), cellW * 4,
                  glyph.at(0, gy));
    }
    drawSprite(canvas, glyph, left + i * cellW * scale, top, scale, 0, nullptr, 0.0, 0.0);
  }
}

RgbaImage mockPlayScreen(const SkinImages& skin, const PieceImages& pieces, const HudImages& hud) {
  RgbaImage screen(640, 1136);
  for (int y = 0; y < screen.height; ++y) {
    for (int x = 0; x < screen.width; ++x) {
      uint8_t* p = screen.at(x, y);
      p[3] = 255;  // an opaque black screen behind everything
    }
  }
  drawSprite(screen, skin.back, 0, 0, 1.0, 0, nullptr, 0.0, 0.0);
  const auto& tints = boardTints();
  for (int row = 0; row < 8; ++row) {
    for (int column = 0; column < 6; ++column) {
      const int index = row * 6 + column;
      const BoardCell cell{column, row};
      // 5 and 12 share no factor, so 12 consecutive cells use every tint once: indexes 0, 1, 2, 3
      // take tints 0, 5, 10, 3.
      const Tint& tint = tints[(index * 5) % tints.size()];
      const RgbaImage& art =
          index % 7 == 3 ? pieces.longPiece : (index % 11 == 5 ? pieces.bomb : pieces.normal);
      drawSprite(screen, art, cell.centreX(), cell.centreY(), 1.0, index % 4, &tint);
    }
  }
  drawSprite(screen, skin.topBar, 0, 0, 1.0, 0, nullptr, 0.0, 0.0);
  drawSprite(screen, skin.pause, 592, 1136 - 138, 1.0);
  // The HUD as the play scene lays it out (anchors are bottom-left based there).
  drawSprite(screen, hud.clock, 23, 1136 - 1010, 0.7, 0, nullptr, 0.0, 1.0);
  drawLabel(screen, hud.font, "42", 80, 1136 - 1010, 0.9, 0.0, 1.0);
  drawLabel(screen, hud.font, "000012300", 620, 1136 - 1010, 0.9, 1.0, 1.0);
  return screen;
}

// std::map never moves its elements, so a returned reference stays valid while further images
// load; the mock screens hold on to the font this way.
const RgbaImage& AssetShelf::image(const std::string& name) {
  auto found = images_.find(name);
  if (found != images_.end()) return found->second;
  RgbaImage image;
  PngInfo info;
  std::string error;
  // readPng stands first in the condition so that it runs for each new name, even once an error is
  // kept. A failed file is cached as an empty image and not tried again.
  if (!readPng(folder_ + "/" + name, image, info, error) && error_.empty()) error_ = error;
  return images_.emplace(name, std::move(image)).first->second;
}

namespace {

RgbaImage blackScreen() {
  RgbaImage screen(640, 1136);
  for (size_t i = 3; i < screen.pixels.size(); i += 4) screen.pixels[i] = 255;
  return screen;
}

// A badge with its label, as the play scene pops them up (label scale relative to the badge).
void drawBadge(RgbaImage& screen, AssetShelf& shelf, const std::string& badge,
               const std::string& text, double x, double y, double scale, double labelScale) {
  drawSprite(screen, shelf.image(badge), x, y, scale);
  drawLabel(screen, shelf.image("font-hd.png"), text, x, y, scale * labelScale, 0.5, 0.5);
}

}  // namespace

RgbaImage mockTitleScreen(AssetShelf& shelf) {
  RgbaImage screen = blackScreen();
  const double h = 1136;
  drawSprite(screen, shelf.image("menu_back-hd.png"), 320, h / 2, 1.0);
  drawSprite(screen, shelf.image("startgame-hd.png"), 320, h - 288, 1.0);
  drawSprite(screen, shelf.image("sound_on-hd.png"), 140, h - 63, 1.0);
  drawSprite(screen, shelf.image("bgm_on-hd.png"), 260, h - 63, 1.0);
  drawSprite(screen, shelf.image("menu_site_push-hd.png"), 380, h - 63, 1.0);
  drawSprite(screen, shelf.image("rules-hd.png"), 500, h - 63, 1.0);
  const RgbaImage& font = shelf.image("font-hd.png");
  drawLabel(screen, font, "LAST SCORE:000012300", 320, h / 2 - 44, 0.7, 0.5, 0.5);
  drawLabel(screen, font, "BEST SCORE:000045600", 320, h / 2 + 50, 0.7, 0.5, 0.5);
  return screen;
}

RgbaImage mockGameOverScreen(AssetShelf& shelf, int skin) {
  RgbaImage screen = blackScreen();
  const double h = 1136;
  const std::string number = std::string("0").append(std::to_string(skin));
  drawSprite(screen, shelf.image("skin/back_" + number + ".png"), 0, 0, 1.0, 0, nullptr, 0, 0);
  drawSprite(screen, shelf.image("skin/top_back_" + number + ".png"), 0, 0, 1.0, 0, nullptr, 0, 0);
  const RgbaImage& font = shelf.image("font-hd.png");
  drawSprite(screen, shelf.image("clock.png"), 23, h - 1010, 0.7, 0, nullptr, 0.0, 1.0);
  drawLabel(screen, font, "00", 80, h - 1010, 0.9, 0.0, 1.0);
  drawLabel(screen, font, "000012300", 620, h - 1010, 0.9, 1.0, 1.0);
  // Popups as they appear during play: the largest score badge, a bonus and a count badge.
  drawBadge(screen, shelf, "score_back-hd.png", "+2100", 160, 300, 2.25, 0.35);
  drawBadge(screen, shelf, "time_back-hd.png", "+9 SEC", 480, 300, 1.5, 0.35);
  drawBadge(screen, shelf, "connect_back.png", "12 CO-NNECT", 320, 400, 1.25, 0.4);
  // The score panel.
  drawSprite(screen, shelf.image("score_line-hd.png"), 320, h - 568, 1.0);
  drawLabel(screen, font, "SCORE", 20, h - 698, 0.5, 0.0, 1.0);
  drawLabel(screen, font, "000012300", 320, h - 644, 2.05, 0.5, 0.5);
  drawLabel(screen, font, "BEST SCORE", 20, h - 527, 0.5, 0.0, 1.0);
  drawLabel(screen, font, "000045600", 20, h - 458, 1.25, 0.0, 1.0);
  drawSprite(screen, shelf.image("ok-hd.png"), 320, h - 366, 1.0);
  drawSprite(screen, shelf.image("btn_fb_up.png"), 484, h - 366, 1.0);
  drawSprite(screen, shelf.image("btn_tw_up.png"), 574, h - 366, 1.0);
  // Unlike the panel's other positions, this y is already counted from the top.
  drawSprite(screen, shelf.image("timeup-hd.png"), 320, 860, 1.0);
  return screen;
}

}  // namespace assetgen
