/*
 * Asks the remote leaderboard for scores and tables and substitutes local data when it has no
 * answer. Replies may come after this object is gone, so each callback holds a weak pointer to
 * alive_ and tests it before touching a member.
 */
#include "host/ServerScores.h"

#include <utility>

#include "engine/Director.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "host/DesktopHost.h"

namespace host {

ServerScores::ServerScores(std::shared_ptr<RemoteLeaderboard> remote, const LocalLeaderboard& local)
    : remote_(std::move(remote)), local_(local) {}

void ServerScores::ask(void (RemoteLeaderboard::*request)(std::function<void(std::optional<int>)>),
                       std::optional<int> (LocalLeaderboard::*fallback)() const,
                       std::function<void(int)> answer) {
  ((*remote_).*request)([this, alive = std::weak_ptr<bool>(alive_), fallback,
                         answer = std::move(answer)](std::optional<int> score) {
    if (alive.expired() || !answer) {
      return;
    }
    if (!score) {
      score = (local_.*fallback)();
    }
    // With no score on either side, answer is not called.
    if (score) {
      answer(*score);
    }
  });
}

void ServerScores::askBest(std::function<void(int)> answer) {
  ask(&RemoteLeaderboard::requestBest, &LocalLeaderboard::best, std::move(answer));
}

void ServerScores::askLast(std::function<void(int)> answer) {
  ask(&RemoteLeaderboard::requestLast, &LocalLeaderboard::last, std::move(answer));
}

void ServerScores::showBoards(std::function<void(const std::vector<std::string>&)> show) {
  // Holding a reference keeps the scene's address from being reused, so the comparison in the
  // callback cannot match a newer scene; a table that arrives after a scene change is dropped.
  engine::RefPtr<engine::Scene> asked(engine::Director::getInstance()->getRunningScene());
  remote_->requestBoards([this, alive = std::weak_ptr<bool>(alive_), asked,
                          show = std::move(show)](std::optional<std::vector<std::string>> lines) {
    if (alive.expired() || engine::Director::getInstance()->getRunningScene() != asked.get()) {
      return;
    }
    if (!lines) {
      lines = leaderboardLines(local_);
      // Goes in just below the title.
      lines->insert(lines->begin() + 1, "SERVER NOT REACHED");
    }
    show(*lines);
  });
}

}  // namespace host
