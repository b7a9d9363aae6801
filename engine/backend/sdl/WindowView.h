#pragma once

// The desktop window, shared by the view factory and the desktop frame loop. SDL types are only
// named here; their headers stay in the .cpp files.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Desktop.h"
#include "engine/View.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class WindowView final : public View {
 public:
  // Opens a window of the requested pixel size, or the largest 640 × 1136 portrait that fits the
  // display; null, after a log line saying why, when it cannot.
  static std::unique_ptr<WindowView> open(const std::string& name, const DesktopOptions& options);
  ~WindowView() override;
  WindowView(const WindowView&) = delete;
  WindowView& operator=(const WindowView&) = delete;

  Size getFrameSize() const override;
  void present(const Canvas& frame) override;

  uint32_t windowId() const;

  // A point in window coordinates (as mouse events give it) in frame pixels, origin bottom-left;
  // the window may have more pixels than coordinates (high-density displays).
  Vec2 windowToFrame(float x, float y) const;
  // A point in coordinates normalised to the window (as touch events give it) in frame pixels.
  Vec2 normalisedToFrame(float x, float y) const;

 private:
  WindowView(const std::string& name, SDL_Window* window, SDL_Renderer* renderer);
  bool makeTexture(int width, int height);

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool reportedPresentFailure_ = false;
};

}  // namespace engine
