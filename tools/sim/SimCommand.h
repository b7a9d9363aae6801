#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace tools {

struct SimOptions {
  std::string bot = "greedy";
  std::uint64_t games = 100;
  std::uint64_t seed = 1;
  std::uint64_t firstGame = 0;  // game indices run from here: any game can be run again alone
  int jobs = 1;                 // games side by side, each on a thread; 0 for one per usable core
  bool json = false;
  std::string keepReplays;  // folder for one replay per game
  std::string assets;
  bool verbose = false;
};

// The wall-clock start second (the board seed) and the bot's own seed of game `index` of a run
// with `seed`: spread far apart, so that no two games share a second of boards.
std::time_t gameStartSecond(std::uint64_t seed, std::uint64_t index);
std::uint64_t gameBotSeed(std::uint64_t seed, std::uint64_t index);
// The file a kept game's replay is written to.
std::string replayFileName(std::uint64_t index);

// `quarterturn sim`: plays whole games offscreen without drawing and prints the distribution of
// scores, chains and bonus seconds, and the speed. 0 when every game reached its score panel,
// 1 when one did not, 2 for unusable options.
int runSimCommand(const SimOptions& options);

}  // namespace tools
