/*
 * Adds up the virtual time a script's steps will take, without running them; steps other than
 * advance and frame add nothing.
 */
#include "ScenarioBudget.h"

#include <algorithm>
#include <cmath>

#include "engine/Director.h"

namespace tools {

double virtualSeconds(const ScenarioScript& script) {
  constexpr double kFrameInterval = 1.0 / 60.0;
  double seconds = 0;
  for (const ScenarioStep& step : script.steps) {
    if (step.kind == ScenarioStep::Kind::Advance) {
      seconds += step.seconds;
    } else if (step.kind == ScenarioStep::Kind::Frame) {
      // NaN would pass through std::clamp unchanged and spoil the sum, so a dt that is not finite
      // counts as 0 and is raised to one interval.
      const double dt = std::isfinite(step.seconds) ? step.seconds : 0;
      seconds += std::clamp(dt, kFrameInterval, engine::Director::kMaxFrameSeconds);
    }
  }
  return seconds;
}

}  // namespace tools
