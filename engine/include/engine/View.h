#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/Geometry.h"

namespace engine {

class Canvas;

// Bits per channel that the application asks of its rendering surface.
struct ContextAttributes {
  int red = 8;
  int green = 8;
  int blue = 8;
  int alpha = 8;
  int depth = 24;
  int stencil = 8;
};

// Where frames go: a desktop window, or memory only (offscreen). Its frame size in pixels is
// the visible size of the game.
class View {
 public:
  virtual ~View() = default;

  const std::string& getName() const { return name_; }
  virtual Size getFrameSize() const = 0;
  // Shows a finished frame (a window puts it on screen; offscreen keeps nothing extra).
  virtual void present(const Canvas& frame) = 0;
  // Whether frames are drawn at all (simulation runs without drawing).
  virtual bool drawsFrames() const { return true; }

  static void setContextAttributes(const ContextAttributes& attributes);
  static ContextAttributes getContextAttributes();

  // Makes the platform's default view with the given name (a window on the desktop); null when
  // the platform cannot (no display), after a clear log line saying why.
  using Factory = std::function<std::unique_ptr<View>(const std::string& name)>;
  static void setFactory(Factory factory);
  static std::unique_ptr<View> createWithName(const std::string& name);

 protected:
  explicit View(std::string name) : name_(std::move(name)) {}

 private:
  std::string name_;
};

// A view in memory: frames are drawn into the director's canvas and go nowhere else. Used by
// tests, tools and screenshots; with drawing off (simulation) nothing is drawn at all.
class OffscreenView final : public View {
 public:
  OffscreenView(int width, int height, bool drawFrames = true, std::string name = "offscreen");
  Size getFrameSize() const override { return size_; }
  void present(const Canvas&) override {}
  bool drawsFrames() const override { return drawFrames_; }

 private:
  Size size_;
  bool drawFrames_;
};

}  // namespace engine
