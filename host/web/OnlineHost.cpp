/*
 * Routes score and table requests through server_, which falls back to leaderboard_, while
 * finished games are written to leaderboard_ first and then reported to the remote.
 */
#include "OnlineHost.h"

#include <utility>

#include "../src/Overlay.h"
#include "engine/Director.h"
#include "engine/Node.h"
#include "engine/Scene.h"
#include "host/DesktopHost.h"

namespace host {

// server_ reads options_.remote, not the moved-from parameter; this works because the header
// declares options_ and leaderboard_ before server_.
OnlineHost::OnlineHost(std::unique_ptr<Host> local, OnlineHostOptions options)
    : local_(std::move(local)),
      options_(std::move(options)),
      server_(options_.remote, leaderboard_) {
  if (!options_.now) {
    options_.now = [] { return std::time(nullptr); };
  }
}

OnlineHost::~OnlineHost() = default;

void OnlineHost::submitBestScore(int score) { leaderboard_.submitBest(score); }

void OnlineHost::submitLastScore(int score) {
  leaderboard_.submitLast(score, dateNumber(options_.now()));
  server_.remote().gameFinished(score);
}

void OnlineHost::getBestScoreFromLeaderboard() { server_.askBest(options_.answerBest); }

void OnlineHost::getLastScoreFromLeaderboard() { server_.askLast(options_.answerLast); }

void OnlineHost::showPanel(const std::vector<std::string>& lines) {
  if (panel_ && panel_->getParent() != nullptr) {
    panel_->removeFromParent();
  }
  panel_ = engine::RefPtr<engine::Node>(overlay::showPanel(lines));
}

void OnlineHost::showLeaderboard() {
  // Capturing this relies on server_ dropping replies once it is destroyed, which happens before
  // panel_ goes.
  server_.showBoards([this](const std::vector<std::string>& lines) { showPanel(lines); });
}

}  // namespace host
