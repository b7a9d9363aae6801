/*
 * Serves the game's host calls inside a browser page. Scores live in a local leaderboard with no
 * server behind it, and the table is built from it directly. A shared screenshot is read into
 * memory and handed to the browser under a time-stamped name; the link opens in a new tab after
 * its address passes the check.
 */
#include "WebHost.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "../src/Overlay.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Web.h"
#include "host/DesktopHost.h"
#include "host/SharedImage.h"

namespace host {

namespace {

constexpr const char* kTag = "web host";
constexpr const char* kScreenshot = "screenshot.png";
// A screenshot of the largest phone screen is far smaller.
constexpr long long kLargestScreenshot = 64LL * 1024 * 1024;

}  // namespace

WebHost::WebHost(WebHostOptions options) : options_(std::move(options)) {
  // Only logs; the address is checked again when the link is used.
  warnOfUnusableLink(kTag, options_.linkAddress);
}

WebHost::~WebHost() = default;

void WebHost::submitBestScore(int score) { leaderboard_.submitBest(score); }

void WebHost::submitLastScore(int score) {
  leaderboard_.submitLast(score, dateNumber(engine::wallClockSeconds()));
}

void WebHost::getBestScoreFromLeaderboard() {
  // With no stored score the game gets no answer; otherwise the answer is queued for the next
  // frame, not given inside this call.
  if (const std::optional<int> best = leaderboard_.best()) {
    answerOnNextFrame(options_.answerBest, *best);
  }
}

void WebHost::getLastScoreFromLeaderboard() {
  if (const std::optional<int> last = leaderboard_.last()) {
    answerOnNextFrame(options_.answerLast, *last);
  }
}

void WebHost::showLeaderboard() {
  // A panel closed by a tap has no parent but is still referenced by panel_.
  if (panel_ && panel_->getParent() != nullptr) {
    panel_->removeFromParent();
  }
  panel_ = engine::RefPtr<engine::Node>(overlay::showPanel(leaderboardLines(leaderboard_)));
}

void WebHost::shareToFacebook() { share("facebook"); }

void WebHost::shareToTwitter() { share("twitter"); }

void WebHost::share(const char* service) {
  const std::string source = engine::files::getWritableDir() + kScreenshot;
  struct stat info {};
  std::vector<unsigned char> bytes;
  // The size is tested before reading, so a file found to be over 64 MiB is not loaded at all; one
  // of exactly that size is accepted.
  if (stat(source.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      info.st_size <= kLargestScreenshot) {
    std::ifstream in(source, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Covers the failures above alike: a missing, empty, oversized or unreadable file leaves bytes
  // empty.
  if (bytes.empty()) {
    engine::log(engine::LogLevel::Error, kTag, "nothing shared to %s: no screenshot at '%s'",
                service, source.c_str());
    if (notice_ && notice_->getParent() != nullptr) {
      notice_->removeFromParent();
    }
    notice_ = engine::RefPtr<engine::Node>(overlay::showNotice({"NOTHING TO SHARE"}));
    return;
  }
  const std::string name = sharedImageName(service, engine::wallClockSeconds());
  engine::log(engine::LogLevel::Info, kTag, "sharing the screenshot for %s as '%s'", service,
              name.c_str());
  engine::browser::shareFile(bytes, name, "image/png", "quarterturn");
}

void WebHost::onLinkApp() {
  const std::string problem = linkAddressProblem(options_.linkAddress);
  if (!problem.empty()) {
    engine::log(engine::LogLevel::Error, kTag, "not opening the promoted link '%s': %s",
                printableAddress(options_.linkAddress).c_str(), problem.c_str());
    return;
  }
  engine::browser::openInNewTab(options_.linkAddress);
}

}  // namespace host
