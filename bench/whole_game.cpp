// One whole game, title to score panel, simulated offscreen without drawing and played by a
// bot through touches, as `quarterturn sim` plays it. The "x_real_time" counter is virtual
// game time per second of wall time: how many times faster than real time a game runs on one
// core. Run with QUARTERTURN_ASSETS=<folder> to use another asset folder than the build's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Assets.h"
#include "OffscreenEnvironment.h"
#include "SimCommand.h"
#include "SimGame.h"

namespace {

void wholeGame(benchmark::State& state, const std::string& bot) {
  const char* chosen = std::getenv("QUARTERTURN_ASSETS");
  if (!tools::useAssetFolder(chosen != nullptr && *chosen != '\0' ? chosen : QT_ASSET_DIR)) {
    state.SkipWithError("no assets: build them, or set QUARTERTURN_ASSETS");
    return;
  }
  tools::OffscreenEnvironment environment(false);
  std::uint64_t index = 0;
  double gameSeconds = 0;
  double games = 0;
  for (auto _ : state) {
    tools::SimGameSettings settings;
    // A cycle of sixteen boards, the same in every run of the benchmark.
    settings.index = index % 16;
    settings.startSecond = tools::gameStartSecond(1, settings.index);
    settings.botSeed = tools::gameBotSeed(1, settings.index);
    settings.bot = bot;
    ++index;
    const tools::GameResult result = tools::playWholeGame(settings);
    if (!result.finished) {
      state.SkipWithError(("the game did not finish: " + result.problem).c_str());
      return;
    }
    gameSeconds += result.seconds;
    games += 1;
    benchmark::DoNotOptimize(result.score);
  }
  state.counters["x_real_time"] = benchmark::Counter(gameSeconds, benchmark::Counter::kIsRate);
  state.counters["game_s"] = benchmark::Counter(gameSeconds / (games > 0 ? games : 1));
}

void BM_WholeGameGreedy(benchmark::State& state) { wholeGame(state, "greedy"); }
void BM_WholeGameRandom(benchmark::State& state) { wholeGame(state, "random"); }

}  // namespace

BENCHMARK(BM_WholeGameGreedy)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WholeGameRandom)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
