#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace host {

// An online leaderboard behind the desktop host. Every answer comes on the main thread at a
// frame, never inside the request, and may never come.
class RemoteLeaderboard {
 public:
  virtual ~RemoteLeaderboard() = default;
  // The score panel of a game is up: its records are written and reported.
  virtual void gameFinished(int score) = 0;
  // The player's best and last score by the server; nothing when it could not say.
  virtual void requestBest(std::function<void(std::optional<int>)> answer) = 0;
  virtual void requestLast(std::function<void(std::optional<int>)> answer) = 0;
  // The lines of the leaderboard table from the server's boards; nothing when it could not be
  // asked.
  virtual void requestBoards(
      std::function<void(std::optional<std::vector<std::string>>)> answer) = 0;
};

}  // namespace host
