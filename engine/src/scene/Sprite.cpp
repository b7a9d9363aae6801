/*
 * Shows a texture taken from the context's cache as a node. The sprite holds one reference to its
 * current texture, swapped in setTexture and dropped on destruction. Drawing uses the content
 * size, which a new texture resets to its own dimensions, so a custom size has to be set after the
 * texture.
 */
#include "engine/Sprite.h"

#include "engine/Canvas.h"
#include "engine/Context.h"
#include "engine/Texture.h"

namespace engine {

Sprite* Sprite::create(std::string_view imageFile) {
  return finishCreate(new (std::nothrow) Sprite(),
                      [imageFile](Sprite* sprite) { return sprite->initWithFile(imageFile); });
}

Sprite* Sprite::create() { return finishCreate(new (std::nothrow) Sprite()); }

Sprite::~Sprite() {
  if (texture_ != nullptr) {
    texture_->release();
  }
}

bool Sprite::init() {
  setAnchorPoint({0.5f, 0.5f});
  return true;
}

bool Sprite::initWithFile(std::string_view imageFile) {
  init();
  // A missing image is reported by the cache; the sprite stays usable without it.
  setTexture(imageFile);
  return true;
}

void Sprite::setTexture(std::string_view imageFile) {
  Texture* texture = getContext().textureCache().get(imageFile);
  // Setting the same texture again changes nothing, so a content size set by hand survives it.
  if (texture == texture_) {
    return;
  }
  if (texture != nullptr) {
    texture->retain();
  }
  if (texture_ != nullptr) {
    texture_->release();
  }
  texture_ = texture;
  noteVisibleChange();
  // Without a texture the size falls to Size() and draw() paints nothing.
  setContentSize(texture != nullptr ? Size(static_cast<float>(texture->getWidth()),
                                           static_cast<float>(texture->getHeight()))
                                    : Size());
}

void Sprite::draw(Canvas& canvas, const Affine& nodeToWorld) {
  if (texture_ == nullptr) {
    return;
  }
  const Size size = getContentSize();
  canvas.drawTexture(*texture_, Rect(0, 0, size.width, size.height), nodeToWorld, getColor(),
                     getDisplayedOpacity(), Canvas::Placement::WholePixels);
}

}  // namespace engine
