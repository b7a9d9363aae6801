#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "GameSession.h"
#include "OnlinePlay.h"
#include "host/online/LeaderboardClient.h"

namespace servertest {

// The desktop's online play with the game offscreen: a game session whose host is the desktop
// host over the online client, and whose input is recorded game by game as the desktop does.
class ClientSession {
 public:
  // `localBest`, when not 0, is what the local leaderboard holds as its best and last before
  // the game starts, so that an answer from it tells itself from one of the server.
  ClientSession(host::online::ClientSettings settings, int localBest = 0);
  ~ClientSession();

  // One game from the title to its score panel, played by the greedy bot; then the panel's OK
  // button, back to the title. Returns the game's score.
  int playGame();
  // Frames until the client's answers of the moment have been run on this thread.
  void settle();
  // A stored record of the game.
  int record(const char* key) const;
  // The lines of the leaderboard table the desktop host shows over the game; empty when none.
  std::vector<std::string> shownTable() const;

  host::online::LeaderboardClient& client() { return *client_; }
  tools::OnlinePlay& online() { return *online_; }
  tools::GameSession& game() { return *session_; }

 private:
  std::shared_ptr<host::online::LeaderboardClient> client_;
  std::shared_ptr<tools::OnlinePlay> online_;
  std::unique_ptr<tools::GameSession> session_;
};

// Log lines of a client, collected from its thread.
class ClientLog {
 public:
  void add(const std::string& line);
  std::vector<std::string> lines() const;
  bool contains(const std::string& part) const;
  std::string dump() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace servertest
