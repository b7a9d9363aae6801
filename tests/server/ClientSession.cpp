/*
 * Acts as one player's client in leaderboard tests: a whole offscreen game, a desktop host and an
 * online client wired together. The constructor joins the parts and the destructor takes them
 * apart in a set order. A test typically has a bot play from the title to the score panel and
 * back, settles the outstanding requests, and then reads the stored records or the table on
 * screen. ClientLog gathers log lines under a lock so that they can be searched while others are
 * added.
 */
#include "ClientSession.h"

#include <gtest/gtest.h>

#include "BotHand.h"
#include "Bots.h"
#include "GameScene.h"
#include "NamedButtons.h"
#include "Outcome.h"
#include "TopScene.h"
#include "engine/Label.h"
#include "engine/Node.h"
#include "engine/Storage.h"
#include "host/DesktopHost.h"

namespace servertest {

namespace {
constexpr double kFrame = 1.0 / 60.0;
// The bot and the button taps use different finger numbers, so that a tap is not taken for part of
// the bot's touch.
constexpr int kBotFinger = 1;
constexpr int kButtonFinger = 2;

// The game-over flag alone is not enough: the caller presses OK right after this, so the button
// must exist and take taps.
bool scorePanelUp(const GameScene& scene) {
  return scene.m_gameover_animation && scene.m_btn_ok != nullptr && scene.m_btn_ok->canTakeTaps();
}
}  // namespace

ClientSession::ClientSession(host::online::ClientSettings settings, int localBest)
    : client_(std::make_shared<host::online::LeaderboardClient>(std::move(settings))),
      online_(std::make_shared<tools::OnlinePlay>(client_)) {
  tools::SessionSettings game;
  session_ = std::make_unique<tools::GameSession>(game);
  // Zero means that no local record is planted, so a local best of exactly zero cannot be set up
  // this way. Any other value becomes both the best and the last score.
  if (localBest != 0) {
    host::LocalLeaderboard local;
    local.submitBest(localBest);
    local.submitLast(localBest, 20261224);
  }
  host::DesktopHostOptions options;
  options.answerBest = setBestScoreFromLeaderboard;
  options.answerLast = setLastScoreFromLeaderboard;
  options.remote = online_;
  options.now = [] { return std::time(nullptr); };
  // The standard command "true" ignores its arguments and succeeds, so opening a link has no
  // effect during a test.
  options.opener = {"true"};
  host::install(std::make_unique<host::DesktopHost>(std::move(options)));
  // The director gets a bare pointer and does not own the observer, so the destructor has to
  // unhook it.
  session_->director().setInputObserver(online_.get());
}

ClientSession::~ClientSession() {
  // The observer is unhooked while online_ is still alive, and the host goes before the session
  // whose scenes it serves. online_ holds a share of client_, so it is released first.
  session_->director().setInputObserver(nullptr);
  host::install(nullptr);
  session_.reset();
  online_.reset();
  client_.reset();
}

// Needs the title scene. Returns -1 when start cannot be pressed or no score panel appears, and
// the real score even when OK cannot be found; each of these also fails the test.
int ClientSession::playGame() {
  engine::Director& director = session_->director();
  EXPECT_NE(session_->title(), nullptr) << "a game starts from the title";
  director.advance(0.5);
  const tools::FoundButton start = tools::findButton("start");
  if (start.button == nullptr) {
    ADD_FAILURE() << "cannot press start: " << start.problem;
    return -1;
  }
  tools::tapButton(*start.button, kButtonFinger);
  tools::GreedyBot bot;
  tools::BotHand hand(bot, kBotFinger);
  int score = -1;
  // 60 * 3600 = 216000 frames of 1/60 s are an hour of game time. The frames are stepped without
  // waiting, so this only bounds a game that never ends.
  for (int frame = 0; frame < 60 * 3600; ++frame) {
    GameScene* scene = session_->game();
    if (scene != nullptr && scorePanelUp(*scene)) {
      score = scene->m_score;
      break;
    }
    // No game scene exists until start has taken effect, and the bot keeps its hand off while one
    // scene slides over another.
    if (scene != nullptr && !director.isInTransition()) {
      hand.beforeFrame(*scene, director.getTotalTime());
    }
    director.stepFrame(kFrame);
  }
  EXPECT_GE(score, 0) << "no score panel after " << director.getTotalTime() << " s on the "
                      << tools::runningSceneName() << " scene";
  const tools::FoundButton ok = tools::findButton("ok");
  if (ok.button == nullptr) {
    ADD_FAILURE() << "cannot press OK: " << ok.problem;
    return score;
  }
  tools::tapButton(*ok.button, kButtonFinger);
  // Lets the change of scene finish, so that the next playGame can begin from the title.
  director.advance(1.0);
  EXPECT_NE(session_->title(), nullptr) << "OK goes back to the title";
  return score;
}

// The wait comes first and the frame second, so that whatever the finished requests left for the
// next frame is handled before the test looks.
void ClientSession::settle() {
  client_->waitIdle();
  session_->director().stepFrame(kFrame);
}

int ClientSession::record(const char* key) const {
  return engine::KeyValueStore::shared().getInteger(key);
}

// An empty list means either that another kind of host is installed or that no leaderboard is
// open. Only labels directly under the board are read, in child order.
std::vector<std::string> ClientSession::shownTable() const {
  std::vector<std::string> lines;
  const auto* desktop = dynamic_cast<host::DesktopHost*>(&host::activity());
  if (desktop == nullptr || desktop->shownLeaderboard() == nullptr) {
    return lines;
  }
  for (engine::Node* child : desktop->shownLeaderboard()->getChildren()) {
    if (const auto* label = dynamic_cast<engine::CharMapLabel*>(child)) {
      lines.push_back(label->getString());
    }
  }
  return lines;
}

void ClientLog::add(const std::string& line) {
  std::lock_guard lock(mutex_);
  lines_.push_back(line);
}

// Returns a copy made under the lock, so callers can walk it while other lines are being added.
std::vector<std::string> ClientLog::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

bool ClientLog::contains(const std::string& part) const {
  // lines() takes the lock itself, so holding it here as well would lock it twice.
  for (const std::string& line : lines()) {
    if (line.find(part) != std::string::npos) {
      return true;
    }
  }
  return false;
}

std::string ClientLog::dump() const {
  std::string all;
  for (const std::string& line : lines()) {
    all += line + "\n";
  }
  return all;
}

}  // namespace servertest
