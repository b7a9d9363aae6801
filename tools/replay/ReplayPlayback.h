#pragma once

#include <optional>

#include "Outcome.h"
#include "ReplayFormat.h"

namespace tools {

// Plays a replay offscreen in this process: the recorded screen, start second and records, the
// recorded touches and frames; returns how the run ended. The caller has set the asset folder
// and a writable directory.
RunOutcome playReplayOffscreen(const Replay& replay);

// The same in a desktop window at the display's pace; nothing when the window was closed
// before the end (or could not be opened).
std::optional<RunOutcome> playReplayInWindow(const Replay& replay);

}  // namespace tools
