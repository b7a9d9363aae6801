#pragma once

#include <functional>
#include <vector>

#include "engine/Geometry.h"
#include "engine/InputObserver.h"
#include "engine/Ref.h"

namespace engine {

class Node;
class Button;
class ButtonGroup;

// One finger. Locations are screen pixels, origin bottom-left, y up.
class Touch {
 public:
  int getId() const { return id_; }
  Vec2 getLocation() const { return location_; }
  Vec2 getPreviousLocation() const { return previous_; }
  Vec2 getStartLocation() const { return start_; }

 private:
  friend class TouchDispatcher;
  int id_ = 0;
  Vec2 location_;
  Vec2 previous_;
  Vec2 start_;
  ButtonGroup* claimedBy_ = nullptr;  // the group whose button the touch began on
  Button* button_ = nullptr;          // the button it holds, if any
  bool active_ = false;
};

class Event {
 public:
  enum class Kind { TouchesBegan, TouchesMoved, TouchesEnded, TouchesCancelled };
  explicit Event(Kind kind) : kind_(kind) {}
  Kind getKind() const { return kind_; }

 private:
  Kind kind_;
};

using TouchHandler = std::function<void(const std::vector<Touch*>&, Event*)>;

// Receives all touches of an event together. Attached to a node, whose place in the scene
// graph gives its priority (front-most first); it hears only while that node is running and is
// dropped with it.
class MultiTouchListener : public Ref {
 public:
  static MultiTouchListener* create();
  bool init() { return true; }

  TouchHandler onTouchesBegan;
  TouchHandler onTouchesMoved;
  TouchHandler onTouchesEnded;
  TouchHandler onTouchesCancelled;

 private:
  MultiTouchListener() = default;
};

// Delivers touches from the platform (or a test) to button groups first, then to listeners.
// Input is refused while the director runs a scene transition.
class TouchDispatcher {
 public:
  static constexpr int kMaxTouches = 10;

  void addListener(MultiTouchListener* listener, Node* owner);
  void removeListenersOf(Node* owner);
  void registerGroup(ButtonGroup* group);
  void unregisterGroup(ButtonGroup* group);

  // Platform input, in screen pixels with origin bottom-left. Coordinates that are not finite
  // are refused; coordinates far outside the view are pulled back to its neighbourhood. Each
  // report is logged once per kind.
  void touchBegan(int id, float x, float y);
  void touchMoved(int id, float x, float y);
  void touchEnded(int id, float x, float y);
  void touchCancelled(int id);
  // The platform stopped input (the window went to the background): ends every touch still down.
  void cancelAll();

  // Hears every call above (not owned; null for none). Set through the director.
  void setObserver(InputObserver* observer) { observer_ = observer; }

  // The button a touch beginning at this point would land on now (front-most among the visible,
  // non-zero-scaled buttons of running groups), or null when it would go to the listeners.
  Button* buttonAt(Vec2 point) {
    ButtonGroup* group = nullptr;
    return frontMostButtonAt(point, &group);
  }

  // The finger of a key's tap (Escape on the desktop): no platform or script gives it out.
  static constexpr int kKeyTouchId = 1001;
  // Taps the button at the centre of where it is drawn, through the routing above, when a
  // touch beginning there would reach it now: input is taken, the button and its ancestors are
  // shown and not shrunk to nothing, its centre is on the screen and no other button lies in
  // front of it. Returns whether it tapped.
  bool tapButton(const Button& button);

  void setEnabled(bool enabled) { enabled_ = enabled; }
  bool isEnabled() const { return enabled_; }
  int activeTouchCount() const;

  // Screen size used to judge coordinates; set by the director from its view.
  void setViewSize(Size size) { viewSize_ = size; }
  // The scene whose buttons and listeners take touches (the running one); set by the director.
  void setRoot(Node* root) { root_ = root; }

  // Drops all listeners, groups and touches, and forgets what it has said (director reset).
  void clear();

 private:
  struct ListenerEntry {
    MultiTouchListener* listener;
    Node* owner;
  };
  Touch* find(int id);
  bool sanitize(float& x, float& y, const char* what);
  Button* frontMostButtonAt(Vec2 point, ButtonGroup** group);
  void deliver(Event::Kind kind, Touch* touch);
  // The engine's own cancellations, which an input observer does not hear.
  friend class Director;
  void cancelTouch(int id);
  void cancelEveryTouch();

  Touch touches_[kMaxTouches];
  std::vector<ListenerEntry> listeners_;
  std::vector<ButtonGroup*> groups_;
  std::vector<Touch*> batch_;
  std::vector<ListenerEntry> deliveryOrder_;
  Size viewSize_;
  Node* root_ = nullptr;
  bool enabled_ = true;
  bool reportedNonFinite_ = false;
  bool reportedFarAway_ = false;
  InputObserver* observer_ = nullptr;
};

}  // namespace engine
