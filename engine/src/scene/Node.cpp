/*
 * Keeps the tree of nodes: ownership of children, drawing order, transforms and the running state.
 * A parent holds one reference to each child, while the child's parent pointer holds none.
 * Entering and leaving spread from a node to its children, and visit() carries the transform down
 * the same way and draws in z order. Setters report to the shared Context only when a value really
 * changes, which is what lets the director skip unchanged frames. Actions and timers are kept by
 * the Context's managers under the node's pointer.
 */
#include "engine/Node.h"

#include <algorithm>
#include <cmath>

#include "engine/Actions.h"
#include "engine/Context.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/Touch.h"

namespace engine {

namespace {

// Exact sine and cosine for multiples of 90 degrees, so that turned pieces stay pixel-aligned.
void sineCosine(float degrees, float& sine, float& cosine) {
  const float quarter = degrees / 90.0f;
  // The bound keeps the cast to long in range; other angles take the general path below.
  if (quarter == std::floor(quarter) && std::fabs(quarter) < 1e7f) {
    const long turns = static_cast<long>(quarter) % 4;
    static constexpr float kSine[4] = {0, 1, 0, -1};
    static constexpr float kCosine[4] = {1, 0, -1, 0};
    // The remainder is negative for negative angles: -90 degrees gives -1, moved to index 3, so
    // the sine is -1 and the cosine 0.
    const long index = turns < 0 ? turns + 4 : turns;
    sine = kSine[index];
    cosine = kCosine[index];
    return;
  }
  const double radians = static_cast<double>(degrees) * 3.14159265358979323846 / 180.0;
  sine = static_cast<float>(std::sin(radians));
  cosine = static_cast<float>(std::cos(radians));
}
}  // namespace

Node* Node::create() { return finishCreate(new (std::nothrow) Node()); }

bool Node::init() { return true; }

Node::Node() : context_(Context::current()) {}

Node::~Node() {
  // The managers know this node by its address, so its entries go before anything else is taken
  // apart. Children held elsewhere outlive the node and are left without a parent.
  context_.actionManager().removeAll(this);
  context_.scheduler().unscheduleAll(this);
  context_.touchDispatcher().removeListenersOf(this);
  for (Node* child : children_) {
    if (child->running_) {
      child->onExit();
    }
    child->parent_ = nullptr;
    child->release();
  }
}

void Node::addChild(Node* child, int localZOrder) {
  if (child == nullptr || child == this) {
    log(LogLevel::Error, "node", "addChild: %s", child == nullptr ? "no child" : "a node itself");
    return;
  }
  if (child->parent_ != nullptr) {
    log(LogLevel::Error, "node", "addChild: the node already has a parent; not added again");
    return;
  }
  // The arrival number settles the order among equal z values. onEnter() comes last, so the child
  // already has its parent and place when its own code runs.
  child->retain();
  child->parent_ = this;
  child->z_ = localZOrder;
  child->arrival_ = context_.nextArrival();
  children_.push_back(child);
  childrenDirty_ = true;
  noteVisibleChange();
  if (running_) {
    child->onEnter();
  }
}

// Does nothing for a node that is not a child. onExit() runs while the parent is still set, and
// the release comes last because it may destroy the child.
void Node::removeChild(Node* child) {
  auto found = std::find(children_.begin(), children_.end(), child);
  if (found == children_.end()) {
    return;
  }
  children_.erase(found);
  noteVisibleChange();
  if (child->running_) {
    child->onExit();
  }
  child->parent_ = nullptr;
  child->release();
}

void Node::removeAllChildren() {
  // Taking the last child each time spares moving the others, and the list is looked at afresh
  // after each onExit().
  while (!children_.empty()) {
    removeChild(children_.back());
  }
}

void Node::removeFromParent() {
  if (parent_ != nullptr) {
    parent_->removeChild(this);
  }
}

// Sorts only after a change. Arrival numbers break ties, so equal z values keep the order in which
// they were added although std::sort is not stable. The result is the live list, not a copy.
const std::vector<Node*>& Node::getChildrenInDrawOrder() {
  if (childrenDirty_) {
    std::sort(children_.begin(), children_.end(), [](const Node* l, const Node* r) {
      return l->z_ != r->z_ ? l->z_ < r->z_ : l->arrival_ < r->arrival_;
    });
    childrenDirty_ = false;
  }
  return children_;
}

void Node::noteVisibleChange() { context_.noteVisibleChange(); }

namespace {
// Sets a value the node is drawn with; only a real change counts, so that an action setting
// the same value every frame redraws nothing.
template <class T>
bool change(T& value, const T& wanted) {
  if (value == wanted) {
    return false;
  }
  value = wanted;
  return true;
}
}  // namespace

void Node::setPosition(float x, float y) {
  if (change(position_, Vec2{x, y})) {
    noteVisibleChange();
  }
}

void Node::setAnchorPoint(Vec2 anchor) {
  if (change(anchor_, anchor)) {
    noteVisibleChange();
  }
}

void Node::setScale(float sx, float sy) {
  // Both are set before the test; joined in one condition, a change in x would skip setting y.
  const bool changedX = change(scaleX_, sx);
  const bool changedY = change(scaleY_, sy);
  if (changedX || changedY) {
    noteVisibleChange();
  }
}

void Node::setRotation(float degreesClockwise) {
  if (change(rotation_, degreesClockwise)) {
    noteVisibleChange();
  }
}

void Node::setVisible(bool visible) {
  if (change(visible_, visible)) {
    noteVisibleChange();
  }
}

void Node::setOpacity(uint8_t opacity) {
  if (change(opacity_, opacity)) {
    noteVisibleChange();
  }
}

void Node::setColor(Color3B color) {
  if (change(color_, color)) {
    noteVisibleChange();
  }
}

void Node::setLocalZOrder(int z) {
  if (change(z_, z)) {
    if (parent_ != nullptr) {
      // The z value belongs to the child but the sorted list to its parent, so the parent has to
      // sort again.
      parent_->childrenDirty_ = true;
    }
    noteVisibleChange();
  }
}

void Node::setContentSize(Size size) {
  if (change(contentSize_, size)) {
    noteVisibleChange();
  }
}

// Scales, turns, then shifts so that the anchor lands on the position. A 100 x 40 node with a
// centre anchor at (200, 100), turned by 90 degrees, has a = 0, b = -1, c = 1, d = 0, so tx = 200
// - 20 = 180 and ty = 100 + 50 = 150; its anchor (50, 20) maps back to (200, 100).
Affine Node::getNodeToParentTransform() const {
  float sine = 0;
  float cosine = 1;
  sineCosine(rotation_, sine, cosine);
  // Clockwise rotation in a y-up space: (x, y) -> (x cos + y sin, -x sin + y cos).
  Affine t;
  t.a = cosine * scaleX_;
  t.b = -sine * scaleX_;
  t.c = sine * scaleY_;
  t.d = cosine * scaleY_;
  const float ax = anchor_.x * contentSize_.width;
  const float ay = anchor_.y * contentSize_.height;
  t.tx = position_.x - (t.a * ax + t.c * ay);
  t.ty = position_.y - (t.b * ax + t.d * ay);
  return t;
}

Affine Node::getNodeToWorldTransform() const {
  Affine t = getNodeToParentTransform();
  for (const Node* p = parent_; p != nullptr; p = p->parent_) {
    // Each parent is multiplied from the left, so the node's own transform applies first and the
    // root's last.
    t = p->getNodeToParentTransform() * t;
  }
  return t;
}

namespace {
// A turned box may have any corner outermost, so all four are compared: 100 x 40 turned by 90
// degrees gives a box 40 wide and 100 high.
Rect boxThrough(const Affine& t, Size size) {
  const Vec2 corners[4] = {t.apply({0, 0}), t.apply({size.width, 0}), t.apply({0, size.height}),
                           t.apply({size.width, size.height})};
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  for (const Vec2& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}
}  // namespace

Rect Node::getBoundingBox() const { return boxThrough(getNodeToParentTransform(), contentSize_); }

Rect Node::getWorldBoundingBox() const {
  return boxThrough(getNodeToWorldTransform(), contentSize_);
}

bool Node::isVisibleInTree() const {
  for (const Node* n = this; n != nullptr; n = n->parent_) {
    if (!n->visible_) {
      return false;
    }
  }
  return true;
}

Action* Node::runAction(Action* action) {
  if (action == nullptr) {
    log(LogLevel::Error, "node", "runAction: no action");
    return nullptr;
  }
  action->startWithTarget(this);
  context_.actionManager().add(action, this);
  return action;
}

void Node::stopAllActions() { context_.actionManager().removeAll(this); }

void Node::stopAction(Action* action) { context_.actionManager().remove(action); }

int Node::getNumberOfRunningActions() const { return context_.actionManager().count(this); }

void Node::scheduleUpdate() { context_.scheduler().scheduleUpdate(this); }

void Node::unscheduleUpdate() { context_.scheduler().unscheduleUpdate(this); }

void Node::schedule(std::function<void(float)> callback, float interval, std::string_view key) {
  context_.scheduler().schedule(this, std::move(callback), interval, key);
}

void Node::unschedule(std::string_view key) { context_.scheduler().unschedule(this, key); }

void Node::unscheduleAllCallbacks() { context_.scheduler().unscheduleAll(this); }

void Node::update(float) {}

void Node::onEnter() {
  running_ = true;
  // An index is used because a child's onEnter() may add nodes and so move the vector's storage.
  for (size_t i = 0; i < children_.size(); ++i) {
    children_[i]->onEnter();
  }
}

void Node::onExit() {
  running_ = false;
  for (size_t i = 0; i < children_.size(); ++i) {
    children_[i]->onExit();
  }
}

void Node::visit(Canvas& canvas, const Affine& parentToWorld) {
  if (!visible_) {
    return;
  }
  const Affine toWorld = parentToWorld * getNodeToParentTransform();
  const std::vector<Node*>& ordered = getChildrenInDrawOrder();
  size_t i = 0;
  // Children with negative z lie behind the node's own picture: with z of -1, 0 and 2 the order is
  // -1, the node, 0, 2.
  for (; i < ordered.size() && ordered[i]->z_ < 0; ++i) {
    ordered[i]->visit(canvas, toWorld);
  }
  draw(canvas, toWorld);
  for (; i < ordered.size(); ++i) {
    ordered[i]->visit(canvas, toWorld);
  }
}

void Node::draw(Canvas&, const Affine&) {}

uint8_t Node::getDisplayedOpacity() const {
  unsigned opacity = opacity_;
  // Climbs until a parent does not cascade its opacity, or the result is 0 and cannot change
  // further. Adding 127 rounds to the nearest value: 128 under a parent of 127 gives 64, where
  // plain division would give 63.
  for (const Node* p = parent_; p != nullptr && p->cascadeOpacity_ && opacity > 0; p = p->parent_) {
    opacity = (opacity * p->opacity_ + 127) / 255;
  }
  return static_cast<uint8_t>(opacity);
}

}  // namespace engine
