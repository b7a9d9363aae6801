#pragma once

#include <string>

#include "InputLimits.h"

namespace tools {

struct ScenarioOptions {
  std::string file;
  std::string assets;
  std::string outputDir;  // for dumps and screenshots; "" for the current folder
  double maxSeconds = kScenarioDefaultMaxSeconds;  // the budget of virtual time
  // The screen to run on instead of the script's own, so one script serves every screen;
  // 0 keeps the script's.
  int width = 0;
  int height = 0;
  bool verbose = false;
};

// `quarterturn scenario FILE`: 0 when every expectation holds, 1 with a report of the first
// step that failed, 2 when the script cannot be read, steps more virtual time than its budget,
// or the game cannot start.
int runScenarioCommand(const ScenarioOptions& options);

}  // namespace tools
