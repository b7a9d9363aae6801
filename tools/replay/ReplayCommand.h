#pragma once

#include <string>

namespace tools {

struct ReplayOptions {
  std::string file;
  std::string assets;
  bool window = false;   // play it in a desktop window instead of offscreen
  bool partial = false;  // play a file that breaks off (a crashed session) up to the break
  bool json = false;
  bool verbose = false;
};

// `quarterturn replay FILE`: plays a recording back and prints the final score and records.
// 0 when it reproduces the recording, 1 when it diverges (the first difference is named), 2
// when the file cannot be read as a replay.
int runReplayCommand(const ReplayOptions& options);

}  // namespace tools
