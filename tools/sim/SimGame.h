#pragma once

#include <string>
#include <vector>

#include "GameResult.h"

namespace tools {

// The bots a simulated game can be played by: the two players of Bots.h, and the chaos bot
// (ChaosGame.h).
inline const std::vector<std::string>& simBots() {
  static const std::vector<std::string> names = {"random", "greedy", "chaos"};
  return names;
}

// One whole game offscreen without drawing, title to score panel, played by a bot: it waits
// half a second on the title, presses start, plays through touches until the clock is out and
// stops when the score panel's OK button can be pressed. The caller has set the asset folder
// and a writable directory.
GameResult playWholeGame(const SimGameSettings& settings);

}  // namespace tools
