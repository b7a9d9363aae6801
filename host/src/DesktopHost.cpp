/*
 * Carries out the game's host calls on a desktop: scores, the leaderboard panel, screenshot
 * sharing and the promoted link. Finished games go into a local leaderboard; with a remote
 * configured, a ServerScores object takes the score and table requests and falls back to that
 * local data. Sharing copies the screenshot into a pictures folder and reports the outcome in an
 * on-screen notice. The panel and the notice stay referenced after they leave the scene, so having
 * a parent is what marks them as showing.
 */
#include "host/DesktopHost.h"

#include <cstdio>
#include <utility>

#include "Overlay.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "host/SharedImage.h"

namespace host {

namespace {

constexpr const char* kTag = "desktop host";
constexpr const char* kScreenshot = "screenshot.png";

// No stored score gives nine dashes, as wide as the padded number, so the columns line up; 1234
// becomes 000001234.
std::string scoreText(std::optional<int> score) {
  if (!score.has_value()) {
    return "---------";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%09d", *score);
  return text;
}

// Takes a year-month-day number: 20240305 splits into 2024, 03 and 05 and gives 2024-03-05.
// Anything without a four-digit year, such as the 0 that dateNumber returns on failure, becomes
// ten dashes.
std::string dateText(int date) {
  if (date < 10000101 || date > 99991231) {
    return "----------";
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return text;
}

}  // namespace

// The title has to stay the first line, because ServerScores inserts its own message right after
// it.
std::vector<std::string> leaderboardLines(const LocalLeaderboard& leaderboard) {
  // Only capitals, digits, the space, the colon and the minus: what the character map is sure
  // to hold.
  std::vector<std::string> lines{
      "LEADERBOARD",
      "",
      "BEST  " + scoreText(leaderboard.best()),
      "LAST  " + scoreText(leaderboard.last()),
      "",
      "RECENT GAMES",
  };
  const std::vector<FinishedGame> games = leaderboard.history();
  if (games.empty()) {
    lines.emplace_back("NO FINISHED GAMES");
  }
  // history() returns the newest game first.
  for (const FinishedGame& game : games) {
    lines.push_back(dateText(game.date) + "  " + scoreText(game.score));
  }
  lines.emplace_back("");
  lines.emplace_back("TAP TO CLOSE");
  return lines;
}

DesktopHost::DesktopHost(DesktopHostOptions options) : options_(std::move(options)) {
  // A null server_ is what makes the other methods use only local data.
  if (options_.remote) {
    server_ = std::make_unique<ServerScores>(options_.remote, leaderboard_);
  }
  warnOfUnusableLink(kTag, options_.linkAddress);
}

DesktopHost::~DesktopHost() = default;

void DesktopHost::submitBestScore(int score) { leaderboard_.submitBest(score); }

void DesktopHost::submitLastScore(int score) {
  // The game is stored locally even with a server, since the local record answers when the server
  // cannot.
  leaderboard_.submitLast(score,
                          dateNumber(options_.now ? options_.now() : engine::wallClockSeconds()));
  if (server_) {
    server_->remote().gameFinished(score);
  }
}

// The server's word when it has one; otherwise this machine's, as without a server.
void DesktopHost::getBestScoreFromLeaderboard() {
  if (server_) {
    server_->askBest(options_.answerBest);
  } else if (const std::optional<int> best = leaderboard_.best()) {
    // With no server and nothing stored, the game gets no answer at all.
    answerOnNextFrame(options_.answerBest, *best);
  }
}

void DesktopHost::getLastScoreFromLeaderboard() {
  if (server_) {
    server_->askLast(options_.answerLast);
  } else if (const std::optional<int> last = leaderboard_.last()) {
    answerOnNextFrame(options_.answerLast, *last);
  }
}

engine::Node* DesktopHost::shownLeaderboard() const {
  // The backdrop's tap detaches the panel without clearing panel_, so a closed panel still has a
  // pointer but no parent.
  return panel_ && panel_->getParent() != nullptr ? panel_.get() : nullptr;
}

void DesktopHost::showPanel(const std::vector<std::string>& lines) {
  if (engine::Node* open = shownLeaderboard()) {
    open->removeFromParent();
  }
  panel_ = engine::RefPtr<engine::Node>(overlay::showPanel(lines));
}

void DesktopHost::showLeaderboard() {
  if (server_) {
    server_->showBoards([this](const std::vector<std::string>& lines) { showPanel(lines); });
  } else {
    showPanel(leaderboardLines(leaderboard_));
  }
}

void DesktopHost::shareToFacebook() { share("facebook"); }

void DesktopHost::shareToTwitter() { share("twitter"); }

void DesktopHost::share(const char* service) {
  const std::string source = engine::files::getWritableDir() + kScreenshot;
  if (!engine::files::writableDirIsSafe()) {
    // Whatever lies there may have been put there by someone else.
    engine::log(engine::LogLevel::Error, kTag,
                "nothing shared to %s: the data directory is not safe", service);
    notify({"NOTHING TO SHARE", "SEE THE LOG"});
    return;
  }
  const std::string folder =
      options_.picturesFolder.empty() ? picturesFolderFromEnvironment() : options_.picturesFolder;
  const CopiedImage copied =
      copySharedImage(source, folder, sharedImageName(service, engine::wallClockSeconds()));
  if (copied.path.empty()) {
    engine::log(engine::LogLevel::Error, kTag, "nothing shared to %s: %s", service,
                copied.error.c_str());
    notify({"NOTHING TO SHARE", "SEE THE LOG"});
    return;
  }
  engine::log(engine::LogLevel::Info, kTag, "the screenshot for %s is at '%s'", service,
              copied.path.c_str());
  // For pics/x.png the notice shows pics/ and then x.png. Without a slash, npos + 1 wraps to 0 and
  // the whole name lands on the last line.
  const std::size_t slash = copied.path.find_last_of('/');
  notify({"IMAGE COPIED TO", copied.path.substr(0, slash + 1), copied.path.substr(slash + 1)});
}

// One notice at a time: a newer one replaces what is still showing.
void DesktopHost::notify(const std::vector<std::string>& lines) {
  if (notice_ && notice_->getParent() != nullptr) {
    notice_->removeFromParent();
  }
  notice_ = engine::RefPtr<engine::Node>(overlay::showNotice(lines));
}

void DesktopHost::onLinkApp() { openLink(options_.opener, options_.linkAddress); }

}  // namespace host
