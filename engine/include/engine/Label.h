#pragma once

#include <string>
#include <string_view>

#include "engine/Node.h"

namespace engine {

class Texture;

// Text drawn from a character-map image: glyph cells of a fixed size, one per character code,
// in code order from the first character, left to right and then row by row downwards when the
// image holds more than one row. Content size: characters × cell width by one cell height.
// A character outside the map leaves its cell empty.
class CharMapLabel : public Node {
 public:
  static CharMapLabel* create(std::string_view text, std::string_view atlasImage, int cellWidth,
                              int cellHeight, int firstCharacter);
  bool initWithAtlas(std::string_view text, std::string_view atlasImage, int cellWidth,
                     int cellHeight, int firstCharacter);

  void setString(std::string_view text);
  const std::string& getString() const { return text_; }

  // Where the glyph of `character` lies in the atlas image (pixels, origin top-left); false when
  // the character has no cell in the image.
  bool glyphCell(unsigned char character, int& x, int& y) const;

  void draw(Canvas& canvas, const Affine& nodeToWorld) override;

 protected:
  CharMapLabel() = default;
  ~CharMapLabel() override;

 private:
  void sizeToText();

  Texture* atlas_ = nullptr;
  std::string text_;
  int cellWidth_ = 0;
  int cellHeight_ = 0;
  int firstCharacter_ = 0;
};

}  // namespace engine
