#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <vector>

namespace engine {
class KeyValueStore;
}

namespace host {

// One finished game as the leaderboard remembers it.
struct FinishedGame {
  int score = 0;
  int date = 0;  // YYYYMMDD, local time
  bool operator==(const FinishedGame&) const = default;
};

// The desktop's stand-in for the online leaderboard, kept in the game's key-value store (which
// holds only integers): the best score ever submitted, the last one, and the most recent
// finished games with their dates. Nothing is cached here, so a store reopened between runs is
// simply read again.
class LocalLeaderboard {
 public:
  static constexpr int kHistorySize = 10;

  // Null means the program's shared store, looked up at each use.
  explicit LocalLeaderboard(engine::KeyValueStore* store = nullptr) : store_(store) {}

  // The best only ever goes up, as an online leaderboard's does.
  void submitBest(int score);
  // The score of a game that has just finished; it also joins the history.
  void submitLast(int score, int date);

  // Empty until something has been submitted.
  std::optional<int> best() const;
  std::optional<int> last() const;
  // Newest first, at most kHistorySize games.
  std::vector<FinishedGame> history() const;

 private:
  engine::KeyValueStore& store() const;
  engine::KeyValueStore* store_;
};

// The local calendar date of a moment as YYYYMMDD; 0 when the moment cannot be converted.
int dateNumber(std::time_t seconds);

// Hands a leaderboard's answer to the game at the next frame, on the main thread, never inside
// its request: as a leaderboard over the network answers, so that the game meets one order.
// Nothing without an answer to hand it to.
void answerOnNextFrame(const std::function<void(int)>& answer, int score);

}  // namespace host
