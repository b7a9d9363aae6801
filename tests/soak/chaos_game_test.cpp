// The chaos bot as `quarterturn sim --bot chaos` plays it, one game at a time: games end without a
// problem, and the replay kept of each plays again offscreen to the same end, touches at
// places that are not places and frames that are not times included.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "Assets.h"
#include "OffscreenEnvironment.h"
#include "ReplayFormat.h"
#include "ReplayPlayback.h"
#include "SimCommand.h"
#include "SimGame.h"

namespace {

TEST(ChaosSimGame, GamesEndWithoutAProblemAndTheirReplaysPlayAgainExactly) {
  ASSERT_TRUE(tools::useAssetFolder(QT_ASSET_DIR));
  tools::OffscreenEnvironment environment(false);
  int ended = 0;
  int groups = 0;
  for (std::uint64_t index = 0; index < 12; ++index) {
    SCOPED_TRACE("game " + std::to_string(index));
    tools::SimGameSettings settings;
    settings.index = index;
    settings.bot = "chaos";
    settings.startSecond = tools::gameStartSecond(3, index);
    settings.botSeed = tools::gameBotSeed(3, index);
    settings.replayPath = environment.writableDir() + "chaos-" + std::to_string(index) + ".replay";
    const tools::GameResult result = tools::playWholeGame(settings);
    EXPECT_EQ(result.problem, "");
    ASSERT_TRUE(result.finished);
    ended += result.finished ? 1 : 0;
    groups += result.groups;

    const tools::Replay replay = tools::readReplayFile(settings.replayPath, false);
    ASSERT_TRUE(replay.end.has_value());
    const tools::RunOutcome again = tools::playReplayOffscreen(replay);
    EXPECT_EQ(tools::firstDifference(*replay.end, again), "");
  }
  EXPECT_EQ(ended, 12);
  EXPECT_GT(groups, 0) << "the games' groups were read, as for the other bots";
}

std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// The bot's seed decides the whole game, to the last bit of every touch's place, whatever the
// processor and compiler: the kept game was played on x86-64, and a phone's ARM64 must play it
// again from the same seed. (Arguments evaluated in another order, or a * b + c fused into one
// rounding, made it another game there.)
TEST(ChaosSimGame, ASeedPlaysTheKeptGameOnEveryProcessor) {
  ASSERT_TRUE(tools::useAssetFolder(QT_ASSET_DIR));
  tools::OffscreenEnvironment environment(false);
  tools::SimGameSettings settings;
  settings.index = 13;
  settings.bot = "chaos";
  settings.startSecond = tools::gameStartSecond(7, settings.index);
  settings.botSeed = tools::gameBotSeed(7, settings.index);
  settings.replayPath = environment.writableDir() + "chaos.replay";
  ASSERT_TRUE(tools::playWholeGame(settings).finished);

  const std::vector<std::string> kept =
      linesOf(std::string(QT_TEST_FIXTURES) + "/chaos/seed-7-game-13.qtreplay");
  const std::vector<std::string> played = linesOf(settings.replayPath);
  ASSERT_GT(kept.size(), 1000u);
  for (std::size_t i = 0; i < std::min(kept.size(), played.size()); ++i) {
    ASSERT_EQ(played[i], kept[i]) << "line " << i + 1 << " of the replay";
  }
  EXPECT_EQ(played.size(), kept.size());
}

}  // namespace
