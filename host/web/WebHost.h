#pragma once

#include <functional>
#include <string>

#include "engine/Ref.h"
#include "host/Host.h"
#include "host/LinkOpener.h"
#include "host/LocalLeaderboard.h"

namespace engine {
class Node;
}

namespace host {

struct WebHostOptions {
  // Where the leaderboard's answers go (the game's two native entry points).
  std::function<void(int)> answerBest;
  std::function<void(int)> answerLast;
  // The promoted link; refused at use when it is not an http or https address.
  std::string linkAddress = kDefaultLinkAddress;
};

// The host in a browser: the leaderboard kept in the page's storage with the desktop's rules
// and table, the promoted link in a new tab, and sharing through the browser's share sheet (a
// dated download where there is none).
class WebHost final : public Host {
 public:
  explicit WebHost(WebHostOptions options);
  ~WebHost() override;

  void submitBestScore(int score) override;
  void submitLastScore(int score) override;
  void shareToFacebook() override;
  void shareToTwitter() override;
  void getBestScoreFromLeaderboard() override;
  void getLastScoreFromLeaderboard() override;
  void showLeaderboard() override;
  void onLinkApp() override;

 private:
  void share(const char* service);

  WebHostOptions options_;
  LocalLeaderboard leaderboard_;
  engine::RefPtr<engine::Node> panel_;
  engine::RefPtr<engine::Node> notice_;
};

}  // namespace host
