#pragma once

#include <array>
#include <cstdint>

#include "engine/Touch.h"

namespace engine {

// The touch ids of a platform's fingers while they are down: the lowest free one of 1 to
// TouchDispatcher::kMaxTouches - 1 (0 is the mouse's) for each new finger, whatever number the
// platform gives it.
class FingerIds {
 public:
  static constexpr int kMouse = 0;

  // The id of a finger that came down; -1 when it is down already (a repeated report) or when
  // more fingers are down than the game follows.
  int claim(int64_t finger) {
    if (find(finger) > 0) {
      return -1;
    }
    for (int id = kMouse + 1; id < TouchDispatcher::kMaxTouches; ++id) {
      if (!down_[id]) {
        down_[id] = true;
        fingers_[id] = finger;
        return id;
      }
    }
    return -1;
  }

  // The id of a finger that is down, else -1.
  int find(int64_t finger) const {
    for (int id = kMouse + 1; id < TouchDispatcher::kMaxTouches; ++id) {
      if (down_[id] && fingers_[id] == finger) {
        return id;
      }
    }
    return -1;
  }

  // The finger with this id came up: the id is free again.
  void lift(int id) {
    if (id > kMouse && id < TouchDispatcher::kMaxTouches) {
      down_[id] = false;
    }
  }

  void liftAll() { down_.fill(false); }

  // A platform's reports of a finger, handed on under its touch id; those of a finger that got
  // no id are dropped.
  void began(TouchDispatcher& touches, int64_t finger, Vec2 at) {
    if (const int id = claim(finger); id > 0) {
      touches.touchBegan(id, at.x, at.y);
    }
  }
  void moved(TouchDispatcher& touches, int64_t finger, Vec2 at) const {
    if (const int id = find(finger); id > 0) {
      touches.touchMoved(id, at.x, at.y);
    }
  }
  void ended(TouchDispatcher& touches, int64_t finger, Vec2 at) {
    if (const int id = find(finger); id > 0) {
      touches.touchEnded(id, at.x, at.y);
      lift(id);
    }
  }
  void cancelled(TouchDispatcher& touches, int64_t finger) {
    if (const int id = find(finger); id > 0) {
      touches.touchCancelled(id);
      lift(id);
    }
  }

 private:
  std::array<bool, TouchDispatcher::kMaxTouches> down_{};
  std::array<int64_t, TouchDispatcher::kMaxTouches> fingers_{};
};

}  // namespace engine
