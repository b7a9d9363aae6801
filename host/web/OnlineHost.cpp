#include "OnlineHost.h"

#include <utility>

#include "../src/Overlay.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "host/DesktopHost.h"

namespace host {

OnlineHost::OnlineHost(std::unique_ptr<Host> local, OnlineHostOptions options)
    : local_(std::move(local)), options_(std::move(options)) {
  if (!options_.now) {
    options_.now = [] { return std::time(nullptr); };
  }
}

OnlineHost::~OnlineHost() = default;

void OnlineHost::submitBestScore(int score) { leaderboard_.submitBest(score); }

void OnlineHost::submitLastScore(int score) {
  leaderboard_.submitLast(score, dateNumber(options_.now()));
  options_.remote->gameFinished(score);
}

void OnlineHost::getBestScoreFromLeaderboard() {
  options_.remote->requestBest(
      [this, alive = std::weak_ptr<bool>(alive_)](std::optional<int> best) {
        if (alive.expired() || !options_.answerBest) {
          return;
        }
        if (!best) {
          best = leaderboard_.best();
        }
        if (best) {
          options_.answerBest(*best);
        }
      });
}

void OnlineHost::getLastScoreFromLeaderboard() {
  options_.remote->requestLast(
      [this, alive = std::weak_ptr<bool>(alive_)](std::optional<int> last) {
        if (alive.expired() || !options_.answerLast) {
          return;
        }
        if (!last) {
          last = leaderboard_.last();
        }
        if (last) {
          options_.answerLast(*last);
        }
      });
}

void OnlineHost::showPanel(const std::vector<std::string>& lines) {
  if (panel_ && panel_->getParent() != nullptr) {
    panel_->removeFromParent();
  }
  panel_ = engine::RefPtr<engine::Node>(overlay::showPanel(lines));
}

void OnlineHost::showLeaderboard() {
  // The table belongs to the scene it was asked from: a game started meanwhile is not covered.
  engine::RefPtr<engine::Scene> asked(engine::Director::getInstance()->getRunningScene());
  options_.remote->requestBoards([this, alive = std::weak_ptr<bool>(alive_),
                                  asked](std::optional<std::vector<std::string>> lines) {
    if (alive.expired() || engine::Director::getInstance()->getRunningScene() != asked.get()) {
      return;
    }
    if (!lines) {
      lines = leaderboardLines(leaderboard_);
      lines->insert(lines->begin() + 1, "SERVER NOT REACHED");
    }
    showPanel(*lines);
  });
}

}  // namespace host
