#pragma once

#include <functional>
#include <string>

#include "engine/Geometry.h"

namespace engine {

class Application;

struct DesktopOptions {
  // Window size in pixels; zero picks the largest 640 × 1136 portrait that fits the display.
  int width = 0;
  int height = 0;
  // The window's size and full-screen choice are read from the store at opening (unless a size
  // is given above) and written back at the end, for the next launch. Off for tools and tests.
  bool rememberWindow = false;
  // A replay in place of the player: called before every frame that runs, it makes its own
  // touches and sets the frame's dt, or returns false to end the run. Mouse and touch input of
  // the window are then ignored; closing the window still ends the run.
  std::function<bool(double& dt)> nextFrame;
  // Logs, once a second, how many frames ran, were drawn and were presented.
  bool stats = false;
};

// Makes the View factory open an SDL window. Returns false with a clear log line when there is
// no display.
bool installWindowViewFactory(const DesktopOptions& options);

// Runs the desktop frame loop until the window is closed: launches the application, turns
// mouse and touch input into touches (through the window's letterbox), F11 into full screen and
// back, Escape into the back key (Director::pressBackKey), minimising into background/foreground
// notifications, and steps the director with the real frame time, one frame per animation
// interval measured on the real clock (a renderer's vsync is never relied on to pace it).
// Returns the process exit status.
int runDesktop(Application& app, const DesktopOptions& options);

}  // namespace engine
