#pragma once

#include <iosfwd>
#include <string>

#include "ScenarioScript.h"

namespace tools {

struct ScenarioRun {
  // Dumps and screenshots go into this folder ("" for the current one), under their plain
  // names, never through a link.
  std::string outputDir;
  // Where a dump to "-" goes.
  std::ostream* dumpOut = nullptr;
};

struct ScenarioResult {
  bool passed = false;
  int stepsRun = 0;
  // Empty when passed; else the first failure: the step, the field, expected and actual.
  std::string failure;
};

// Runs a checked script on the real game offscreen, from launch, step by step, stopping at the
// first step that fails. The caller has set the asset folder and a fresh writable directory.
ScenarioResult runScenario(const ScenarioScript& script, const std::string& fileName,
                           const ScenarioRun& run);

}  // namespace tools
