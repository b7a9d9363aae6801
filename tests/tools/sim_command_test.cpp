/*
 * Runs the sim command in process and checks its exit status, its JSON report and the replays it
 * keeps. Tests fill a SimOptions and pass it to sim(), which hands back status, parsed report and
 * error text together. Between runs a test changes only the fields it is about, so a difference
 * between reports comes from those.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "OffscreenEnvironment.h"
#include "Outcome.h"
#include "ReplayFormat.h"
#include "ReplayPlayback.h"
#include "SimCommand.h"
#include "ToolsTest.h"
#include "engine/Files.h"

using namespace tools;

namespace {

struct SimRun {
  int status = -1;
  nlohmann::json report;
  std::string err;
};

SimRun sim(SimOptions options) {
  options.json = true;
  options.assets = toolstest::assetFolder();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  SimRun run;
  run.status = runSimCommand(options);
  const std::string out = ::testing::internal::GetCapturedStdout();
  run.err = ::testing::internal::GetCapturedStderr();
  // Parsing an empty string would throw, so a run that prints nothing on stdout leaves the report
  // null.
  if (!out.empty()) {
    run.report = nlohmann::json::parse(out);
  }
  return run;
}

TEST(SimCommand, WorkerThreadsPlayTheSameGamesAsOne) {
  SimOptions options;
  options.games = 7;
  options.seed = 21;
  options.bot = "random";
  options.jobs = 1;
  const SimRun alone = sim(options);
  options.jobs = 3;
  const SimRun shared = sim(options);
  ASSERT_EQ(alone.status, 0) << alone.err;
  ASSERT_EQ(shared.status, 0) << shared.err;
  EXPECT_EQ(shared.report["jobs"], 3);
  ASSERT_EQ(alone.report["perGame"].size(), 7u);
  // perGame is compared as an ordered array, so three threads must also report the games in the
  // order one thread does, whichever finishes first.
  EXPECT_EQ(alone.report["perGame"], shared.report["perGame"]);
  std::set<long long> seconds;
  for (const auto& game : alone.report["perGame"]) {
    EXPECT_TRUE(game["finished"].get<bool>());
    EXPECT_GT(game["score"].get<int>(), 0);
    seconds.insert(game["startSecond"].get<long long>());
  }
  EXPECT_EQ(seconds.size(), 7u) << "every game deals its own boards";
}

TEST(SimCommand, AnyGameOfARunCanBePlayedAloneAndKeptAsAnExactReplay) {
  SimOptions options;
  options.games = 4;
  options.seed = 8;
  options.jobs = 2;
  const SimRun whole = sim(options);
  ASSERT_EQ(whole.status, 0) << whole.err;

  const auto folder = std::filesystem::path(::testing::TempDir()) / "quarterturn-sim-replays";
  // A replay left by an earlier run would satisfy the exists check below.
  std::filesystem::remove_all(folder);
  options.games = 1;
  options.firstGame = 2;
  options.jobs = 1;
  options.keepReplays = folder.string();
  const SimRun one = sim(options);
  ASSERT_EQ(one.status, 0) << one.err;
  ASSERT_EQ(one.report["perGame"].size(), 1u);
  // One game from index 2 with the same seed must equal the third entry of the four-game run. It
  // is entry 0 of its own report, yet its replay is named by index 2.
  EXPECT_EQ(one.report["perGame"][0], whole.report["perGame"][2]);

  const std::string path = (folder / replayFileName(2)).string();
  ASSERT_TRUE(std::filesystem::exists(path)) << path;
  const Replay replay = readReplayFile(path, false);
  ASSERT_TRUE(replay.end);
  EXPECT_EQ(replay.end->games.at(0).score, whole.report["perGame"][2]["score"].get<int>());
  engine::files::setAssetRoot(toolstest::assetFolder());
  OffscreenEnvironment environment(false);
  EXPECT_EQ(firstDifference(*replay.end, playReplayOffscreen(replay)), "");
}

TEST(SimCommand, RefusesOptionsItCannotUse) {
  SimOptions options;
  options.games = 1;
  options.bot = "clever";
  EXPECT_EQ(sim(options).status, 2);
  // Back to an accepted bot, so that the next refusal can only come from the zero games.
  options.bot = "greedy";
  options.games = 0;
  EXPECT_EQ(sim(options).status, 2);
  options.games = 1;
  options.keepReplays = "/proc/no-such-place/replays";
  const SimRun run = sim(options);
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("cannot make the replay folder '/proc/no-such-place/replays'"),
            std::string::npos)
      << run.err;
}

}  // namespace
