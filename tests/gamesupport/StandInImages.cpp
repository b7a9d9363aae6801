#include "gamesupport/StandInImages.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <vector>

#include "engine/Texture.h"

namespace testsupport {

namespace {

using Painter = std::function<uint32_t(int x, int y)>;

engine::Image paint(int width, int height, const Painter& painter) {
  engine::Image image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      image.pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)] =
          painter(x, y);
    }
  }
  return image;
}

double distance(int x, int y, double cx, double cy) {
  return std::hypot(x + 0.5 - cx, y + 0.5 - cy);
}

// Piece art is light on transparent and points up, as the tint multiplies into it.
constexpr uint32_t kBody = 0xFFE8E8E8;
constexpr uint32_t kArrow = 0xFF404040;
constexpr uint32_t kLight = 0xFFFFFFFF;

bool inArrow(int x, int y) {
  // Apex at the top, base across the upper half.
  if (y < 8 || y > 44) {
    return false;
  }
  const double halfWidth = (y - 8) * 0.6;
  return std::abs(x + 0.5 - 50) <= halfWidth;
}

uint32_t pieceNormal(int x, int y) {
  if (distance(x, y, 50, 50) > 44) {
    return 0;
  }
  return inArrow(x, y) ? kArrow : kBody;
}

uint32_t pieceLong(int x, int y) {
  // A bar from the centre to the top edge: the link to the piece pointed at.
  if (std::abs(x + 0.5 - 50) <= 10 && y <= 50) {
    return inArrow(x, y) ? kArrow : kLight;
  }
  return pieceNormal(x, y);
}

uint32_t pieceBomb(int x, int y) {
  const double d = distance(x, y, 50, 58);
  if (d <= 16 && d >= 9) {
    return kArrow;
  }
  return pieceNormal(x, y);
}

// The overlays are drawn large and shrunk to a cell by their animations.
Painter ring(double outer, double inner) {
  return [outer, inner](int x, int y) -> uint32_t {
    const double d = distance(x, y, 320, 320);
    return d <= outer && d >= inner ? kLight : 0;
  };
}

Painter badge(uint32_t colour) {
  return [colour](int x, int y) -> uint32_t {
    // Rounded corners of radius 12 on a 120 x 60 plate.
    const double cx = x < 12 ? 12 : (x >= 108 ? 108 : x + 0.5);
    const double cy = y < 12 ? 12 : (y >= 48 ? 48 : y + 0.5);
    return distance(x, y, cx, cy) <= 12 ? colour : 0;
  };
}

// 3 x 5 glyphs, rows top to bottom, three bits each (left bit first).
struct Glyph {
  char character;
  uint8_t rows[5];
};
constexpr Glyph kGlyphs[] = {
    {'0', {7, 5, 5, 5, 7}}, {'1', {2, 6, 2, 2, 7}}, {'2', {7, 1, 7, 4, 7}}, {'3', {7, 1, 7, 1, 7}},
    {'4', {5, 5, 7, 1, 1}}, {'5', {7, 4, 7, 1, 7}}, {'6', {7, 4, 7, 5, 7}}, {'7', {7, 1, 1, 1, 1}},
    {'8', {7, 5, 7, 5, 7}}, {'9', {7, 5, 7, 1, 7}}, {'+', {0, 2, 7, 2, 0}}, {'-', {0, 0, 7, 0, 0}},
    {'S', {7, 4, 7, 1, 7}}, {'E', {7, 4, 7, 4, 7}}, {'C', {7, 4, 4, 4, 7}}, {'O', {7, 5, 5, 5, 7}},
    {'N', {6, 5, 5, 5, 5}}, {'T', {7, 2, 2, 2, 2}},
};

// The character map: 16 cells of 32 x 56 per row, from the space on.
uint32_t fontPixel(int x, int y) {
  const int character = ' ' + (y / 56) * 16 + x / 32;
  const int gx = (x % 32 - 4) / 8;
  const int gy = (y % 56 - 8) / 8;
  if (x % 32 < 4 || gx > 2 || y % 56 < 8 || gy > 4) {
    return 0;
  }
  for (const Glyph& glyph : kGlyphs) {
    if (glyph.character == character) {
      return (glyph.rows[gy] >> (2 - gx)) & 1 ? kLight : 0;
    }
  }
  return 0;
}

// Backdrops, top bars and pause buttons of the ten skins, one plain colour each.
constexpr uint32_t kSkinColours[10] = {0xFF203040, 0xFF302040, 0xFF203828, 0xFF402828, 0xFF283840,
                                       0xFF383020, 0xFF2A2A2A, 0xFF402038, 0xFF204040, 0xFF303848};

Painter plain(uint32_t colour) {
  return [colour](int, int) { return colour; };
}

uint32_t lighter(uint32_t colour) {
  const uint32_t r = std::min<uint32_t>(255, ((colour >> 16) & 0xFF) + 60);
  const uint32_t g = std::min<uint32_t>(255, ((colour >> 8) & 0xFF) + 60);
  const uint32_t b = std::min<uint32_t>(255, (colour & 0xFF) + 60);
  return 0xFF000000 | (r << 16) | (g << 8) | b;
}

std::string skinName(const char* stem, int skin) {
  return std::string("skin/") + stem + "_0" + std::to_string(skin) + ".png";
}

}  // namespace

int addMissingBoardImages(const std::string& assetRoot) {
  struct StandIn {
    std::string name;
    int width, height;
    Painter painter;
  };
  std::vector<StandIn> standIns = {
      {"piece_normal.png", 100, 100, pieceNormal},
      {"piece_long.png", 100, 100, pieceLong},
      {"piece_bomb.png", 100, 100, pieceBomb},
      {"piece_score1.png", 640, 640, ring(320, 250)},
      {"piece_score2.png", 640, 640, ring(300, 200)},
      {"piece_score3.png", 640, 640, ring(280, 150)},
      {"piece_score4.png", 640, 640, ring(260, 100)},
      {"score_back-hd.png", 120, 60, badge(0xFFD07020)},
      {"time_back-hd.png", 120, 60, badge(0xFF20904A)},
      {"connect_back.png", 120, 60, badge(0xFF7030A0)},
      {"font-hd.png", 512, 336, fontPixel},
  };
  for (int skin = 0; skin < 10; ++skin) {
    standIns.push_back({skinName("back", skin), 640, 1136, plain(kSkinColours[skin])});
    standIns.push_back({skinName("top_back", skin), 640, 142, plain(lighter(kSkinColours[skin]))});
    standIns.push_back({skinName("pause", skin), 80, 80, plain(lighter(kSkinColours[skin]))});
    standIns.push_back({skinName("pause_sel", skin), 80, 80, plain(kSkinColours[skin])});
  }
  int added = 0;
  for (const StandIn& standIn : standIns) {
    std::error_code error;
    if (std::filesystem::exists(std::filesystem::path(assetRoot) / standIn.name, error)) {
      continue;
    }
    // The texture cache lives as long as the program, so each stand-in is painted once.
    static std::set<std::string> registered;
    if (registered.insert(standIn.name).second) {
      engine::TextureCache::shared().add(standIn.name,
                                         paint(standIn.width, standIn.height, standIn.painter));
    }
    ++added;
  }
  return added;
}

}  // namespace testsupport
