#pragma once

#include <string>

#include "InputLimits.h"

namespace tools {

struct ScenarioOptions {
  std::string file;
  std::string assets;
  std::string outputDir;  // for dumps and screenshots; "" for the current folder
  double maxSeconds = kScenarioDefaultMaxSeconds;  // the budget of virtual time
  bool verbose = false;
};

// `quarterturn scenario FILE`: 0 when every expectation holds, 1 with a report of the first
// step that failed, 2 when the script cannot be read, steps more virtual time than its budget,
// or the game cannot start.
int runScenarioCommand(const ScenarioOptions& options);

}  // namespace tools
