#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "engine/Node.h"

namespace engine {

class Texture;

// A two-image button: the normal image, or the pressed one while a finger holds it. Its tap
// (finger down and lifted on it) calls the callback. Centred on its position by default.
// Buttons take touches only through a ButtonGroup.
class Button : public Node {
 public:
  static Button* create(std::string_view normalImage, std::string_view pressedImage,
                        std::function<void()> callback);
  bool initWithImages(std::string_view normalImage, std::string_view pressedImage,
                      std::function<void()> callback);

  void setSelected(bool selected);
  bool isSelected() const { return selected_; }
  // Calls the callback, as a completed tap does.
  void activate();
  void setCallback(std::function<void()> callback) { callback_ = std::move(callback); }
  // The normal image's asset name as given, even when it could not be loaded: tools that press
  // buttons by name find them by their look, as a player does.
  const std::string& getNormalImage() const { return normalImage_; }

  // A button can take a tap when it and its ancestors are visible and none is scaled to 0.
  bool canTakeTaps() const;
  // The button's content box in screen pixels contains the point.
  bool hitTest(Vec2 screenPoint) const;

  void draw(Canvas& canvas, const Affine& nodeToWorld) override;

 protected:
  Button() = default;
  ~Button() override;

 private:
  Texture* normal_ = nullptr;
  Texture* pressed_ = nullptr;
  std::function<void()> callback_;
  std::string normalImage_;
  bool selected_ = false;
};

// Places buttons (its children; its position is an offset added to theirs) and routes taps to
// them. Groups are asked before any touch listener: a touch that begins on one of their buttons
// is theirs until it ends, and the front-most such button takes it.
class ButtonGroup : public Node {
 public:
  static ButtonGroup* create();
  static ButtonGroup* create(std::initializer_list<Button*> buttons);
  bool init() override;
  void addButton(Button* button, int localZOrder = 0) { addChild(button, localZOrder); }

  void onEnter() override;
  void onExit() override;

 protected:
  ButtonGroup() = default;
  ~ButtonGroup() override;
};

}  // namespace engine
