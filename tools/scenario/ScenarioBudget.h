#pragma once

#include "ScenarioScript.h"

namespace tools {

// The virtual time a script steps, as the director counts it: every `advance` its seconds, and
// every `frame` its dt cut to the director's longest frame, and at least one frame interval
// (1/60 s), since a frame costs as much to run whatever its dt. `scenario --max-seconds`
// refuses a script above its budget before it runs.
double virtualSeconds(const ScenarioScript& script);

}  // namespace tools
