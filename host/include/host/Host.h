#pragma once

#include <memory>

namespace host {

// The host activity's services as the game calls them: the leaderboard, sharing and the
// promoted link. On the phone a Java activity answers through JNI; on the desktop a native host.
// Score requests are answered, if at all, through setBestScoreFromLeaderboard and
// setLastScoreFromLeaderboard (TopScene.h) on the main thread.
class Host {
 public:
  virtual ~Host() = default;
  virtual void submitBestScore(int score) = 0;
  virtual void submitLastScore(int score) = 0;
  virtual void shareToFacebook() = 0;
  virtual void shareToTwitter() = 0;
  virtual void getBestScoreFromLeaderboard() = 0;
  virtual void getLastScoreFromLeaderboard() = 0;
  virtual void showLeaderboard() = 0;
  virtual void onLinkApp() = 0;
};

// The host the game of the current engine context talks to; a host that does nothing until
// one is installed.
Host& activity();
// Installs a host (null restores the silent one) and returns the previous.
std::unique_ptr<Host> install(std::unique_ptr<Host> host);

}  // namespace host
