/*
 * Opens named views through one factory shared by the whole process, while context attributes
 * belong to whichever Context is current.
 */
#include "engine/View.h"

#include "engine/Context.h"
#include "engine/Log.h"

namespace engine {

namespace {
ContextAttributes& attributes() { return Context::current().contextAttributes(); }
// The platform's, installed once at start-up.
View::Factory& factory() {
  // Built on the first call, so it exists however early setFactory runs.
  static View::Factory made;
  return made;
}
}  // namespace

void View::setContextAttributes(const ContextAttributes& values) { attributes() = values; }

ContextAttributes View::getContextAttributes() { return attributes(); }

void View::setFactory(Factory make) { factory() = std::move(make); }

std::unique_ptr<View> View::createWithName(const std::string& name) {
  // Until setFactory has installed a factory, callers get null and must check for it.
  if (!factory()) {
    log(LogLevel::Error, "view", "this platform has no display to open '%s' on", name.c_str());
    return nullptr;
  }
  return factory()(name);
}

// Each side is at least 1: a 0 by -5 request gives a 1 by 1 view.
OffscreenView::OffscreenView(int width, int height, bool drawFrames, std::string name)
    : View(std::move(name)),
      size_(static_cast<float>(width > 0 ? width : 1), static_cast<float>(height > 0 ? height : 1)),
      drawFrames_(drawFrames) {}

}  // namespace engine
