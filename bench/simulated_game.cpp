// One whole simulated game, offscreen without drawing: from the title's start button through
// the banner, 60 s of play by a player who taps a random cell every tenth of a second, the end
// of the clock, the sweep and the score panel, and back to the title.
#include <benchmark/benchmark.h>

#include <random>

#include "GameScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "support/GameRig.h"

namespace {

bool panelComplete(const GameScene& scene) {
  return scene.m_gameover_animation && scene.m_btn_ok->getScaleX() >= getScaleValX();
}

void wholeSimulatedGame(benchmark::State& state) {
  bench::GameRig rig(640, 1136, false);
  rig.launch();
  std::mt19937 random(7);
  engine::Director* director = engine::Director::getInstance();
  bench::BudgetClock clock;
  long frames = 0;
  for (auto _ : state) {
    const auto lap = clock.lap();
    const auto first = director->getFrameCount();
    GameScene* scene = rig.startPlayAndFill();
    for (int frame = 0; scene != nullptr && !panelComplete(*scene); ++frame) {
      if (frame % 6 == 0 && !scene->m_gameover_state) {
        rig.tapCell(static_cast<int>(random() % 42), 1);
      }
      rig.step(1.0 / 60);
    }
    if (scene == nullptr) {
      state.SkipWithError("no play scene");
      break;
    }
    scene->clickedBtnOK();
    director->advance(0.4);
    frames += static_cast<long>(director->getFrameCount() - first);
  }
  state.counters["frames"] =
      benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kAvgIterations);
  // The game's cost as a share of the frame budgets it spans.
  state.counters["budget"] =
      benchmark::Counter(clock.seconds() / (static_cast<double>(frames) * bench::kFrameBudget));
}

}  // namespace

BENCHMARK(wholeSimulatedGame)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
