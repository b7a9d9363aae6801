#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "SeenBoard.h"

namespace tools {

// A move: the piece to turn and by how many quarter turns (1 to 3).
struct BotMove {
  int cell = 0;
  int quarterTurns = 1;
};

// A player that decides from the seen board alone. Its hand (BotHand) carries the move out
// with touches at a human pace.
class Bot {
 public:
  virtual ~Bot() = default;
  virtual const char* name() const = 0;
  // The next move, or nothing to wait and look again.
  virtual std::optional<BotMove> choose(const SeenBoard& board) = 0;
  // Seconds to wait after a move before looking again, beyond the hand's own pace.
  virtual double pauseAfterMove() { return 0; }
};

// Turns random settled pieces by random amounts, at random human intervals. Its randomness is
// its own: the game's generator is left alone.
class RandomBot final : public Bot {
 public:
  explicit RandomBot(std::uint64_t seed) : state_(seed) {}
  const char* name() const override { return "random"; }
  std::optional<BotMove> choose(const SeenBoard& board) override;
  double pauseAfterMove() override;

 private:
  std::uint64_t next();
  std::uint64_t state_;
};

// Picks the turn that closes the largest group (fewer quarter turns on a tie, then the lower
// cell); when no turn closes one, a turn that points a piece at a settled neighbour of its
// colour, so that a later turn can close the group; else waits.
class GreedyBot final : public Bot {
 public:
  const char* name() const override { return "greedy"; }
  std::optional<BotMove> choose(const SeenBoard& board) override;
};

// "random" or "greedy"; null for another name.
std::unique_ptr<Bot> makeBot(std::string_view name, std::uint64_t seed);

}  // namespace tools
