#pragma once

#include <cstdint>
#include <vector>

#include "soak/support/ChaosSession.h"

namespace soak {

// Faults the soak has found whose causes lie in the play scene's code, each shown by a test of
// found_faults_test.cpp and a replay in tests/fixtures/replays/ (both expected failures until
// it is mended, see tests/CMakeLists.txt). Meanwhile the soak passes over what they break or
// keeps clear of them, so that it goes on finding new faults. Take an entry out here when its
// fault is mended and its tests pass.
const std::vector<SessionSetup::KnownFault>& knownFaults();

// The set-up of a soak session: its seed, the screen it picks, the known faults and the bot's
// ways round them.
SessionSetup soakSetup(std::uint64_t seed);

}  // namespace soak
