// One frame of the play scene, updates and actions only or with drawing offscreen, on an idle
// board or on a busy one: a frantic player tapping a random cell every frame keeps pieces
// turning, groups blinking, badges rising and pieces falling (busy 1). Busy 2 taps at the
// fastest pace a person keeps up, one tap every 0.15 s (9 frames).
//
// playFrame runs at 640 x 1136 on the drawing threads of QT_RASTER_THREADS. screenFrame draws
// 240 idle and busy frames on a phone's screens (QT_BENCH_SCREEN=1440x3200 picks one) with one
// drawing thread and with four (QT_RASTER_THREADS picks one).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "GameScene.h"
#include "engine/Canvas.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "support/GameRig.h"

namespace {

// Steps frames of play until the state runs out, restarting a game that ended; a busy frame
// taps first, as input is handled at the start of a frame.
void playFrames(benchmark::State& state, bench::GameRig& rig, int64_t busy) {
  int64_t frame = 0;
  bench::BudgetClock clock;
  double actions = 0;
  size_t sharedBytes = 0;
  for (auto _ : state) {
    if (rig.game()->m_gameover_state) {
      state.PauseTiming();
      rig.restart();
      state.ResumeTiming();
    }
    {
      const auto lap = clock.lap();
      if (busy == 1 || (busy == 2 && frame % 9 == 0)) {
        rig.franticTap();
      }
      ++frame;
      rig.step(1.0 / 60);
    }
    actions += engine::Director::getInstance()->getActionManager().size();
    if (const engine::Canvas* canvas = engine::Director::getInstance()->getCanvas()) {
      sharedBytes = std::max(sharedBytes, canvas->resampledStats().sharedBytes);
    }
  }
  state.counters["actions"] = benchmark::Counter(actions, benchmark::Counter::kAvgIterations);
  state.counters["sharedMB"] = static_cast<double>(sharedBytes) / 1e6;  // the most of a frame
  bench::reportBudget(state, clock);
}

void playFrame(benchmark::State& state) {
  const bool drawn = state.range(0) != 0;
  bench::GameRig rig(640, 1136, drawn);
  rig.launch();
  rig.startPlayAndFill();
  playFrames(state, rig, state.range(1));
}

void screenFrame(benchmark::State& state) {
  const int before = engine::Canvas::drawingThreads();
  engine::Canvas::setDrawingThreads(static_cast<int>(state.range(2)));
  {
    bench::GameRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    rig.launch();
    rig.startPlayAndFill();
    const int64_t busy = state.range(3);
    if (busy == 0) {
      // An idle board is one whose opening animations have ended: only the clock ticks.
      constexpr int kIdleActions = 2;
      for (int frame = 0; frame < 5 * 60; ++frame) {
        if (engine::Director::getInstance()->getActionManager().size() <= kIdleActions) {
          break;
        }
        rig.step(1.0 / 60);
      }
    }
    playFrames(state, rig, busy);
    if (const engine::Canvas* canvas = engine::Director::getInstance()->getCanvas()) {
      const engine::Canvas::ResampledStats images = canvas->resampledStats();
      state.counters["resampledMB"] = static_cast<double>(images.bytes) / 1e6;
      state.counters["resampled"] = images.images;
    }
  }
  engine::Canvas::setDrawingThreads(before);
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

int main(int argc, char** argv) {
  std::vector<int64_t> threads{1, 4};
  if (const char* chosen = std::getenv("QT_RASTER_THREADS"); chosen != nullptr && *chosen) {
    threads = {engine::Canvas::drawingThreads()};
  }
  // A fixed number of frames, so that a faster frame is measured over the same stretch of play
  // (the first busy frames, with every group of the opening taps, cost the most).
  constexpr int kScreenFrames = 240;
  auto* screens = benchmark::RegisterBenchmark("screenFrame", screenFrame)
                      ->ArgNames({"width", "height", "threads", "busy"})
                      ->Iterations(kScreenFrames)
                      ->UseRealTime()
                      ->Unit(benchmark::kMicrosecond);
  for (const bench::Screen& screen : bench::benchScreens()) {
    for (const int64_t count : threads) {
      for (const int64_t busy : {0, 1}) {
        screens->Args({screen.width, screen.height, count, busy});
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
