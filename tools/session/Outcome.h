#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <vector>

class GameScene;

namespace tools {

// One cell as the outcome of a game records it: empty, or a piece's colour and direction.
struct OutcomeCell {
  bool occupied = false;
  int color = 0;
  int direction = 0;
  bool operator==(const OutcomeCell&) const = default;
};
// "red up", or "-" for an empty cell.
std::string cellText(const OutcomeCell& cell);
bool cellFromText(const std::string& text, OutcomeCell& cell);

struct GameOutcome {
  int score = 0;
  std::array<OutcomeCell, 48> board{};
  bool operator==(const GameOutcome&) const = default;
};

// How a run ended: the frames it ran, the scene it ended on, every play scene it went through
// (score and board as last seen) and the stored records.
struct RunOutcome {
  std::uint64_t frames = 0;
  std::string scene;
  std::vector<GameOutcome> games;
  std::map<std::string, int> records;
};
// As a replay's end record and `replay --json` write it: frames, scene, games (score and board
// of cell texts) and records.
nlohmann::json outcomeJson(const RunOutcome& outcome);

// Describes the first way the play of `actual` differs from `expected` (frames, games, final
// scene, scores, boards), or returns "" when they agree.
std::string firstDifference(const RunOutcome& expected, const RunOutcome& actual);
// The same for the stored records, which also follow the leaderboard host's answers.
std::string recordsDifference(const RunOutcome& expected, const RunOutcome& actual);

// Follows a run from frame to frame and keeps what its outcome reports: each play scene's
// score and board as last seen. Cheap enough to call before every frame.
class OutcomeTracker {
 public:
  // Looks at the running scene now.
  void observe();
  void countFrame() { ++frames_; }
  // The outcome so far, after a last look.
  RunOutcome finish();

 private:
  const GameScene* current_ = nullptr;
  std::vector<GameOutcome> games_;
  std::uint64_t frames_ = 0;
};

// The running scene as an outcome names it: "title", "game" or "none".
std::string runningSceneName();
// The stored records now.
std::map<std::string, int> currentRecords();

}  // namespace tools
