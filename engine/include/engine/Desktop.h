#pragma once

#include <string>

#include "engine/Geometry.h"

namespace engine {

class Application;

struct DesktopOptions {
  // Window size in pixels; zero picks the largest 640 × 1136 portrait that fits the display.
  int width = 0;
  int height = 0;
};

// Makes the View factory open an SDL window. Returns false with a clear log line when there is
// no display.
bool installWindowViewFactory(const DesktopOptions& options);

// Runs the desktop frame loop until the window is closed: launches the application, turns
// mouse and touch input into touches, minimising into background/foreground notifications, and
// steps the director with the real frame time at the display's refresh (vsync). Returns the
// process exit status.
int runDesktop(Application& app, const DesktopOptions& options);

}  // namespace engine
