#pragma once

#include <cstdint>
#include <ctime>
#include <map>
#include <string>

namespace tools {

class ScoringObserver;

// What a simulated game is given and what it gives back, whoever plays it.
struct SimGameSettings {
  std::uint64_t index = 0;
  std::time_t startSecond = 1700000000;
  std::string bot = "greedy";
  std::uint64_t botSeed = 0;
  // Written as a replay of the game when set.
  std::string replayPath;
  // Virtual seconds after which a game that has not reached its score panel is given up.
  double maxSeconds = 3600;
};

struct GameResult {
  std::uint64_t index = 0;
  std::time_t startSecond = 0;
  bool finished = false;
  std::string problem;  // why not
  int score = 0;
  double seconds = 0;  // virtual time, title to score panel
  std::uint64_t frames = 0;
  int touches = 0;
  int bonusSeconds = 0;
  int groups = 0;
  int longestChain = 0;
  // Scored groups by chain step (1 for a turn's own group) and by size.
  std::map<int, int> chainSteps;
  std::map<int, int> groupSizes;
  int groupPoints = 0;   // points of the scored groups
  int sweptPieces = 0;   // pieces the end-of-game sweep took, 100 points each
  int unattributed = 0;  // checks the observer could not read
};

// The groups, chains, bonus seconds and sweep a game's observer saw, into its result.
void addScoring(const ScoringObserver& scoring, GameResult& result);

}  // namespace tools
