// The chaos bot as `quarterturn sim --bot chaos` plays it, one game at a time: games end without a
// problem, and the replay kept of each plays again offscreen to the same end, touches at
// places that are not places and frames that are not times included.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
