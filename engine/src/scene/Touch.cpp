/*
 * Routes touches, tracked by id in a set of reusable slots, either to buttons or to listeners. A
 * touch that begins on a button is claimed by that button's group until it ends, and listeners do
 * not hear of it; other touches go to listeners whose owners are running, front-most first. Both
 * choices rest on the same walk of the scene in draw order. Incoming calls are reported to the
 * observer before anything is filtered, and a slot is freed when its touch ends or is cancelled.
 */
#include "engine/Touch.h"

#include <algorithm>
#include <cmath>

#include "engine/Button.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace engine {

MultiTouchListener* MultiTouchListener::create() {
  return finishCreate(new (std::nothrow) MultiTouchListener());
}

namespace {
// Walks the running scene as it is drawn (back to front), calling visit for every node shown.
template <class Visit>
void walkInDrawOrder(Node* node, Visit& visit) {
  // A hidden node takes its whole subtree with it, whatever the children's own visibility.
  if (!node->isVisible()) {
    return;
  }
  const std::vector<Node*>& children = node->getChildrenInDrawOrder();
  size_t i = 0;
  // Children with a negative z-order lie behind their parent: with orders -1, 0 and 2 the visits
  // go -1, parent, 0, 2. This relies on the list being sorted by z-order.
  for (; i < children.size() && children[i]->getLocalZOrder() < 0; ++i) {
    walkInDrawOrder(children[i], visit);
  }
  visit(node);
  for (; i < children.size(); ++i) {
    walkInDrawOrder(children[i], visit);
  }
}
}  // namespace

void TouchDispatcher::addListener(MultiTouchListener* listener, Node* owner) {
  if (listener == nullptr || owner == nullptr) {
    log(LogLevel::Error, "touch", "addListener: %s",
        listener == nullptr ? "no listener" : "no owner");
    return;
  }
  // Only the listener is retained. The owner is a plain pointer that deliver() dereferences, so
  // removeListenersOf must run before the owner is destroyed.
  listener->retain();
  listeners_.push_back({listener, owner});
}

void TouchDispatcher::removeListenersOf(Node* owner) {
  for (ListenerEntry& entry : listeners_) {
    if (entry.owner == owner && entry.listener != nullptr) {
      entry.listener->release();
      entry.listener = nullptr;
      entry.owner = nullptr;
    }
  }
  // A handler may call this while deliver() is indexing deliveryOrder_, so those entries are only
  // marked and deliver() skips them. listeners_ can be erased because the delivery loop does not
  // read it.
  for (ListenerEntry& entry : deliveryOrder_) {
    if (entry.owner == owner) {
      entry.owner = nullptr;
    }
  }
  listeners_.erase(std::remove_if(listeners_.begin(), listeners_.end(),
                                  [](const ListenerEntry& e) { return e.listener == nullptr; }),
                   listeners_.end());
}

void TouchDispatcher::registerGroup(ButtonGroup* group) {
  if (std::find(groups_.begin(), groups_.end(), group) == groups_.end()) {
    groups_.push_back(group);
  }
}

void TouchDispatcher::unregisterGroup(ButtonGroup* group) {
  groups_.erase(std::remove(groups_.begin(), groups_.end(), group), groups_.end());
  for (Touch& touch : touches_) {
    if (touch.active_ && touch.claimedBy_ == group) {
      // The group left the scene while a finger held one of its buttons: the tap is void.
      if (touch.button_ != nullptr) {
        touch.button_->setSelected(false);
      }
      // claimedBy_ stays set, so the rest of this finger's movement is not handed to listeners
      // halfway through. From here on the group pointer is only compared, never followed.
      touch.button_ = nullptr;
    }
  }
}

Touch* TouchDispatcher::find(int id) {
  for (Touch& touch : touches_) {
    if (touch.active_ && touch.id_ == id) {
      return &touch;
    }
  }
  return nullptr;
}

// Taps a button from code by sending a touch through the ordinary path at its centre, so selection
// and activation behave as for a finger. It refuses when another button lies in front of that
// point. The range test is written negated so that a NaN centre is refused too.
bool TouchDispatcher::tapButton(const Button& button) {
  const Size size = button.getContentSize();
  if (!enabled_ || !button.canTakeTaps() || size.width <= 0 || size.height <= 0) {
    return false;
  }
  const Vec2 centre = button.convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
  // Off the screen (a menu slid away) there is nothing to tap; a touch there would be pulled
  // back onto the screen, somewhere else.
  if (!(centre.x >= 0 && centre.y >= 0 && centre.x <= viewSize_.width &&
        centre.y <= viewSize_.height) ||
      buttonAt(centre) != &button) {
    return false;
  }
  touchBegan(kKeyTouchId, centre.x, centre.y);
  touchEnded(kKeyTouchId, centre.x, centre.y);
  return true;
}

int TouchDispatcher::activeTouchCount() const {
  int n = 0;
  for (const Touch& touch : touches_) {
    n += touch.active_ ? 1 : 0;
  }
  return n;
}

bool TouchDispatcher::sanitize(float& x, float& y, const char* what) {
  // Tested before clamping, because std::clamp lets NaN through unchanged. Each kind of odd
  // location is logged once until clear() resets the flags.
  if (!std::isfinite(x) || !std::isfinite(y)) {
    if (!reportedNonFinite_) {
      reportedNonFinite_ = true;
      log(LogLevel::Error, "touch", "%s at a location that is not a number (%f, %f); ignored", what,
          static_cast<double>(x), static_cast<double>(y));
    }
    return false;
  }
  // Anything beyond one view size off an edge is pulled back there: it is still outside, but
  // stays in a range where the game's arithmetic on it is safe.
  const float w = viewSize_.width > 0 ? viewSize_.width : 1e6f;
  const float h = viewSize_.height > 0 ? viewSize_.height : 1e6f;
  // In a 480 x 320 view x is held to -480..960 and y to -320..640, so (2000, -900) becomes (960,
  // -320).
  const float cx = std::clamp(x, -w, 2 * w);
  const float cy = std::clamp(y, -h, 2 * h);
  if ((cx != x || cy != y) && !reportedFarAway_) {
    reportedFarAway_ = true;
    log(LogLevel::Error, "touch", "%s at (%g, %g), far outside the %g x %g view; moved to (%g, %g)",
        what, static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
        static_cast<double>(h), static_cast<double>(cx), static_cast<double>(cy));
  }
  x = cx;
  y = cy;
  return true;
}

Button* TouchDispatcher::frontMostButtonAt(Vec2 point, ButtonGroup** group) {
  Node* scene = root_;
  if (scene == nullptr || groups_.empty()) {
    return nullptr;
  }
  Button* hit = nullptr;
  ButtonGroup* hitGroup = nullptr;
  auto visit = [&](Node* node) {
    // Only direct children of a running group count as buttons to hit. The scene's root may have
    // no parent, and the cast then gives null.
    auto* parentGroup = dynamic_cast<ButtonGroup*>(node->getParent());
    if (parentGroup == nullptr || !parentGroup->isRunning()) {
      return;
    }
    auto* button = dynamic_cast<Button*>(node);
    if (button != nullptr && button->canTakeTaps() && button->hitTest(point)) {
      hit = button;  // later in draw order is further in front
      hitGroup = parentGroup;
    }
  };
  walkInDrawOrder(scene, visit);
  *group = hitGroup;
  return hit;
}

void TouchDispatcher::deliver(Event::Kind kind, Touch* touch) {
  // Works on a snapshot, so a listener added by a handler does not hear the event already under
  // way.
  deliveryOrder_.clear();
  for (const ListenerEntry& entry : listeners_) {
    if (entry.listener != nullptr && entry.owner->isRunning()) {
      deliveryOrder_.push_back(entry);
    }
  }
  if (deliveryOrder_.empty()) {
    return;
  }
  if (deliveryOrder_.size() > 1) {
    // Scene-graph priority: the owner drawn last hears first.
    Node* scene = root_;
    int order = 0;
    std::vector<std::pair<int, ListenerEntry>> ranked;
    auto collect = [&](Node* node) {
      ++order;
      for (const ListenerEntry& entry : deliveryOrder_) {
        if (entry.owner == node) {
          ranked.emplace_back(order, entry);
        }
      }
    };
    if (scene != nullptr) {
      walkInDrawOrder(scene, collect);
    }
    // Owners drawn 3rd, 7th and 12th hear in the order 12, 7, 3. The stable sort keeps listeners
    // of one owner in the order they were added.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& l, const auto& r) { return l.first > r.first; });
    deliveryOrder_.clear();
    for (const auto& item : ranked) {
      deliveryOrder_.push_back(item.second);
    }
  }
  batch_.clear();
  batch_.push_back(touch);
  Event event(kind);
  for (size_t i = 0; i < deliveryOrder_.size(); ++i) {
    // A copy, since removeListenersOf may change the stored entry while the handler runs, and the
    // release below still needs the listener.
    ListenerEntry entry = deliveryOrder_[i];
    if (entry.owner == nullptr) {
      continue;  // removed by an earlier handler of this event
    }
    const TouchHandler* handler = nullptr;
    switch (kind) {
      case Event::Kind::TouchesBegan:
        handler = &entry.listener->onTouchesBegan;
        break;
      case Event::Kind::TouchesMoved:
        handler = &entry.listener->onTouchesMoved;
        break;
      case Event::Kind::TouchesEnded:
        handler = &entry.listener->onTouchesEnded;
        break;
      case Event::Kind::TouchesCancelled:
        handler = &entry.listener->onTouchesCancelled;
        break;
    }
    if (*handler) {
      // A handler may remove its own listener; this reference keeps the function alive until it
      // returns.
      entry.listener->retain();
      (*handler)(batch_, &event);
      entry.listener->release();
    }
  }
}

void TouchDispatcher::touchBegan(int id, float x, float y) {
  if (observer_ != nullptr) {
    observer_->touchArrived(InputObserver::TouchPhase::Began, id, x, y);
  }
  if (!enabled_ || !sanitize(x, y, "touch began")) {
    return;
  }
  // Keeps ids unique among active touches, which find() and cancelTouch() depend on.
  if (find(id) != nullptr) {
    cancelTouch(id);  // a platform that lost an end: start afresh
  }
  Touch* touch = nullptr;
  for (Touch& slot : touches_) {
    if (!slot.active_) {
      touch = &slot;
      break;
    }
  }
  if (touch == nullptr) {
    return;  // more fingers than we follow
  }
  touch->active_ = true;
  touch->id_ = id;
  touch->location_ = touch->previous_ = touch->start_ = {x, y};
  touch->claimedBy_ = nullptr;
  touch->button_ = nullptr;
  ButtonGroup* group = nullptr;
  if (Button* button = frontMostButtonAt({x, y}, &group)) {
    touch->claimedBy_ = group;
    touch->button_ = button;
    // The claimed button only shows as pressed here; it is activated in touchEnded, if the finger
    // is still on it.
    button->setSelected(true);
    return;
  }
  deliver(Event::Kind::TouchesBegan, touch);
}

void TouchDispatcher::touchMoved(int id, float x, float y) {
  if (observer_ != nullptr) {
    observer_->touchArrived(InputObserver::TouchPhase::Moved, id, x, y);
  }
  Touch* touch = find(id);
  if (touch == nullptr || !sanitize(x, y, "touch moved")) {
    return;
  }
  touch->previous_ = touch->location_;
  touch->location_ = {x, y};
  if (touch->claimedBy_ != nullptr) {
    ButtonGroup* group = nullptr;
    Button* under = frontMostButtonAt({x, y}, &group);
    // Sliding onto another group's button counts as being on none, while sliding to a sibling
    // button selects that one instead.
    if (group != touch->claimedBy_) {
      under = nullptr;  // a finger keeps to the group it began on
    }
    if (under != touch->button_) {
      if (touch->button_ != nullptr) touch->button_->setSelected(false);
      if (under != nullptr) under->setSelected(true);
      touch->button_ = under;
    }
    return;
  }
  deliver(Event::Kind::TouchesMoved, touch);
}

void TouchDispatcher::touchEnded(int id, float x, float y) {
  if (observer_ != nullptr) {
    observer_->touchArrived(InputObserver::TouchPhase::Ended, id, x, y);
  }
  Touch* touch = find(id);
  if (touch == nullptr) {
    return;
  }
  // A bad location does not stop the touch from ending, or its slot would stay taken; the last
  // good location is used.
  if (sanitize(x, y, "touch ended")) {
    touch->previous_ = touch->location_;
    touch->location_ = {x, y};
  }
  if (touch->claimedBy_ != nullptr) {
    Button* button = touch->button_;
    // The slot is freed before activate(), which may run code that changes the scene or sends
    // further touches; this touch must no longer be found by then.
    touch->active_ = false;
    touch->claimedBy_ = nullptr;
    touch->button_ = nullptr;
    if (button != nullptr) {
      button->setSelected(false);
      // The button may have been hidden or shrunk to nothing while it was held.
      if (button->canTakeTaps() && button->hitTest(touch->location_)) {
        button->activate();
      }
    }
    return;
  }
  // The slot stays active while handlers run, so it cannot be reused for another finger while they
  // hold the pointer.
  deliver(Event::Kind::TouchesEnded, touch);
  touch->active_ = false;
}

void TouchDispatcher::touchCancelled(int id) {
  if (observer_ != nullptr) {
    observer_->touchArrived(InputObserver::TouchPhase::Cancelled, id, 0, 0);
  }
  cancelTouch(id);
}

// Shared by the public cancels and by touchBegan, and does not tell the observer, so a cancel made
// internally is not reported as input. A held button is deselected without being activated.
void TouchDispatcher::cancelTouch(int id) {
  Touch* touch = find(id);
  if (touch == nullptr) {
    return;
  }
  if (touch->claimedBy_ != nullptr) {
    if (touch->button_ != nullptr) touch->button_->setSelected(false);
  } else {
    deliver(Event::Kind::TouchesCancelled, touch);
  }
  touch->active_ = false;
  touch->claimedBy_ = nullptr;
  touch->button_ = nullptr;
}

void TouchDispatcher::cancelAll() {
  if (observer_ != nullptr) {
    // One report stands for all the touches, whose cancels below are not reported singly.
    observer_->touchArrived(InputObserver::TouchPhase::CancelledAll, 0, 0, 0);
  }
  cancelEveryTouch();
}

void TouchDispatcher::cancelEveryTouch() {
  for (Touch& touch : touches_) {
    if (touch.active_) {
      cancelTouch(touch.id_);
    }
  }
}

// Drops everything silently: no cancel event is delivered and no button is deselected. Only the
// listeners' references need releasing, as groups and owners are not retained.
void TouchDispatcher::clear() {
  for (Touch& touch : touches_) {
    touch = Touch();
  }
  for (ListenerEntry& entry : listeners_) {
    if (entry.listener != nullptr) entry.listener->release();
  }
  listeners_.clear();
  groups_.clear();
  deliveryOrder_.clear();
  batch_.clear();
  // A new run says its first odd touch again.
  reportedNonFinite_ = false;
  reportedFarAway_ = false;
}

}  // namespace engine
