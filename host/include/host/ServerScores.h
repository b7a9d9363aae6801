#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/LocalLeaderboard.h"
#include "host/RemoteLeaderboard.h"

namespace host {

// A host's side of a leaderboard server: the title's score requests and the leaderboard table
// come from the server, and from this device's leaderboard when the server cannot say (the
// table then says so). Answers that come after their host is gone are dropped.
class ServerScores {
 public:
  ServerScores(std::shared_ptr<RemoteLeaderboard> remote, const LocalLeaderboard& local);

  RemoteLeaderboard& remote() { return *remote_; }
  void askBest(std::function<void(int)> answer);
  void askLast(std::function<void(int)> answer);
  // `show` gets the table's lines, unless the scene it was asked from has gone meanwhile: a game
  // started since is not covered.
  void showBoards(std::function<void(const std::vector<std::string>&)> show);

 private:
  void ask(void (RemoteLeaderboard::*request)(std::function<void(std::optional<int>)>),
           std::optional<int> (LocalLeaderboard::*fallback)() const,
           std::function<void(int)> answer);

  std::shared_ptr<RemoteLeaderboard> remote_;
  const LocalLeaderboard& local_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace host
