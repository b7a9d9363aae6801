#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>

#include "soak/support/ChaosSession.h"

namespace {

TEST(ChaosExperiment, OneSession) {
  for (std::uint64_t seed = 1; seed <= static_cast<std::uint64_t>(getenv("SEEDS") ? atoi(getenv("SEEDS")) : 8); ++seed) {
    soak::SessionSetup setup;
    setup.seed = seed;
    setup.games = 10;
    setup.assets = QT_ASSET_DIR;
    if (getenv("WAIVE")) setup.known = {{"left before its end without being paused", false}, {"during the end-of-game sequence", false}, {"the check counter is 0 while", true}};
    if (getenv("AVOID")) setup.avoid.boardDuringFirstFill = true;
    if (getenv("AVOID")) setup.avoid.homeWhileMenuLeaves = true;
    const auto start = std::chrono::steady_clock::now();
    soak::SessionResult result = soak::runChaosSession(setup);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seed %llu: %s frames %ld finished %d left %d in %.2f s\n", (unsigned long long)seed,
                result.violation.c_str(), result.frames, result.finishedGames, result.gamesLeftEarly, seconds); if (result.endedByKnownFault) std::printf("  ended by a known fault\n"); for (std::size_t k = 0; k < result.knownCounts.size(); ++k) if (result.knownCounts[k]) std::printf("  known %zu: %d\n", k, result.knownCounts[k]);
    if (!result.violation.empty()) {
      soak::writeReplay("/tmp/soak-replay-" + std::to_string(seed) + ".txt", setup, result);
      soak::SessionSetup again;
      std::vector<soak::Input> inputs;
      std::string error;
      soak::readReplay("/tmp/soak-replay-" + std::to_string(seed) + ".txt", again, inputs, error);
      again.assets = QT_ASSET_DIR;
      soak::SessionResult replayed = soak::replaySession(again, inputs);
      std::printf("  replayed: %s (%s)\n", replayed.violation.c_str(), error.c_str());
    }
  }
}

}  // namespace

#include "GameScene.h"
#include "Piece.h"
#include "engine/Director.h"
namespace {
GameScene* gameNow() {
  engine::Scene* sc = engine::Director::getInstance()->getRunningScene();
  if (!sc || sc->getChildren().empty()) return nullptr;
  return dynamic_cast<GameScene*>(sc->getChildren().front());
}
TEST(ChaosDebug, Trace) {
  soak::SessionSetup setup;
  std::vector<soak::Input> inputs;
  std::string error;
  const char* file = getenv("TRACE_REPLAY");
  if (!file) GTEST_SKIP();
  soak::readReplay(file, setup, inputs, error);
  setup.assets = QT_ASSET_DIR;
  const long from = atol(getenv("TRACE_FROM"));
  soak::Session session(setup);
  for (auto& in : inputs) {
    std::string v = session.apply(in);
    if (session.frames() >= from) {
      GameScene* g = gameNow();
      if (in.kind != soak::Input::Kind::Frame) { std::printf("  %s\n", soak::formatInput(in).c_str()); continue; }
      if (g) {
        std::printf("D%lu f%ld dt %.3f cnt %d in %d paused %d over %d anim %d rest %d free %d |", (unsigned long)engine::Director::getInstance()->getFrameCount(), session.frames(), in.dt, g->m_group_cnt, g->m_in_idx, g->m_pause_state, g->m_gameover_state, g->m_gameover_animation, g->m_rest_tm, g->m_new_buffer_cnt);
        for (int s2 = 0; s2 < 50; ++s2) if (g->m_matched_cnt[s2] || g->m_group_state[s2]) {
          std::printf(" s%d:%d/%d/%d[", s2, g->m_matched_cnt[s2], g->m_start_cnt[s2], g->m_group_state[s2]);
          for (int i = 0; i < g->m_matched_cnt[s2]; ++i) { int c = g->m_matched_pieces[s2][i]; Piece* p = g->m_ary_pieces[g->m_ary_piece_info[c].piece_idx]; std::printf("%d%s%s%s%s%s ", c, g->m_ary_piece_info[c].piece_state ? "" : "E", p->m_action_state ? "a" : "", p->m_score_animation_state ? "s" : "", p->m_move_state ? "m" : "", p->rotation_state ? "r" : ""); }
          std::printf("]");
        }
        int above = 0; for (auto& c : g->m_ary_piece_info) { Piece* p = g->m_ary_pieces[c.piece_idx]; if (c.piece_state && !p->m_move_state && p->getPosition().y > 1100) ++above; }
        std::printf(" above=%d gm=%.2f\n", above, g->m_game_tm);
      }
    }
    if (!v.empty()) { std::printf("%s\n", v.c_str()); break; }
  }
}
}
