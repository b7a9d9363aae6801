#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

namespace tools {

class GameSession;

// The state a scenario dump writes and an expectation reads, as JSON: the running scene, the
// play scene's score, clock and game-over flags, its skin and colours, its 48 cells and group
// slots in use, every stored key, the sounds played and host calls made since the previous
// dump, the labels' texts, which named buttons would act on a tap, and every node the player
// can see. Fields of a scene that is not running are null. See docs/scenario.md.
class StateCapture {
 public:
  explicit StateCapture(const GameSession& session) : session_(session) {}

  // The state now. With `startNewWindow`, the sounds and host calls reported are forgotten
  // afterwards, so that the next capture reports only newer ones (a dump does this).
  nlohmann::json capture(bool startNewWindow);

  // The state as a dump writes it: one field per line in a fixed order, one cell per line.
  static std::string format(const nlohmann::json& state);

  static const std::set<std::string>& fieldNames();
  static const std::set<std::string>& cellFieldNames();
  static const std::set<std::string>& labelNames();

 private:
  const GameSession& session_;
  std::size_t audioSeen_ = 0;
  std::size_t hostSeen_ = 0;
};

}  // namespace tools
