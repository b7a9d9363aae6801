/*
 * Sets up scenes and layers that cover the context's visible size and are anchored at their (0, 0)
 * corner instead of the centre.
 */
#include "engine/Scene.h"

#include "engine/Context.h"

namespace engine {

Scene* Scene::create() { return finishCreate(new (std::nothrow) Scene()); }

bool Scene::init() {
  setAnchorPoint({0, 0});
  setContentSize(getContext().visibleSize());
  return true;
}

Layer* Layer::create() { return finishCreate(new (std::nothrow) Layer()); }

bool Layer::init() {
  setAnchorPoint({0, 0});
  setContentSize(getContext().visibleSize());
  return true;
}

}  // namespace engine
