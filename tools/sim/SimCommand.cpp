/*
 * Plays a batch of simulated games and prints one report on them. Bad options are refused before
 * any game starts; then the game indices are dealt out to one or more workers, and their results
 * are sorted back into index order. A game's start second and bot seed come from the run's seed
 * and the game's index alone, so they do not depend on how many workers share the run. Threaded
 * workers share the result list, the first failure's text and the count of running workers,
 * guarded by one mutex, while the calling thread shows the progress.
 */
#include "SimCommand.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Assets.h"
#include "JsonInput.h"
#include "OffscreenEnvironment.h"
#include "SimGame.h"
#include "SimReport.h"
#include "engine/Context.h"

namespace tools {

namespace {
using Clock = std::chrono::steady_clock;

// The SplitMix64 step: it maps different inputs to different outputs and scatters neighbouring
// ones. Changing a constant here changes the boards and bot seeds that every run seed stands for.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The affinity mask counts only the cores this process may run on: pinned to 4 of 16, it gets 4.
// The result is at least 1 because it becomes the number of jobs.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

SimGameSettings settingsFor(const SimOptions& options, std::uint64_t index) {
  SimGameSettings settings;
  settings.index = index;
  settings.startSecond = gameStartSecond(options.seed, index);
  settings.bot = options.bot;
  settings.botSeed = gameBotSeed(options.seed, index);
  // Without a replay folder the path stays empty, which playWholeGame takes as a request not to
  // record.
  if (!options.keepReplays.empty()) {
    settings.replayPath =
        (std::filesystem::path(options.keepReplays) / replayFileName(index)).string();
  }
  return settings;
}

// Shows how far a long run has got: nothing for the first seconds, then one line kept up to
// date on a terminal, or a line every few seconds elsewhere.
class Progress {
 public:
  explicit Progress(std::uint64_t total) : total_(total), start_(Clock::now()) {}
  ~Progress() {
    if (shown_) {
      std::fputc('\n', stderr);
    }
  }

  void update(std::uint64_t done) {
    const double elapsed = std::chrono::duration<double>(Clock::now() - start_).count();
    const double every = tty_ ? 0.5 : 5.0;
    // lastShown_ starts at 0, so the first line comes after 2 s on a terminal but after 5 s
    // elsewhere.
    if (elapsed < 2.0 || elapsed - lastShown_ < every) {
      return;
    }
    lastShown_ = elapsed;
    // With 30 of 100 games done in 3 s the rate is 10 games/s and 7 s are left; before the first
    // result both are shown as 0.
    const double rate = static_cast<double>(done) / elapsed;
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
    std::fprintf(stderr, "%ssim: %llu/%llu games, %.1f games/s, about %.0f s left%s",
                 tty_ ? "\r" : "", static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), rate, left, tty_ ? "   " : "\n");
    std::fflush(stderr);
    // Only a terminal's line is left open for the next "\r" to overwrite, so only then must the
    // destructor end it.
    shown_ = tty_;
  }

 private:
  std::uint64_t total_;
  Clock::time_point start_;
  double lastShown_ = 0;
  bool tty_ = isatty(STDERR_FILENO) != 0;
  bool shown_ = false;
};

// One worker's share: games firstGame + worker, + jobs, ... in order, in an engine context of
// the calling thread's own (its writable directory and log included).
void runShare(const SimOptions& options, int worker, int jobs,
              const std::function<void(const GameResult&)>& report) {
  // The order matters on the way out: the environment is destroyed while the context is still
  // current, and the scope before the context it was made from.
  engine::Context context;
  engine::Context::Scope current(context);
  OffscreenEnvironment environment(options.verbose);
  // Worker 1 of 3 plays offsets 1, 4, 7 and so on; together the workers cover each offset once.
  for (std::uint64_t i = static_cast<std::uint64_t>(worker); i < options.games;
       i += static_cast<std::uint64_t>(jobs)) {
    report(playWholeGame(settingsFor(options, options.firstGame + i)));
  }
}

// Runs the shares on threads side by side, each game in a context of its own, and collects
// their results here as they come.
bool runWorkers(const SimOptions& options, int jobs, std::vector<GameResult>& results,
                std::string& problem) {
  // Guards results, problem and running, which the worker threads change.
  std::mutex mutex;
  std::condition_variable arrived;
  int running = jobs;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(jobs));
  for (int w = 0; w < jobs; ++w) {
    // The worker number is copied because the loop goes on changing it; the rest is captured by
    // reference, which holds because the threads are joined before this function returns.
    threads.emplace_back([&, w] {
      std::string failure;
      try {
        runShare(options, w, jobs, [&](const GameResult& result) {
          std::lock_guard lock(mutex);
          results.push_back(result);
          arrived.notify_one();
        });
      } catch (const std::exception& error) {
        failure = "worker " + std::to_string(w + 1) + " failed: " + error.what();
      }
      std::lock_guard lock(mutex);
      // An exception ends this worker's share only; the others play on, and the first failure to
      // get here is the one reported.
      if (!failure.empty() && problem.empty()) {
        problem = failure;
      }
      --running;
      arrived.notify_one();
    });
  }
  {
    Progress progress(options.games);
    std::unique_lock lock(mutex);
    while (running > 0) {
      // Wakes for a result or after half a second, so the progress moves on during long games too.
      // A wake-up without news does no harm, as the loop tests running under the lock.
      arrived.wait_for(lock, std::chrono::milliseconds(500));
      const std::uint64_t done = results.size();
      // Writing to stderr happens unlocked, so a slow terminal does not hold up workers that have
      // results to hand in.
      lock.unlock();
      progress.update(done);
      lock.lock();
    }
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return problem.empty();
}
}  // namespace

// The seed is multiplied before the index is added, since with a plain sum seed 1 game 1 would be
// the same as seed 2 game 0.
std::time_t gameStartSecond(std::uint64_t seed, std::uint64_t index) {
  // Between 2001 and 2033: a billion seconds, far more than the games of any run span.
  return static_cast<std::time_t>(1000000000ull +
                                  mix(seed * 0x100000001B3ull + index) % 1000000000ull);
}

std::uint64_t gameBotSeed(std::uint64_t seed, std::uint64_t index) {
  // Without the offset, equal seed and index would cancel out: seed 7 game 7 and seed 8 game 8
  // would both xor to 0 and share a bot seed.
  return mix(mix(seed) ^ mix(index + 0x51ED270B));
}

std::string replayFileName(std::uint64_t index) {
  char name[64];
  // Zero-padded so that names sort by index: 42 gives game-000042.qtreplay. An index of more than
  // six digits makes the name longer and is not cut.
  std::snprintf(name, sizeof name, "game-%06llu.qtreplay", static_cast<unsigned long long>(index));
  return name;
}

int runSimCommand(const SimOptions& options) {
  const std::vector<std::string>& bots = simBots();
  if (std::find(bots.begin(), bots.end(), options.bot) == bots.end()) {
    std::string known;
    for (const std::string& name : bots) {
      known += (known.empty() ? "" : ", ") + name;
    }
    std::fprintf(stderr, "quarterturn sim: there is no bot called '%s' (%s)\n", options.bot.c_str(),
                 known.c_str());
    return 2;
  }
  if (options.games == 0) {
    std::fprintf(stderr, "quarterturn sim: --games must be at least 1\n");
    return 2;
  }
  // Compares by subtraction because firstGame + games could wrap around. The test for 0 games must
  // come first, or games - 1 would wrap.
  if (options.games - 1 > std::numeric_limits<std::uint64_t>::max() - options.firstGame) {
    std::fprintf(stderr,
                 "quarterturn sim: --first-game %llu leaves no room for %llu games (the last "
                 "index is %llu)\n",
                 static_cast<unsigned long long>(options.firstGame),
                 static_cast<unsigned long long>(options.games),
                 static_cast<unsigned long long>(std::numeric_limits<std::uint64_t>::max()));
    return 2;
  }
  if (!options.keepReplays.empty()) {
    std::error_code error;
    std::filesystem::create_directories(options.keepReplays, error);
    // The return value of create_directories is no guide, as it is false for a folder that already
    // exists.
    if (error || !std::filesystem::is_directory(options.keepReplays)) {
      std::fprintf(stderr, "quarterturn sim: cannot make the replay folder '%s': %s\n",
                   options.keepReplays.c_str(), error.message().c_str());
      return 2;
    }
  }
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  int jobs = options.jobs > 0 ? options.jobs : usableCores();
  // A worker beyond the number of games would have nothing to do: 8 cores and 3 games make 3 jobs.
  jobs = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(jobs), options.games));

  SimSummary summary;
  summary.bot = options.bot;
  summary.seed = options.seed;
  summary.jobs = jobs;
  std::string problem;
  const auto start = Clock::now();
  if (jobs == 1) {
    Progress progress(options.games);
    runShare(options, 0, 1, [&](const GameResult& result) {
      summary.games.push_back(result);
      progress.update(summary.games.size());
    });
  } else {
    runWorkers(options, jobs, summary.games, problem);
  }
  summary.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Workers add results in the order their games end, so the list is sorted to give the same order
  // for any number of jobs.
  std::sort(summary.games.begin(), summary.games.end(),
            [](const GameResult& a, const GameResult& b) { return a.index < b.index; });

  if (options.json) {
    nlohmann::json report = summaryToJson(summary, true);
    report["problem"] = problem.empty() ? nlohmann::json(nullptr) : nlohmann::json(problem);
    std::printf("%s\n", dumpJson(report, 2).c_str());
  } else {
    std::printf("%s", summaryText(summary).c_str());
    if (!options.keepReplays.empty()) {
      std::printf("replays in %s (game-NNNNNN.qtreplay, by game index)\n",
                  options.keepReplays.c_str());
    }
  }
  if (!problem.empty()) {
    std::fprintf(stderr, "quarterturn sim: %s\n", problem.c_str());
    return 1;
  }
  // all_of is true for an empty list, so the number of results is checked as well.
  const bool allFinished = std::all_of(summary.games.begin(), summary.games.end(),
                                       [](const GameResult& g) { return g.finished; });
  return allFinished && summary.games.size() == options.games ? 0 : 1;
}

}  // namespace tools
