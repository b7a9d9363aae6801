/*
 * Draws a button from a normal and an optional pressed texture, and gathers buttons in a group
 * that the touch dispatcher knows about only while the group is in the running tree. The button
 * holds one reference to each texture it obtained, from init until its destructor. No finger is
 * tracked here: selection, tap tests and activation are offered as separate methods, and
 * activate() runs the stored callback.
 */
#include "engine/Button.h"

#include "engine/Canvas.h"
#include "engine/Context.h"
#include "engine/Texture.h"
#include "engine/Touch.h"

namespace engine {

namespace {
Texture* retained(Context& context, std::string_view name) {
  Texture* texture = context.textureCache().get(name);
  if (texture != nullptr) {
    texture->retain();
  }
  return texture;
}
}  // namespace

Button* Button::create(std::string_view normalImage, std::string_view pressedImage,
                       std::function<void()> callback) {
  return finishCreate(new (std::nothrow) Button(), [&](Button* button) {
    return button->initWithImages(normalImage, pressedImage, std::move(callback));
  });
}

Button::~Button() {
  if (normal_ != nullptr) {
    normal_->release();
  }
  if (pressed_ != nullptr) {
    pressed_->release();
  }
}

bool Button::initWithImages(std::string_view normalImage, std::string_view pressedImage,
                            std::function<void()> callback) {
  setAnchorPoint({0.5f, 0.5f});
  normalImage_ = std::string(normalImage);
  normal_ = retained(getContext(), normalImage);
  pressed_ = retained(getContext(), pressedImage);
  callback_ = std::move(callback);
  if (normal_ != nullptr) {
    setContentSize(
        Size(static_cast<float>(normal_->getWidth()), static_cast<float>(normal_->getHeight())));
  }
  return true;
}

void Button::setSelected(bool selected) {
  if (selected != selected_) {
    selected_ = selected;
    noteVisibleChange();
  }
}

void Button::activate() {
  if (callback_) {
    // The callback may replace the scene or drop this button; keep it alive until it returns.
    retain();
    std::function<void()> call = callback_;
    call();
    release();
  }
}

// A hidden ancestor rules the button out, and so does a determinant of 0, as after a scale of 0 on
// one axis: such a button covers no area.
bool Button::canTakeTaps() const {
  if (!isVisibleInTree()) {
    return false;
  }
  const Affine t = getNodeToWorldTransform();
  return t.a * t.d - t.b * t.c != 0;
}

// The point is carried back into the button's own space, where the box starts at (0, 0) whatever
// the rotation or scale. A top-level, unscaled 100 x 40 button at (200, 100) has its corner at
// (150, 80), so the point (160, 90) becomes (10, 10) and hits.
bool Button::hitTest(Vec2 screenPoint) const {
  const Vec2 local = getNodeToWorldTransform().inverted().apply(screenPoint);
  const Size size = getContentSize();
  return Rect(0, 0, size.width, size.height).contains(local);
}

void Button::draw(Canvas& canvas, const Affine& nodeToWorld) {
  Texture* texture = selected_ && pressed_ != nullptr ? pressed_ : normal_;
  if (texture == nullptr) {
    return;
  }
  canvas.drawTexture(
      *texture,
      Rect(0, 0, static_cast<float>(texture->getWidth()), static_cast<float>(texture->getHeight())),
      nodeToWorld, getColor(), getDisplayedOpacity(), Canvas::Placement::WholePixels);
}

ButtonGroup* ButtonGroup::create() { return finishCreate(new (std::nothrow) ButtonGroup()); }

ButtonGroup* ButtonGroup::create(std::initializer_list<Button*> buttons) {
  ButtonGroup* group = create();
  if (group != nullptr) {
    for (Button* button : buttons) {
      group->addButton(button);
    }
  }
  return group;
}

ButtonGroup::~ButtonGroup() { getContext().touchDispatcher().unregisterGroup(this); }

bool ButtonGroup::init() {
  setAnchorPoint({0, 0});
  setContentSize(getContext().visibleSize());
  return true;
}

void ButtonGroup::onEnter() {
  Node::onEnter();
  // Registered once the children have entered; onExit() goes in reverse and unregisters before
  // they exit.
  getContext().touchDispatcher().registerGroup(this);
}

void ButtonGroup::onExit() {
  getContext().touchDispatcher().unregisterGroup(this);
  Node::onExit();
}

}  // namespace engine
