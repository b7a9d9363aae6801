#pragma once

// The browser platform: the page's frame loop and the few page services a host needs. Only the
// WebAssembly build has these.

#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Application;

struct WebOptions {
  // Every frame counts as one animation interval, whatever the real time between frames: a test
  // page then plays the same game at any speed.
  bool fixedFrames = false;
  // No frame runs by itself: the page steps them (Module.qtStep(count)), so that a test knows
  // exactly between which frames its touches land. Implies fixed frames.
  bool steppedByPage = false;
};

// Sizes the view to the page's canvas (device pixels), routes touches, the mouse and the page's
// visibility to the engine, launches the application and steps it at every animation frame of
// the page. Returns at once (the page drives the frames); false when the launch failed.
bool runWeb(Application& app, const WebOptions& options);

namespace browser {

// Opens the address in a new tab that cannot reach back into this page.
void openInNewTab(std::string_view address);

// Hands a file to the page's share sheet when the browser can share files, else saves it as a
// download under `name`.
void shareFile(const std::vector<unsigned char>& bytes, const std::string& name,
               const std::string& mimeType, const std::string& text);

}  // namespace browser

}  // namespace engine
