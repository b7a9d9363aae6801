// What the leaderboard server does for each run handed in: read the replay (with every limit
// checked) and play it again with the game's own code, offscreen, on one thread. The
// "runs_per_s" counter is runs verified per second on one core. Sixteen games of the greedy
// bot, recorded once before the timing. Run with QUARTERTURN_ASSETS=<folder> to use another
// asset folder than the build's.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Assets.h"
#include "OffscreenEnvironment.h"
#include "ReplayFormat.h"
#include "SimCommand.h"
#include "SimGame.h"
#include "Verifier.h"

namespace {

struct Recorded {
  std::string text;
  tools::Replay replay;
};

const std::vector<Recorded>& recordedRuns(const std::string& folder) {
  static std::vector<Recorded> runs = [&] {
    std::vector<Recorded> made;
    for (std::uint64_t i = 0; i < 16; ++i) {
      tools::SimGameSettings settings;
      settings.index = i;
      settings.startSecond = tools::gameStartSecond(1, i);
      settings.botSeed = tools::gameBotSeed(1, i);
      settings.replayPath = folder + tools::replayFileName(i);
      tools::playWholeGame(settings);
      std::ifstream in(settings.replayPath, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      made.push_back({text.str(), tools::parseReplay(text.str(), settings.replayPath, false)});
    }
    return made;
  }();
  return runs;
}

void verify(benchmark::State& state, bool parse) {
  const char* chosen = std::getenv("QUARTERTURN_ASSETS");
  if (!tools::useAssetFolder(chosen != nullptr && *chosen != '\0' ? chosen : QT_ASSET_DIR)) {
    state.SkipWithError("no assets: build them, or set QUARTERTURN_ASSETS");
    return;
  }
  tools::OffscreenEnvironment environment(false);
  const std::vector<Recorded>& runs = recordedRuns(environment.writableDir());
  std::size_t index = 0;
  double bytes = 0;
  for (auto _ : state) {
    const Recorded& run = runs[index++ % runs.size()];
    const server::Verdict verdict =
        server::verifyRun(parse ? tools::parseReplay(run.text, "run", false) : run.replay);
    if (verdict.result != server::Verdict::Result::Reproduced) {
      state.SkipWithError(("a recorded run did not verify: " + verdict.detail).c_str());
      return;
    }
    bytes += static_cast<double>(run.text.size());
  }
  state.counters["runs_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["replay_kB"] =
      benchmark::Counter(bytes / 1000 / static_cast<double>(state.iterations()));
}

void BM_VerifyRun(benchmark::State& state) { verify(state, false); }
void BM_ReadAndVerifyRun(benchmark::State& state) { verify(state, true); }

}  // namespace

BENCHMARK(BM_VerifyRun)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_ReadAndVerifyRun)->Unit(benchmark::kMillisecond)->MinTime(3.0);

BENCHMARK_MAIN();
