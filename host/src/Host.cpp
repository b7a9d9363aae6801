#include "host/Host.h"

#include "engine/Context.h"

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

// Each running game (engine context) talks to a host of its own.
struct Installed {
  std::unique_ptr<Host> host = std::make_unique<SilentHost>();
};

std::unique_ptr<Host>& installed() { return engine::Context::current().local<Installed>().host; }
}  // namespace

Host& activity() { return *installed(); }

std::unique_ptr<Host> install(std::unique_ptr<Host> next) {
  std::unique_ptr<Host> previous = std::move(installed());
  installed() = next ? std::move(next) : std::make_unique<SilentHost>();
  return previous;
}

}  // namespace host
