/*
 * Plays a batch of bot games and reports on them. runSimCommand checks the options, then plays the
 * games in this process when one job is enough, or through runWorkers, which forks children that
 * send results back over pipes as JSON lines. Either way runShare picks the games and settingsFor
 * derives each game's settings from the run's seed and the game index alone, so the number of jobs
 * doesn't change them. Results are sorted by index before the report is printed. Exit codes are 2
 * for refused options, 1 for a problem or an unfinished game, and 0 otherwise.
 */
#include "SimCommand.h"

#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Assets.h"
#include "JsonInput.h"
#include "OffscreenEnvironment.h"
#include "SimGame.h"
#include "SimReport.h"
#include "engine/Storage.h"

namespace tools {

namespace {
using Clock = std::chrono::steady_clock;

// Scrambles 64 bits with the SplitMix64 steps. Each step can be undone, so different inputs give
// different outputs. The constant added first keeps an input of 0 from coming out as 0.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// Counts the cores this process may run on, which can be fewer than the machine has when its
// affinity is restricted. If the affinity can't be read, it falls back to the online cores, and in
// the end to 1, so the result is at least 1.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}

// The index here is the absolute game index, with firstGame already added. replayPath is set only
// when a replay folder was given.
SimGameSettings settingsFor(const SimOptions& options, std::uint64_t index) {
  SimGameSettings settings;
  settings.index = index;
  settings.startSecond = gameStartSecond(options.seed, index);
  settings.bot = options.bot;
  settings.botSeed = gameBotSeed(options.seed, index);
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
    // lastShown_ starts at 0, so the first line comes after 2 s on a terminal but after 5 s
    // elsewhere.
    const double every = tty_ ? 0.5 : 5.0;
    if (elapsed < 2.0 || elapsed - lastShown_ < every) {
      return;
    }
    lastShown_ = elapsed;
    const double rate = static_cast<double>(done) / elapsed;
    // With 300 of 1000 games done after 10 s, the rate is 30 games/s and about 23 s are left. A
    // rate of 0 would divide by zero, so it shows 0 s instead.
    const double left = rate > 0 ? static_cast<double>(total_ - done) / rate : 0;
    // The carriage return rewrites the same terminal line, and the trailing spaces cover the end
    // of a longer earlier one.
    std::fprintf(stderr, "%ssim: %llu/%llu games, %.1f games/s, about %.0f s left%s",
                 tty_ ? "\r" : "", static_cast<unsigned long long>(done),
                 static_cast<unsigned long long>(total_), rate, left, tty_ ? "   " : "\n");
    std::fflush(stderr);
    // Only a terminal line is left without a newline, so only then does the destructor have to add
    // one.
    shown_ = tty_;
  }

 private:
  std::uint64_t total_;
  Clock::time_point start_;
  double lastShown_ = 0;
  bool tty_ = isatty(STDERR_FILENO) != 0;
  bool shown_ = false;
};

// Writes the whole text, since write may take only part of it: the loop goes on from what was
// accepted, and retries when a signal interrupts. False means that some of the text may not have
// been sent.
bool writeAll(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n <= 0) {
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

// One worker's share: games firstGame + worker, + jobs, ... in order.
void runShare(const SimOptions& options, int worker, int jobs,
              const std::function<void(const GameResult&)>& report) {
  OffscreenEnvironment environment(options.verbose);
  // i counts from 0 within the run. With 10 games and 4 jobs, worker 1 plays offsets 1, 5 and 9,
  // so the shares differ by at most one game and don't overlap.
  for (std::uint64_t i = static_cast<std::uint64_t>(worker); i < options.games;
       i += static_cast<std::uint64_t>(jobs)) {
    report(playWholeGame(settingsFor(options, options.firstGame + i)));
  }
}

// The parent's view of one child. fd returns to -1 once the pipe has ended, which takes the worker
// out of polling. buffer keeps the bytes after the last complete line, and received counts the
// results parsed, for the error messages.
struct Worker {
  pid_t pid = -1;
  int fd = -1;
  std::string buffer;
  std::uint64_t received = 0;
};

// Forks the workers; each sends one JSON line per game through its pipe.
bool runWorkers(const SimOptions& options, int jobs, std::vector<GameResult>& results,
                std::string& problem) {
  std::vector<Worker> workers(static_cast<size_t>(jobs));
  // A child has no threads but the one that forked it: the store's writer must not be running.
  engine::KeyValueStore::closeShared();
  // Text still waiting in stdio buffers would be copied into every child and could be printed
  // again from there.
  std::fflush(nullptr);
  for (int w = 0; w < jobs; ++w) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
      problem = std::string("cannot make a pipe: ") + std::strerror(errno);
      return false;
    }
    const pid_t pid = fork();
    if (pid < 0) {
      problem = std::string("cannot start a worker: ") + std::strerror(errno);
      return false;
    }
    if (pid == 0) {
      close(pipeFds[0]);
      // The child inherits the read ends of the workers started before it. It closes them so that
      // the parent alone reads those pipes.
      for (int earlier = 0; earlier < w; ++earlier) {
        close(workers[static_cast<size_t>(earlier)].fd);
      }
      bool ok = true;
      runShare(options, w, jobs, [&](const GameResult& result) {
        // Once a write has failed, ok stays false and no further line is sent, so the parent never
        // gets a line after a broken one. The remaining games are still played, and the failure
        // shows in the exit status.
        ok = ok && writeAll(pipeFds[1], resultToJson(result).dump() + "\n");
      });
      close(pipeFds[1]);
      // _exit leaves out the exit handlers and static destructors inherited from the parent. The
      // share's own environment is already gone, because runShare has returned.
      _exit(ok ? 0 : 3);
    }
    // The parent must drop its copy of the write end. While it stayed open, read would never
    // report the end of the stream, and the loop below would not finish.
    close(pipeFds[1]);
    workers[static_cast<size_t>(w)].pid = pid;
    workers[static_cast<size_t>(w)].fd = pipeFds[0];
  }

  Progress progress(options.games);
  size_t open = workers.size();
  std::vector<pollfd> fds;
  char chunk[65536];
  while (open > 0) {
    fds.clear();
    for (const Worker& worker : workers) {
      if (worker.fd >= 0) {
        fds.push_back({worker.fd, POLLIN, 0});
      }
    }
    // The timeout lets the progress line move on even when no result arrives for half a second.
    // After an interrupted poll the revents are still 0, so the loop below reads nothing and polls
    // again.
    if (poll(fds.data(), fds.size(), 500) < 0 && errno != EINTR) {
      problem = std::string("waiting for the workers failed: ") + std::strerror(errno);
      break;
    }
    for (Worker& worker : workers) {
      if (worker.fd < 0) {
        continue;
      }
      const auto polled =
          std::find_if(fds.begin(), fds.end(), [&](const pollfd& p) { return p.fd == worker.fd; });
      // Any event leads to a read, not just POLLIN: a closed pipe may report only a hang-up, and
      // the read then returns 0 and retires the worker.
      if (polled == fds.end() || polled->revents == 0) {
        continue;
      }
      const ssize_t n = read(worker.fd, chunk, sizeof chunk);
      if (n < 0 && errno == EINTR) {
        continue;
      }
      if (n <= 0) {
        close(worker.fd);
        worker.fd = -1;
        --open;
        continue;
      }
      worker.buffer.append(chunk, static_cast<size_t>(n));
      size_t newline;
      // One read can bring several lines or stop in the middle of one. Only text up to a newline
      // is parsed, and the rest waits for the next read.
      while ((newline = worker.buffer.find('\n')) != std::string::npos) {
        try {
          results.push_back(
              resultFromJson(nlohmann::json::parse(worker.buffer.substr(0, newline))));
          ++worker.received;
        } catch (const std::exception& error) {
          // An unreadable line is noted and dropped but reading continues, so the other results
          // still reach the report while the run counts as failed.
          problem = std::string("a worker sent something unreadable: ") + error.what();
        }
        worker.buffer.erase(0, newline + 1);
      }
    }
    progress.update(results.size());
  }
  for (size_t w = 0; w < workers.size(); ++w) {
    int status = 0;
    // Collects every child, so that none stays a zombie and its status can be read. A death by
    // signal replaces an earlier problem, while a nonzero exit is reported only if nothing else
    // was.
    waitpid(workers[w].pid, &status, 0);
    if (WIFSIGNALED(status)) {
      problem = "worker " + std::to_string(w + 1) + " died of signal " +
                std::to_string(WTERMSIG(status)) + " after " + std::to_string(workers[w].received) +
                " games";
    } else if (WEXITSTATUS(status) != 0 && problem.empty()) {
      problem = "worker " + std::to_string(w + 1) + " failed after " +
                std::to_string(workers[w].received) + " games";
    }
  }
  return problem.empty();
}
}  // namespace

// Uses only the seed and the index, so a single game can be played again with the same start by
// giving its index as the first game.
std::time_t gameStartSecond(std::uint64_t seed, std::uint64_t index) {
  // Between 2001 and 2033: a billion seconds, far more than the games of any run span.
  return static_cast<std::time_t>(1000000000ull +
                                  mix(seed * 0x100000001B3ull + index) % 1000000000ull);
}

std::uint64_t gameBotSeed(std::uint64_t seed, std::uint64_t index) {
  // Seed and index are scrambled apart before they are combined. Without the added constant, every
  // pair with seed equal to index, such as 5 and 5, would cancel to 0 and share one bot seed.
  return mix(mix(seed) ^ mix(index + 0x51ED270B));
}

std::string replayFileName(std::uint64_t index) {
  char name[64];
  // Index 42 gives game-000042.qtreplay. Longer indexes aren't cut: even 20 digits make 34
  // characters, well within the buffer.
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
  // Must come before the next check, where games - 1 would wrap around for 0.
  if (options.games == 0) {
    std::fprintf(stderr, "quarterturn sim: --games must be at least 1\n");
    return 2;
  }
  // Tests whether firstGame + games - 1 fits in 64 bits without computing that sum, which could
  // wrap. With firstGame at the maximum, one game is accepted and two are refused.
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
  // No more jobs than games, so that no worker starts with an empty share. The comparison is made
  // in 64 bits because games may not fit in an int.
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
    // The return value isn't needed: a failure leaves its text in problem, and the results
    // received so far are still reported.
    runWorkers(options, jobs, summary.games, problem);
  }
  summary.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
  // Workers finish in varying order, so sorting makes the order of the games the same for any
  // number of jobs.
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
  const bool allFinished = std::all_of(summary.games.begin(), summary.games.end(),
                                       [](const GameResult& g) { return g.finished; });
  // The count matters as well, because all_of is true for an empty list and can't notice games
  // that never came back.
  return allFinished && summary.games.size() == options.games ? 0 : 1;
}

}  // namespace tools
