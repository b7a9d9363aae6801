/*
 * Reads a scenario script, plays it offscreen and turns the outcome into a printed line and an
 * exit status.
 */
#include "ScenarioCommand.h"

#include <cstdio>
#include <exception>

#include "Assets.h"
#include "OffscreenEnvironment.h"
#include "ScenarioRunner.h"

namespace tools {

int runScenarioCommand(const ScenarioOptions& options) {
  ScenarioScript script;
  try {
    // Read first, so that a bad script is reported before the assets and the engine are set up.
    script = readScenarioFile(options.file);
  } catch (const ScenarioError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  try {
    OffscreenEnvironment environment(options.verbose);
    ScenarioRun run;
    run.outputDir = options.outputDir;
    const ScenarioResult result = runScenario(script, options.file, run);
    if (result.passed) {
      std::printf("%s: passed (%d steps)\n", options.file.c_str(), result.stepsRun);
      return 0;
    }
    // A failed expectation comes back as a result and gives 1; exceptions give 2.
    std::fprintf(stderr, "%s\n", result.failure.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", options.file.c_str(), error.what());
    return 2;
  }
}

}  // namespace tools
