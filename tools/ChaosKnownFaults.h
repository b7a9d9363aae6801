#pragma once

#include <string>
#include <vector>

#include "ChaosBot.h"

namespace tools {

// A fault already found whose cause lies in the play scene's code: a violation whose text
// contains `text` is counted instead of failing. One that leaves the game in a state that breaks
// further checks ends the run there (what was played so far counts); one that does not is
// passed over.
struct KnownFault {
  std::string text;
  bool endsRun = false;
};

// The faults the chaos soak has found, each shown by a test of tests/soak/found_faults_test.cpp
// and a replay in tests/fixtures/replays/ (both expected failures until it is mended, see
// tests/CMakeLists.txt). Meanwhile chaos runs pass over what they break, or keep clear of them,
// so that they go on finding new faults. Take an entry out here, and its way round out of
// knownFaultAvoidance, when its fault is mended and its tests pass.
const std::vector<KnownFault>& knownChaosFaults();
BotAvoidance knownFaultAvoidance();

}  // namespace tools
