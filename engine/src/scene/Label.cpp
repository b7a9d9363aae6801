/*
 * Draws one line of text from an atlas of equal cells, taking each byte of the string as one
 * character. Init stores the cell layout and holds a reference to the atlas; each new text then
 * resizes the node, and draw() looks up every byte's cell.
 */
#include "engine/Label.h"

#include "engine/Canvas.h"
#include "engine/Context.h"
#include "engine/Log.h"
#include "engine/Texture.h"

namespace engine {

CharMapLabel* CharMapLabel::create(std::string_view text, std::string_view atlasImage,
                                   int cellWidth, int cellHeight, int firstCharacter) {
  return finishCreate(new (std::nothrow) CharMapLabel(), [&](CharMapLabel* label) {
    return label->initWithAtlas(text, atlasImage, cellWidth, cellHeight, firstCharacter);
  });
}

CharMapLabel::~CharMapLabel() {
  if (atlas_ != nullptr) {
    atlas_->release();
  }
}

bool CharMapLabel::initWithAtlas(std::string_view text, std::string_view atlasImage, int cellWidth,
                                 int cellHeight, int firstCharacter) {
  if (cellWidth <= 0 || cellHeight <= 0) {
    log(LogLevel::Error, "label", "character map '%s' has an empty cell (%d x %d)",
        std::string(atlasImage).c_str(), cellWidth, cellHeight);
    return false;
  }
  cellWidth_ = cellWidth;
  cellHeight_ = cellHeight;
  firstCharacter_ = firstCharacter;
  atlas_ = getContext().textureCache().get(atlasImage);
  // A missing atlas does not fail the init: the label keeps its size but draws nothing.
  if (atlas_ != nullptr) {
    atlas_->retain();
  }
  text_.assign(text.data(), text.size());
  sizeToText();
  return true;
}

void CharMapLabel::setString(std::string_view text) {
  if (text == text_) {
    return;  // a clock that sets its text every frame redraws only when it reads differently
  }
  text_.assign(text.data(), text.size());
  noteVisibleChange();
  sizeToText();
}

// Counts every byte, with or without a glyph: 5 bytes in cells 12 wide give a width of 60.
void CharMapLabel::sizeToText() {
  setContentSize(Size(static_cast<float>(text_.size()) * static_cast<float>(cellWidth_),
                      static_cast<float>(cellHeight_)));
}

bool CharMapLabel::glyphCell(unsigned char character, int& x, int& y) const {
  if (atlas_ == nullptr) {
    return false;
  }
  // Cells run left to right, then down. With 10 x 12 cells in a 40 x 24 atlas and first character
  // 48, byte 55 has index 7, so column 3 and row 1: x = 30, y = 12.
  const int index = static_cast<int>(character) - firstCharacter_;
  const int columns = atlas_->getWidth() / cellWidth_;
  const int rows = atlas_->getHeight() / cellHeight_;
  // An atlas narrower than one cell has 0 columns, which must be caught before the division.
  if (index < 0 || columns == 0 || index / columns >= rows) {
    return false;
  }
  x = (index % columns) * cellWidth_;
  y = (index / columns) * cellHeight_;
  return true;
}

void CharMapLabel::draw(Canvas& canvas, const Affine& nodeToWorld) {
  for (size_t i = 0; i < text_.size(); ++i) {
    int x = 0;
    int y = 0;
    if (!glyphCell(static_cast<unsigned char>(text_[i]), x, y)) {
      // A byte without a cell leaves a gap, as the offset depends on its place in the string.
      continue;
    }
    Affine cell = nodeToWorld;
    const float offset = static_cast<float>(i) * static_cast<float>(cellWidth_);
    // Steps along the node's own x axis, so turned or scaled text stays on its line.
    cell.tx += cell.a * offset;
    cell.ty += cell.b * offset;
    canvas.drawTexture(*atlas_,
                       Rect(static_cast<float>(x), static_cast<float>(y),
                            static_cast<float>(cellWidth_), static_cast<float>(cellHeight_)),
                       cell, getColor(), getDisplayedOpacity());
  }
}

}  // namespace engine
