#include "host/Host.h"

namespace host {

namespace {
// Until a platform installs its host, every call is a no-op, as with a host lacking the method.
class SilentHost final : public Host {
 public:
  void submitBestScore(int) override {}
  void submitLastScore(int) override {}
  void shareToFacebook() override {}
  void shareToTwitter() override {}
  void getBestScoreFromLeaderboard() override {}
  void getLastScoreFromLeaderboard() override {}
  void showLeaderboard() override {}
  void onLinkApp() override {}
};

std::unique_ptr<Host>& installed() {
  static std::unique_ptr<Host> current = std::make_unique<SilentHost>();
  return current;
}
}  // namespace

Host& activity() { return *installed(); }

std::unique_ptr<Host> install(std::unique_ptr<Host> next) {
  std::unique_ptr<Host> previous = std::move(installed());
  installed() = next ? std::move(next) : std::make_unique<SilentHost>();
  return previous;
}

}  // namespace host
