#pragma once

#include <string_view>

#include "engine/Node.h"

namespace engine {

class Texture;

// Draws one image, tinted by the node's colour and faded by its opacity. Its content size is
// the image's size. An image that cannot be loaded is reported once by name; the sprite then
// draws nothing and has no size, and stays usable (a later setTexture may succeed).
class Sprite : public Node {
 public:
  static Sprite* create(std::string_view imageFile);
  static Sprite* create();
  bool init() override;
  bool initWithFile(std::string_view imageFile);

  // Swaps the image; textures are cached by name, so this is cheap during play. A sprite that
  // draws something matched to its image follows the swap by overriding it.
  virtual void setTexture(std::string_view imageFile);
  Texture* getTexture() const { return texture_; }

  void draw(Canvas& canvas, const Affine& nodeToWorld) override;

 protected:
  Sprite() = default;
  ~Sprite() override;

 private:
  Texture* texture_ = nullptr;
};

}  // namespace engine
