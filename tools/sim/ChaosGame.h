#pragma once

#include "GameResult.h"

namespace tools {

// One game of `quarterturn sim --bot chaos`: the chaos bot (ChaosBot.h) plays a game from the
// title until it is left again (OK on the score panel, or home from the pause menu), and every
// invariant of Invariants.h is checked after every frame. A violation makes the game a problem,
// with the frame, what broke and the path of a replay of the game up to there (in the
// settings' replay path or, without one, chaos-<index>.replay in the working directory), which
// `quarterturn replay` plays again.
GameResult playChaosGame(const SimGameSettings& settings);

}  // namespace tools
