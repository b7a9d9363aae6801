#include "ColourAid.h"

#include "engine/Storage.h"

bool isColourAidEnable() { return engine::KeyValueStore::shared().getInteger(kColourAidKey) == 1; }

void setColourAidEnable(bool state) {
  engine::KeyValueStore::shared().setInteger(kColourAidKey, state ? 1 : 0);
}

const char* colourAidGlyph(PIECE_COLOR color) {
  // In colour order. Some pair with their colour (the black night's crescent, the green clover,
  // the yellow bolt); what matters is that no two look alike at any quarter turn.
  static constexpr const char* kGlyphs[12] = {
      "aid_crescent.png", "aid_square.png",   "aid_ring.png",   "aid_club.png",
      "aid_heart.png",    "aid_bars.png",     "aid_plus.png",   "aid_star.png",
      "aid_bolt.png",     "aid_triangle.png", "aid_flower.png", "aid_bowtie.png",
  };
  const int index = static_cast<int>(color);
  return index >= 0 && index < 12 ? kGlyphs[index] : nullptr;
}

const char* colourAidOutline(std::string_view pieceImage) {
  if (pieceImage == "piece_normal.png") {
    return "aid_outline_normal.png";
  }
  if (pieceImage == "piece_long.png") {
    return "aid_outline_long.png";
  }
  if (pieceImage == "piece_bomb.png") {
    return "aid_outline_bomb.png";
  }
  return nullptr;
}
