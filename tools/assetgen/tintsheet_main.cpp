// Dev check of the piece tints against every skin: writes a mock play screen per skin and prints,
// per skin, the smallest colour difference (CIE76) between a tinted piece and the backdrop
// around it.  Usage: qt_tintsheet ASSET_DIR OUT_DIR
#include <algorithm>
#include <cstdio>
#include <string>

#include "TintSheet.h"

namespace {

// Prints its own error, so callers just stop. The stored format in info is not needed here and is
// dropped.
bool load(const std::string& path, assetgen::RgbaImage& image) {
  assetgen::PngInfo info;
  std::string error;
  if (!assetgen::readPng(path, image, info, error)) {
    std::fprintf(stderr, "qt_tintsheet: %s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace

// Exits with 2 for a wrong argument count and with 1 at the first file that cannot be read or
// written; play screens written before that stay.
int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s ASSET_DIR OUT_DIR\n", argv[0]);
    return 2;
  }
  const std::string assets = std::string(argv[1]) + "/";
  const std::string out = std::string(argv[2]) + "/";
  assetgen::PieceImages pieces;
  assetgen::HudImages hud;
  if (!load(assets + "piece_normal.png", pieces.normal) ||
      !load(assets + "piece_long.png", pieces.longPiece) ||
      !load(assets + "piece_bomb.png", pieces.bomb) || !load(assets + "font-hd.png", hud.font) ||
      !load(assets + "clock.png", hud.clock)) {
    return 1;
  }
  const auto& tints = assetgen::boardTints();
  // Starts above any distance that can occur, so the first pair replaces it.
  double worstPair = 1e9;
  for (size_t i = 0; i < tints.size(); ++i) {
    // Starting at i + 1 takes each pair once and no tint against itself, whose difference of 0
    // would win: 12 * 11 / 2 = 66 pairs.
    for (size_t j = i + 1; j < tints.size(); ++j) {
      const double d = assetgen::deltaE(assetgen::tintedBodyColour(pieces.normal, tints[i]),
                                        assetgen::tintedBodyColour(pieces.normal, tints[j]));
      worstPair = std::min(worstPair, d);
    }
  }
  std::printf("closest two tinted pieces: dE %.1f\n", worstPair);
  for (int skin = 0; skin < 10; ++skin) {
    const std::string number = "0" + std::to_string(skin);
    assetgen::SkinImages images;
    if (!load(assets + "skin/back_" + number + ".png", images.back) ||
        !load(assets + "skin/top_back_" + number + ".png", images.topBar) ||
        !load(assets + "skin/pause_" + number + ".png", images.pause)) {
      return 1;
    }
    double worst = 1e9;
    const char* worstTint = "";
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 6; ++column) {
        // The backdrop's mean depends on the cell and the piece's outline but not on the tint, so
        // one value serves all twelve.
        const assetgen::Lab around =
            assetgen::surroundingColour(images.back, pieces.normal, {column, row});
        for (const auto& tint : tints) {
          const double d =
              assetgen::deltaE(assetgen::tintedBodyColour(pieces.normal, tint), around);
          // A tie keeps the earlier tint, as the comparison is strict.
          if (d < worst) {
            worst = d;
            worstTint = tint.name;
          }
        }
      }
    }
    std::printf("skin %s: smallest piece/backdrop dE %.1f (%s)\n", number.c_str(), worst,
                worstTint);
    std::string error;
    if (!assetgen::writePng(out + "play_" + number + ".png",
                            assetgen::mockPlayScreen(images, pieces, hud), error)) {
      std::fprintf(stderr, "qt_tintsheet: %s\n", error.c_str());
      return 1;
    }
  }
  // The folder is passed without a trailing slash, as image() adds one.
  assetgen::AssetShelf shelf(argv[1]);
  const assetgen::RgbaImage title = assetgen::mockTitleScreen(shelf);
  const assetgen::RgbaImage gameOver = assetgen::mockGameOverScreen(shelf, 2);
  // Load failures on the shelf only show here, after both screens are drawn with empty images in
  // the gaps. One failure means neither picture is written, as the test comes before the first
  // writePng.
  std::string error = shelf.firstError();
  if (!error.empty() || !assetgen::writePng(out + "title.png", title, error) ||
      !assetgen::writePng(out + "game_over.png", gameOver, error)) {
    std::fprintf(stderr, "qt_tintsheet: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
