#pragma once

#include "engine/Node.h"

namespace engine {

// The root of what the director runs. Its content box is the visible size.
class Scene : public Node {
 public:
  static Scene* create();
  bool init() override;

 protected:
  Scene() = default;
};

// A full-screen container that holds children, runs actions, has a per-frame update and can
// own touch listeners. Anchored at its bottom-left corner; its content box is the visible size.
class Layer : public Node {
 public:
  static Layer* create();
  bool init() override;

 protected:
  Layer() = default;
};

}  // namespace engine
