#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "RgbaImage.h"

namespace assetgen {

// The twelve board colours the game multiplies into the piece art (its colour table, in
// enumeration order; the grey pause tint is not a board colour).
struct Tint {
  const char* name;
  uint8_t r, g, b;
};
const std::array<Tint, 12>& boardTints();

struct Lab {
  double l, a, b;
};
Lab toLab(double r, double g, double b);    // sRGB 0..255
double deltaE(const Lab& x, const Lab& y);  // CIE 1976

// Mean colour of the nearly opaque pixels of `sprite` once `tint` is multiplied in.
Lab tintedBodyColour(const RgbaImage& sprite, const Tint& tint);

// Board geometry on the 640-wide page, measured from the top of the backdrop.
struct BoardCell {
  int column, row;
  double centreX() const { return 53.0 + 107.0 * column; }
  double centreY() const { return 891.0 - 107.0 * row; }
};

// Mean colour of the backdrop around a piece in `cell`: the pixels of the cell square that the
// piece art leaves uncovered, which is what the piece is seen against.
Lab surroundingColour(const RgbaImage& backdrop, const RgbaImage& piece, const BoardCell& cell);

// Bilinear draw of `sprite` (turned by quarterTurns x 90 degrees clockwise, scaled, tinted)
// centred at (x, y) in `canvas`, straight-alpha "over".
void drawSprite(RgbaImage& canvas, const RgbaImage& sprite, double x, double y, double scale,
                int quarterTurns = 0, const Tint* tint = nullptr, double anchorX = 0.5,
                double anchorY = 0.5);

// Text in the character-map layout of the game's labels (16 columns from the space).
void drawLabel(RgbaImage& canvas, const RgbaImage& font, const std::string& text, double x,
               double y, double scale, double anchorX, double anchorY);

// A mock play screen of 640 x 1136: backdrop, a full board using all twelve tints in every
// direction with some long pieces and bombs, the top bar with score and clock, the pause button.
struct SkinImages {
  RgbaImage back, topBar, pause;
};
struct PieceImages {
  RgbaImage normal, longPiece, bomb;
};
struct HudImages {
  RgbaImage font, clock;
};
RgbaImage mockPlayScreen(const SkinImages& skin, const PieceImages& pieces, const HudImages& hud);

// Images by asset name, for the mock screens below; `image` returns an empty image for a file
// that is missing or unreadable and remembers the first error.
class AssetShelf {
 public:
  explicit AssetShelf(std::string folder) : folder_(std::move(folder)) {}
  const RgbaImage& image(const std::string& name);
  const std::string& firstError() const { return error_; }

 private:
  std::string folder_;
  std::map<std::string, RgbaImage> images_;
  std::string error_;
};

// The title screen with its buttons and score lines, and the end of a game with the score panel
// and its popups in full, both on 640 x 1136.
RgbaImage mockTitleScreen(AssetShelf& shelf);
RgbaImage mockGameOverScreen(AssetShelf& shelf, int skin);

}  // namespace assetgen
