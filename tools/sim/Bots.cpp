/*
 * Chooses moves from a seen board. One bot draws a settled piece and a turn count from its own
 * generator; the other tries one to three turns on each settled piece and ranks the results.
 */
#include "Bots.h"

#include <vector>

namespace tools {

namespace {
std::uint64_t splitMix(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
}  // namespace

std::uint64_t RandomBot::next() { return splitMix(state_); }

std::optional<BotMove> RandomBot::choose(const SeenBoard& board) {
  std::vector<int> settled;
  for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
    if (board.cells[cell].settled) {
      settled.push_back(cell);
    }
  }
  if (settled.empty()) {
    return std::nullopt;
  }
  BotMove move;
  // The cell is drawn before the turns, and pauseAfterMove draws from the same sequence, so
  // reordering the draws changes what a seed plays.
  move.cell = settled[next() % settled.size()];
  move.quarterTurns = static_cast<int>(next() % 3) + 1;
  return move;
}

double RandomBot::pauseAfterMove() {
  // Up to half a second more, in whole milliseconds.
  return static_cast<double>(next() % 500) / 1000.0;
}

std::optional<BotMove> GreedyBot::choose(const SeenBoard& board) {
  std::optional<BotMove> best;
  int bestSize = 0;
  std::optional<BotMove> connector;
  for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
    if (!board.cells[cell].settled) {
      continue;
    }
    for (int turns = 1; turns <= 3; ++turns) {
      const int size = closedGroupAfterTurn(board, cell, turns);
      // A tie needs a positive size, so `best` already holds a move when it is read. After cell 10
      // closes 4 with two turns, cell 20 closing 4 replaces it with one turn but not with two.
      if (size > bestSize || (size == bestSize && size > 0 && turns < best->quarterTurns)) {
        bestSize = size;
        best = BotMove{cell, turns};
      }
      if (!connector && size == 0 && !pointsAtOwnColour(board, cell, 0) &&
          pointsAtOwnColour(board, cell, turns)) {
        connector = BotMove{cell, turns};
      }
    }
  }
  return best ? best : connector;
}

std::unique_ptr<Bot> makeBot(std::string_view name, std::uint64_t seed) {
  if (name == "random") {
    return std::make_unique<RandomBot>(seed);
  }
  if (name == "greedy") {
    return std::make_unique<GreedyBot>();
  }
  return nullptr;
}

}  // namespace tools
