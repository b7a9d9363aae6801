// Start-up to the first drawn frame at 640 x 1136 offscreen, from a cold engine: no texture
// decoded yet, the store closed (its file exists, as on every launch after the first). Covers
// launching the application, building the title scene (decoding its images, opening the
// store) and drawing the first frame; not the process start or the desktop window.
#include <benchmark/benchmark.h>

#include <memory>

#include "GameApp.h"
#include "engine/Director.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "support/GameRig.h"

namespace {

void startUpToFirstFrame(benchmark::State& state) {
  bench::GameRig rig(640, 1136, true);
  engine::Director* director = engine::Director::getInstance();
  bench::BudgetClock clock;
  bool drawn = true;
  for (auto _ : state) {
    state.PauseTiming();
    director->reset();
    engine::KeyValueStore::closeShared();
    engine::TextureCache::shared().clear();
    director->setView(std::make_unique<engine::OffscreenView>(640, 1136, true));
    auto app = std::make_unique<GameApp>();
    state.ResumeTiming();
    {
      const auto lap = clock.lap();
      engine::launchApplication(*app);
      director->stepFrame(1.0 / 60);
    }
    state.PauseTiming();  // the scenes and the application object go off the clock
    drawn = drawn && director->getCanvas() != nullptr;
    director->reset();
    app.reset();
    state.ResumeTiming();
  }
  if (!drawn) {
    state.SkipWithError("a start-up drew no frame");
  }
  bench::reportBudget(state, clock);
}

}  // namespace

BENCHMARK(startUpToFirstFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
