// Dev tool behind the colour-vision table and pictures in assets/README.md. For each skin it
// prints the CIEDE2000 difference of the closest pair of the colours the skin deals from, as the
// game tints them, for normal vision and the three dichromacies; and it plays a game of that skin
// offscreen, without and with the colour aid, and writes a strip of the dealt board as each of
// the four sees it (top row without, bottom row with; normal, protanopia, deuteranopia,
// tritanopia from the left).
// Usage: qt_colourvision ASSET_DIR OUT_DIR, or qt_colourvision --table for the table alone.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "BoardRules.h"
#include "ColourVision.h"
#include "Piece.h"
#include "PieceNames.h"
#include "RgbaImage.h"
#include "ScenarioCommand.h"
#include "engine/Clock.h"
#include "engine/Context.h"

namespace {

using assetgen::RgbaImage;
using assetgen::Vision;

// The first wall-clock second from `from` whose game has this skin (the game seeds with the
// second and draws the skin first).
long long secondForSkin(int skin, long long from) {
  for (long long s = from;; ++s) {
    engine::seedRandom(s);
    if (static_cast<int>(engine::nextRandom() % 10) == skin) {
      return s;
    }
  }
}

// The board's four left columns by its three top rows of play (from just below the top bar),
// at half size.
constexpr int kTileWidth = 4 * 107 / 2;
constexpr int kTileHeight = 3 * 107 / 2;
RgbaImage boardCrop(const RgbaImage& screen) {
  const int x0 = 0, y0 = 196;
  RgbaImage out(kTileWidth, kTileHeight);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        int sum = 0;
        for (int j = 0; j < 2; ++j)
          for (int i = 0; i < 2; ++i) sum += screen.at(x0 + 2 * x + i, y0 + 2 * y + j)[c];
        out.at(x, y)[c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  return out;
}

RgbaImage simulated(const RgbaImage& image, Vision vision) {
  RgbaImage out = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      uint8_t* p = out.at(x, y);
      const assetgen::Rgb8 s = assetgen::simulateVision({p[0], p[1], p[2]}, vision);
      p[0] = s.r;
      p[1] = s.g;
      p[2] = s.b;
    }
  }
  return out;
}

void paste(RgbaImage& canvas, const RgbaImage& tile, int x0, int y0) {
  for (int y = 0; y < tile.height; ++y)
    for (int x = 0; x < tile.width; ++x) std::copy_n(tile.at(x, y), 4, canvas.at(x0 + x, y0 + y));
}

}  // namespace

int main(int argc, char** argv) {
  const bool tableOnly = argc == 2 && std::string(argv[1]) == "--table";
  if (argc != 3 && !tableOnly) {
    std::fprintf(stderr, "usage: %s ASSET_DIR OUT_DIR | --table\n", argv[0]);
    return 2;
  }
  const std::string assets = tableOnly ? "" : argv[1];
  const std::string out = tableOnly ? "" : argv[2];
  if (!tableOnly) {
    std::filesystem::create_directories(out);
  }
  std::printf("| skin | colours |");
  for (const Vision v : assetgen::kVisions) std::printf(" %s |", assetgen::visionName(v));
  std::printf("\n|---|---|---|---|---|---|\n");
  long long from = 1700000000;
  for (int skin = 0; skin < 10; ++skin) {
    PIECE_COLOR palette[11];
    const int count = skinPalette(skin, palette);
    std::string names;
    for (int i = 0; i < count; ++i) names += (i ? ", " : "") + tools::colorName(palette[i]);
    std::printf("| %d | %s |", skin, names.c_str());
    for (const Vision v : assetgen::kVisions) {
      double best = 1e9;
      std::string pair;
      for (int i = 0; i < count; ++i) {
        for (int j = i + 1; j < count; ++j) {
          const engine::Color3B a = pieceTint(palette[i]), b = pieceTint(palette[j]);
          const assetgen::Rgb8 x = assetgen::simulateVision({a.r, a.g, a.b}, v);
          const assetgen::Rgb8 y = assetgen::simulateVision({b.r, b.g, b.b}, v);
          const double d =
              assetgen::deltaE2000(assetgen::toLab(x.r, x.g, x.b), assetgen::toLab(y.r, y.g, y.b));
          if (d < best) {
            best = d;
            pair = tools::colorName(palette[i]) + "/" + tools::colorName(palette[j]);
          }
        }
      }
      std::printf(" %.1f %s |", best, pair.c_str());
    }
    std::printf("\n");
    std::fflush(stdout);
    if (tableOnly) {
      continue;
    }

    const long long second = secondForSkin(skin, from);
    from = second + 1;
    constexpr int kGap = 4;
    RgbaImage strip(4 * kTileWidth + 3 * kGap, 2 * kTileHeight + kGap);
    for (int aid = 0; aid < 2; ++aid) {
      const std::string script = out + "/skin.json";
      std::ofstream(script) << "{\"startSecond\": " << second
                            << ", \"colourAid\": " << (aid ? "true" : "false")
                            << ", \"steps\": [{\"advance\": 0.5}, {\"press\": \"start\"},"
                               " {\"advance\": 8.3}, {\"screenshot\": \"board.png\"}]}";
      tools::ScenarioOptions options;
      options.file = script;
      options.assets = assets;
      options.outputDir = out;
      if (tools::runScenarioCommand(options) != 0) {
        return 1;
      }
      RgbaImage screen;
      assetgen::PngInfo info;
      std::string error;
      if (!assetgen::readPng(out + "/board.png", screen, info, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
      }
      const RgbaImage crop = boardCrop(screen);
      for (size_t v = 0; v < assetgen::kVisions.size(); ++v) {
        paste(strip, simulated(crop, assetgen::kVisions[v]),
              static_cast<int>(v) * (kTileWidth + kGap), aid * (kTileHeight + kGap));
      }
    }
    std::filesystem::remove(out + "/board.png");
    std::filesystem::remove(out + "/skin.json");
    std::string error;
    if (!assetgen::writePng(out + "/vision_skin_0" + std::to_string(skin) + ".png", strip, error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
  }
  return 0;
}
