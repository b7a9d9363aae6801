#pragma once

#include <ctime>
#include <functional>
#include <memory>

#include "engine/Ref.h"
#include "host/Host.h"
#include "host/LocalLeaderboard.h"
#include "host/RemoteLeaderboard.h"
#include "host/ServerScores.h"

namespace engine {
class Node;
}

namespace host {

struct OnlineHostOptions {
  // Where the leaderboard's answers go (the game's two native entry points).
  std::function<void(int)> answerBest;
  std::function<void(int)> answerLast;
  // The leaderboard server's side.
  std::shared_ptr<RemoteLeaderboard> remote;
  // The moment that dates a finished game in the local history (an online game pins the
  // engine's wall clock to its ticket's start second, which is no date).
  std::function<std::time_t()> now;
};

// A host with a leaderboard server in front of the page's own host: the title's score requests
// and the leaderboard table come from the server, from the page's leaderboard when the server
// cannot answer (the table then says so); finished games are kept on the page as without a
// server and handed to the server's side too. Sharing and the promoted link are the page
// host's.
class OnlineHost final : public Host {
 public:
  OnlineHost(std::unique_ptr<Host> local, OnlineHostOptions options);
  ~OnlineHost() override;

  void submitBestScore(int score) override;
  void submitLastScore(int score) override;
  void shareToFacebook() override { local_->shareToFacebook(); }
  void shareToTwitter() override { local_->shareToTwitter(); }
  void getBestScoreFromLeaderboard() override;
  void getLastScoreFromLeaderboard() override;
  void showLeaderboard() override;
  void onLinkApp() override { local_->onLinkApp(); }

 private:
  void showPanel(const std::vector<std::string>& lines);

  std::unique_ptr<Host> local_;
  OnlineHostOptions options_;
  LocalLeaderboard leaderboard_;
  engine::RefPtr<engine::Node> panel_;
  ServerScores server_;
};

}  // namespace host
