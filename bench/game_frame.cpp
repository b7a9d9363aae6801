// One frame of the play scene at 640 x 1136, updates and actions only or with drawing
// offscreen, on an idle board or on a busy one: a frantic player tapping a random cell every
// frame keeps pieces turning, groups blinking, badges rising and pieces falling (busy 1). Busy 2
// taps at the fastest pace a person keeps up, one tap every 0.15 s (9 frames).
#include <benchmark/benchmark.h>

#include "GameScene.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "support/GameRig.h"

namespace {

void playFrame(benchmark::State& state) {
  const bool drawn = state.range(0) != 0;
  const int64_t busy = state.range(1);
  int64_t frame = 0;
  bench::GameRig rig(640, 1136, drawn);
  rig.launch();
  rig.startPlayAndFill();
  bench::BudgetClock clock;
  double actions = 0;
  for (auto _ : state) {
    if (rig.game()->m_gameover_state) {
      state.PauseTiming();
      rig.restart();
      state.ResumeTiming();
    }
    // The tap is part of the frame: input is handled at its start.
    {
      const auto lap = clock.lap();
      if (busy == 1 || (busy == 2 && frame % 9 == 0)) {
        rig.franticTap();
      }
      ++frame;
      rig.step(1.0 / 60);
    }
    actions += engine::Director::getInstance()->getActionManager().size();
  }
  state.counters["actions"] = benchmark::Counter(actions, benchmark::Counter::kAvgIterations);
  bench::reportBudget(state, clock);
}

}  // namespace

BENCHMARK(playFrame)
    ->ArgNames({"drawn", "busy"})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 2})
    ->Args({1, 2})
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
