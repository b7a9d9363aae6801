/*
 * Turns the command's options into one scenario run and an exit code. The output folder, the
 * script, its time budget and the asset folder are checked in that order, before the offscreen
 * environment is built, so a refused script never starts the game.
 */
#include "ScenarioCommand.h"

#include <cstdio>
#include <exception>

#include "Assets.h"
#include "InputFiles.h"
#include "OffscreenEnvironment.h"
#include "ScenarioBudget.h"
#include "ScenarioRunner.h"

namespace tools {

int runScenarioCommand(const ScenarioOptions& options) {
  // Said before anything runs, not at the first dump.
  if (!options.outputDir.empty()) {
    if (const std::string problem = outputFolderProblem(options.outputDir); !problem.empty()) {
      std::fprintf(stderr, "quarterturn: %s\n", problem.c_str());
      return 2;
    }
  }
  ScenarioScript script;
  try {
    script = readScenarioFile(options.file);
  } catch (const ScenarioError& error) {
    std::fprintf(stderr, "%s\n", error.what());
    return 2;
  }
  // The override needs both sides: a width of 1080 with a height of 0 leaves the script's own
  // screen whole.
  if (options.width > 0 && options.height > 0) {
    script.width = options.width;
    script.height = options.height;
  }
  if (const double seconds = virtualSeconds(script); seconds > options.maxSeconds) {
    std::fprintf(stderr,
                 "%s: the script steps %.0f s of virtual time, more than its budget of %g s; "
                 "give more with --max-seconds\n",
                 options.file.c_str(), seconds, options.maxSeconds);
    return 2;
  }
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  try {
    // Built before the run and destroyed after it. What the environment or the run throws ends as
    // 2, while a failure reported in the result ends as 1.
    OffscreenEnvironment environment(options.verbose);
    ScenarioRun run;
    run.outputDir = options.outputDir;
    const ScenarioResult result = runScenario(script, options.file, run);
    if (result.passed) {
      std::printf("%s: passed (%d steps)\n", options.file.c_str(), result.stepsRun);
      return 0;
    }
    std::fprintf(stderr, "%s\n", result.failure.c_str());
    return 1;
  } catch (const std::exception& error) {
    std::fprintf(stderr, "%s: %s\n", options.file.c_str(), error.what());
    return 2;
  }
}

}  // namespace tools
