#include "OnlinePlay.h"

#include <cstdio>

#include "GameScene.h"
#include "InputLimits.h"
#include "ReplayRecorder.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"

namespace tools {

namespace {
constexpr const char* kTag = "online play";
// A game recorded beyond these is not one the server takes (replay.md); it stays local.
constexpr std::uint64_t kMaxFrames = kReplayMaxFrames;
constexpr std::size_t kMaxBytes = kReplayMaxBytes / 2;

engine::Node* runningLayer() {
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) {
    return nullptr;
  }
  return scene->getChildren().front();
}

std::string scoreText(int score) {
  char text[16];
  std::snprintf(text, sizeof text, "%09d", score);
  return text;
}

std::string entryText(const host::online::BoardLine& line) {
  char rank[16];
  std::snprintf(rank, sizeof rank, "%3d", line.rank > 999 ? 999 : line.rank);
  std::string name = line.name;
  name.resize(10, ' ');
  return std::string(line.mine ? ">" : " ") + rank + " " + name + " " + scoreText(line.score);
}
}  // namespace

bool titleAtRest() {
  engine::Director* director = engine::Director::getInstance();
  const auto* title = dynamic_cast<TopScene*>(runningLayer());
  // Nothing over the title either: the desktop's table takes taps no replay knows of.
  if (title == nullptr || director->getRunningScene()->getChildren().size() != 1 ||
      director->isInTransition() || director->getTouchDispatcher().activeTouchCount() != 0 ||
      isPress()) {
    return false;
  }
  if (title->m_app_state || title->spr_app_back == nullptr ||
      title->spr_app_back->getNumberOfRunningActions() != 0 ||
      title->spr_app_back->getScaleX() != 0 || title->m_help_layer == nullptr ||
      title->m_help_layer->getNumberOfRunningActions() != 0 ||
      title->m_help_layer->getPosition().x != static_cast<float>(getScreenWidth()) ||
      title->m_help_layer->getPosition().y != 0) {
    return false;
  }
  return isSoundEnable() && title->btn_sound != nullptr && title->btn_sound->isVisible() &&
         title->btn_sound_off != nullptr && !title->btn_sound_off->isVisible();
}

OnlinePlay::OnlinePlay(std::shared_ptr<host::online::RunClient> client)
    : client_(std::move(client)) {}

OnlinePlay::~OnlinePlay() {
  if (ticket_ && !dealt_) {
    client_->giveBack(*ticket_);
  }
}

void OnlinePlay::begin() {
  // A spare is taken again at every start, so that a title left waiting for hours never deals
  // a ticket with too little of its lifetime left.
  if (ticket_ && !(next_ && ticket_->token == next_->token)) {
    client_->giveBack(*ticket_);
    ticket_.reset();
  }
  ticket_ = next_ ? next_ : client_->takeTicket();
  if (!ticket_) {
    writer_.reset();
    recording_ = false;
    releaseClock();
    return;
  }
  if (!clockTaken_) {
    clockTaken_ = true;
    clockWasPinned_ = engine::isWallClockPinned();
    clockWasAt_ = engine::wallClockSeconds();
    clockTakenAtSeconds_ = engine::Director::getInstance()->getTotalTime();
  }
  // From here the game is a function of its input: the clock that seeds its boards starts at
  // the ticket's second, as the server's replay starts it.
  engine::pinWallClock(static_cast<std::time_t>(ticket_->seed));
  text_.str("");
  text_.clear();
  writer_ = std::make_unique<ReplayWriter>(text_);
  ReplayHeader header;
  const engine::Size size = engine::Director::getInstance()->getVisibleSize();
  screen_ = size;
  header.width = static_cast<int>(size.width);
  header.height = static_cast<int>(size.height);
  header.startSecond = static_cast<std::time_t>(ticket_->seed);
  header.records = currentRecords();
  writer_->header(header);
  tracker_ = OutcomeTracker();
  frames_ = 0;
  recording_ = true;
}

void OnlinePlay::releaseClock() {
  if (!clockTaken_) {
    return;
  }
  clockTaken_ = false;
  if (clockWasPinned_) {
    const double elapsed = engine::Director::getInstance()->getTotalTime() - clockTakenAtSeconds_;
    engine::pinWallClock(clockWasAt_ + static_cast<std::time_t>(elapsed));
  } else {
    engine::unpinWallClock();
  }
}

void OnlinePlay::abandon(const char* why) {
  engine::log(engine::LogLevel::Info, kTag, "%s: it is not handed in to the leaderboard server",
              why);
  if (ticket_ && !dealt_) {
    // Its board was never dealt: it serves the next game.
    client_->giveBack(*ticket_);
  } else if (ticket_ && next_ && ticket_->token == next_->token) {
    next_.reset();
  }
  ticket_.reset();
  writer_.reset();
  recording_ = false;
  dealt_ = false;
  finishing_ = false;
  releaseClock();
}

void OnlinePlay::finish() {
  const RunOutcome outcome = tracker_.finish();
  writer_->end(outcome);
  if (outcome.games.size() == 1) {
    client_->submitRun(*ticket_, text_.str(), outcome.games.front().score);
    ++handedIn_;
  } else {
    engine::log(engine::LogLevel::Error, kTag,
                "the recording holds %zu games instead of one; it is not handed in",
                outcome.games.size());
  }
  if (next_ && ticket_->token == next_->token) {
    next_.reset();
  }
  ticket_.reset();
  writer_.reset();
  text_.str("");
  recording_ = false;
  dealt_ = false;
  finishing_ = false;
  releaseClock();
}

void OnlinePlay::touchArrived(TouchPhase phase, int id, float x, float y) {
  if (recording_) {
    writer_->touch(replayKindOf(phase), id, x, y);
  }
}

void OnlinePlay::frameStarting(double dt) {
  if (recording_ && finishing_) {
    finish();
  }
  client_->poll();
  if (recording_ && !dealt_ && dynamic_cast<GameScene*>(runningLayer()) != nullptr) {
    // The board is dealt: this ticket serves no other game, whatever becomes of this one.
    dealt_ = true;
    client_->dealt(*ticket_);
  }
  if (recording_ && dealt_ && dynamic_cast<TopScene*>(runningLayer()) != nullptr) {
    abandon("the game was left before its end");
  }
  if (recording_ &&
      (frames_ >= kMaxFrames || text_.tellp() > static_cast<std::streamoff>(kMaxBytes))) {
    abandon("the game's recording grew beyond what the server takes");
  }
  if (!dealt_ && titleAtRest()) {
    // The latest moment the title is as a launch shows it: the replay starts here.
    begin();
  }
  if (recording_) {
    tracker_.observe();
    tracker_.countFrame();
    writer_->frame(dt);
    ++frames_;
  }
}

void OnlinePlay::runEnding() {
  if (recording_ && finishing_) {
    finish();
  } else if (recording_) {
    // Not handed in: a ticket whose board was never dealt serves the next launch.
    if (ticket_ && !dealt_) {
      client_->giveBack(*ticket_);
    }
    ticket_.reset();
    writer_.reset();
    recording_ = false;
    dealt_ = false;
    releaseClock();
  }
}

void OnlinePlay::gameFinished(int) {
  // The replay ends after this frame, at the start of the next: the server's replay stops
  // after its last frame and sees the same.
  if (recording_ && dealt_) {
    finishing_ = true;
  }
}

void OnlinePlay::requestBest(std::function<void(std::optional<int>)> answer) {
  client_->requestBest(std::move(answer));
}

void OnlinePlay::requestLast(std::function<void(std::optional<int>)> answer) {
  client_->requestLast(std::move(answer));
}

void OnlinePlay::requestBoards(
    std::function<void(std::optional<std::vector<std::string>>)> answer) {
  client_->requestBoards([answer = std::move(answer)](std::optional<host::online::Boards> boards) {
    if (!boards) {
      answer(std::nullopt);
      return;
    }
    answer(boardLines(*boards));
  });
}

std::vector<std::string> boardLines(const host::online::Boards& boards) {
  std::vector<std::string> lines{"LEADERBOARD", ""};
  std::string day = "TODAY";
  if (boards.day.size() == 8) {
    day = boards.day.substr(0, 4) + "-" + boards.day.substr(4, 2) + "-" + boards.day.substr(6, 2);
  }
  lines.push_back("DAILY " + day);
  if (boards.daily.empty()) {
    lines.emplace_back("NO GAMES YET");
  }
  for (const host::online::BoardLine& line : boards.daily) {
    lines.push_back(entryText(line));
  }
  lines.emplace_back("");
  lines.emplace_back("ALL TIME");
  if (boards.allTime.empty()) {
    lines.emplace_back("NO GAMES YET");
  }
  for (const host::online::BoardLine& line : boards.allTime) {
    lines.push_back(entryText(line));
  }
  if (boards.mineAllTime) {
    lines.emplace_back("...");
    lines.push_back(entryText(*boards.mineAllTime));
  }
  lines.emplace_back("");
  lines.emplace_back("TAP TO CLOSE");
  return lines;
}

}  // namespace tools
