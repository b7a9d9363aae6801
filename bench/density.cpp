// What the denser images cost on a 1440 x 3200 screen, plain images (density 1) against the
// ones the screen picks (density 3): a drawn play frame with a tap every 0.15 s, and building
// the play scene from a cold texture cache (decoding every image it shows) and drawing its first
// frame.
#include <benchmark/benchmark.h>

#include "GameScene.h"
#include "TopScene.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Texture.h"
#include "support/GameRig.h"

namespace {

constexpr int kWidth = 1440;
constexpr int kHeight = 3200;

// The title picks the density of its screen; the benchmark then puts the one asked for.
void forceDensity(int density) {
  engine::TextureCache::shared().setDrawScale(static_cast<float>(density));
}

void drawnFrameAtDensity(benchmark::State& state) {
  const int density = static_cast<int>(state.range(0));
  bench::GameRig rig(kWidth, kHeight, true);
  rig.launch();
  forceDensity(density);
  rig.startPlayAndFill();
  bench::BudgetClock clock;
  int64_t frame = 0;
  for (auto _ : state) {
    if (rig.game()->m_gameover_state) {
      state.PauseTiming();
      rig.game()->clickedBtnOK();
      engine::Director::getInstance()->advance(0.4);
      forceDensity(density);
      rig.startPlayAndFill();
      state.ResumeTiming();
    }
    const auto lap = clock.lap();
    if (frame++ % 9 == 0) {
      rig.franticTap();
    }
    rig.step(1.0 / 60);
  }
  bench::reportBudget(state, clock);
}

void coldPlayScene(benchmark::State& state) {
  const int density = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    {
      bench::GameRig rig(kWidth, kHeight, true);
      rig.launch();
      engine::TextureCache::shared().clear();
      forceDensity(density);
      auto* title = dynamic_cast<TopScene*>(
          engine::Director::getInstance()->getRunningScene()->getChildren().front());
      state.ResumeTiming();
      title->btnClickedStart();
      engine::Director::getInstance()->stepFrame(1.0 / 60);
      state.PauseTiming();
    }
    state.ResumeTiming();
  }
}

}  // namespace

BENCHMARK(drawnFrameAtDensity)
    ->ArgName("density")
    ->Arg(1)
    ->Arg(3)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(coldPlayScene)
    ->ArgName("density")
    ->Arg(1)
    ->Arg(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
