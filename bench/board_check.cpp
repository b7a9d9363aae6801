// One check of the whole play area, as after every refill: the connector refresh of its 42 cells
// and a group search from each. On a dealt board (random colours and directions of the game's
// three colours) and on the worst board for the search: one colour, every piece linked into a
// single open group, so that each of the 42 searches walks all of it and is then undone.
#include <benchmark/benchmark.h>

#include <random>

#include "GameScene.h"
#include "Piece.h"
#include "support/GameRig.h"

namespace {

bool boardIdle(const GameScene& scene) {
  for (const Piece* piece : scene.m_ary_pieces) {
    if (piece->rotation_state || piece->m_move_state || piece->m_action_state ||
        piece->m_score_animation_state) {
      return false;
    }
  }
  return scene.m_group_cnt == 0;
}

void setBoard(GameScene& scene, bool worst) {
  std::mt19937 random(99);
  for (int idx = 0; idx < 48; ++idx) {
    PIECE_INFO& cell = scene.m_ary_piece_info[idx];
    cell.piece_state = true;
    if (worst) {
      cell.color = scene.m_ary_colors[0];
      cell.direction = idx < 6 ? PIECE_DIRECTION_RIGHT : PIECE_DIRECTION_UP;
    } else {
      cell.color = scene.m_ary_colors[random() % 3];
      cell.direction = static_cast<PIECE_DIRECTION>(random() % 4);
    }
  }
}

// The search part of the check after a refill, without handing anything on; what it records
// is taken back, so that every iteration starts from the same board.
int checkWholeBoard(GameScene& scene, int slot) {
  for (int row = 0; row <= 6; ++row) {
    for (int column = 0; column <= 5; ++column) {
      scene.rereshLongPiece(column, row, false);
    }
  }
  scene.m_in_idx = slot;
  scene.m_start_cnt[slot] = 0;
  scene.m_matched_cnt[slot] = 0;
  for (int idx = 0; idx < 42; ++idx) {
    scene.checkPiece(idx);
  }
  const int found = scene.m_start_cnt[slot];
  for (int i = 0; i < scene.m_matched_cnt[slot]; ++i) {
    scene.m_matched_state[scene.m_matched_pieces[slot][i]] = false;
  }
  scene.m_matched_cnt[slot] = 0;
  scene.m_start_cnt[slot] = 0;
  scene.m_group_state[slot] = false;
  return found;
}

void fullBoardCheck(benchmark::State& state) {
  const bool worst = state.range(0) != 0;
  bench::GameRig rig(640, 1136, false);
  rig.launch();
  GameScene* scene = rig.startPlayAndFill();
  for (int i = 0; i < 60 * 30 && !boardIdle(*scene); ++i) {
    rig.step(1.0 / 60);
  }
  if (!boardIdle(*scene)) {
    state.SkipWithError("the board never came to rest");
    return;
  }
  scene->m_pause_state = true;  // nothing else happens to the board meanwhile
  setBoard(*scene, worst);
  const int slot = scene->m_in_idx;
  int groups = 0;
  bench::BudgetClock clock;
  for (auto _ : state) {
    const auto lap = clock.lap();
    groups = checkWholeBoard(*scene, slot);
    benchmark::DoNotOptimize(groups);
  }
  state.counters["groups"] = groups;
  bench::reportBudget(state, clock);
}

}  // namespace

BENCHMARK(fullBoardCheck)->ArgName("worst")->Arg(0)->Arg(1)->UseRealTime();

BENCHMARK_MAIN();
