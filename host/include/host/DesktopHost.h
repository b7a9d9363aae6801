#pragma once

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/Ref.h"
#include "host/Host.h"
#include "host/LinkOpener.h"
#include "host/LocalLeaderboard.h"
#include "host/RemoteLeaderboard.h"
#include "host/ServerScores.h"

namespace engine {
class Node;
}

namespace host {

struct DesktopHostOptions {
  // Where the leaderboard's answers go (the game's two native entry points). The host does not
  // know the game; the platform layer hands them in.
  std::function<void(int)> answerBest;
  std::function<void(int)> answerLast;
  // The promoted link; refused at use when it is not an http or https address.
  std::string linkAddress = kDefaultLinkAddress;
  // The program that opens it (looked up on PATH) and its fixed arguments; the address is added
  // as the last argument.
  std::vector<std::string> opener{"xdg-open"};
  // Where shared screenshots go; empty: found from the environment at each share.
  std::string picturesFolder;
  // The online leaderboard, when a server is configured: the title's score requests and the
  // leaderboard table then come from it, falling back to the local leaderboard when it cannot
  // answer; finished games are still kept locally.
  std::shared_ptr<RemoteLeaderboard> remote;
  // The moment that dates a finished game in the local history; the engine's wall clock when
  // unset (an online game pins it to its ticket's start second, which is no date).
  std::function<std::time_t()> now;
};

// The host on the desktop: a leaderboard kept on this machine (and an online one when given), whose
// answers come on the main thread at the next frame as a real leaderboard's would; a table of it
// shown over the game; sharing as a dated copy of the screenshot in the user's pictures folder; and
// the promoted link opened in the desktop's browser.
class DesktopHost final : public Host {
 public:
  explicit DesktopHost(DesktopHostOptions options);
  ~DesktopHost() override;

  void submitBestScore(int score) override;
  void submitLastScore(int score) override;
  void shareToFacebook() override;
  void shareToTwitter() override;
  void getBestScoreFromLeaderboard() override;
  void getLastScoreFromLeaderboard() override;
  void showLeaderboard() override;
  void onLinkApp() override;

  const LocalLeaderboard& leaderboard() const { return leaderboard_; }
  // The leaderboard table while it is on screen, else null.
  engine::Node* shownLeaderboard() const;

 private:
  void share(const char* service);
  void notify(const std::vector<std::string>& lines);
  void showPanel(const std::vector<std::string>& lines);

  DesktopHostOptions options_;
  LocalLeaderboard leaderboard_;
  engine::RefPtr<engine::Node> panel_;
  engine::RefPtr<engine::Node> notice_;
  std::unique_ptr<ServerScores> server_;  // when a server is configured
};

// The lines of the leaderboard table, as the player sees them.
std::vector<std::string> leaderboardLines(const LocalLeaderboard& leaderboard);

}  // namespace host
