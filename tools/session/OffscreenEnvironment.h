#pragma once

#include <string>

#include "ScratchDir.h"

namespace tools {

// What an offscreen command sets up around its game sessions: a fresh writable directory (the
// store and screenshots, removed afterwards), and the engine's log passed to stderr when
// verbose and dropped otherwise (a run without every image logs each missing one). Closes the
// store on the way out.
class OffscreenEnvironment {
 public:
  explicit OffscreenEnvironment(bool verbose);
  ~OffscreenEnvironment();
  OffscreenEnvironment(const OffscreenEnvironment&) = delete;
  OffscreenEnvironment& operator=(const OffscreenEnvironment&) = delete;

  const std::string& writableDir() const { return dir_.path(); }

 private:
  ScratchDir dir_;
};

}  // namespace tools
