#pragma once

// The desktop window, shared by the view factory and the desktop frame loop. SDL types are only
// named here; their headers stay in the .cpp files.

#include <cstdint>
#include <memory>
#include <string>

#include "engine/Desktop.h"
#include "engine/Letterbox.h"
#include "engine/View.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace engine {

class WindowView final : public View {
 public:
  // Opens a resizable window of the requested pixel size, or of the size it had at the end of
  // the last launch (when remembered), or the largest 640 × 1136 portrait that fits the display;
  // null, after a log line saying why, when it cannot. The frame size is fixed at opening: the
  // requested size, else the largest 640 × 1136 portrait in the window. Whatever the window's
  // size later, frames are scaled to fit it, with bars at the sides.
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

  // The window changed size (or went full screen): the frame is fitted again and shown.
  void outputResized();
  void toggleFullScreen();
  bool isFullScreen() const;
  // Writes the window's size (out of full screen) and the full-screen choice to the store, when
  // the window is remembered.
  void rememberSettings() const;

 private:
  WindowView(const std::string& name, SDL_Window* window, SDL_Renderer* renderer);
  bool makeTexture(int width, int height);
  void readOutputSize();
  // Puts the frame texture on the screen, letterboxed.
  bool show();

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_ = nullptr;
  // The window's pixels now, and the frame's, fixed at opening.
  int pixelWidth_ = 0;
  int pixelHeight_ = 0;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  Viewport viewport_;
  // The size in window coordinates to remember: the last one out of full screen.
  int windowedWidth_ = 0;
  int windowedHeight_ = 0;
  bool remember_ = false;
  bool hasFrame_ = false;
  int textureWidth_ = 0;
  int textureHeight_ = 0;
  bool reportedPresentFailure_ = false;
};

}  // namespace engine
