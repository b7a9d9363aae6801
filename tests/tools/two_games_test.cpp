#include <gtest/gtest.h>

#include <barrier>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "OffscreenEnvironment.h"
#include "SimGame.h"
#include "ToolsTest.h"
#include "engine/Context.h"
#include "engine/Files.h"

using namespace tools;

namespace {

struct Played {
  GameResult result;
  std::string replay;  // every frame and touch of the game, and its end
};

// One whole game in an engine context of the calling thread's own.
Played playInOwnContext(const SimGameSettings& given, const std::string& folder) {
  engine::Context context;
  engine::Context::Scope current(context);
  engine::files::setAssetRoot(toolstest::assetFolder());
  OffscreenEnvironment environment(false);
  SimGameSettings settings = given;
  settings.replayPath = folder + "/game.qtreplay";
  Played played;
  played.result = playWholeGame(settings);
  std::ifstream in(settings.replayPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  played.replay = text.str();
  return played;
}

void expectSameGame(const Played& alone, const Played& beside, const char* which) {
  SCOPED_TRACE(which);
  EXPECT_TRUE(beside.result.finished) << beside.result.problem;
  EXPECT_EQ(beside.result.score, alone.result.score);
  EXPECT_EQ(beside.result.frames, alone.result.frames);
  EXPECT_EQ(beside.result.touches, alone.result.touches);
  EXPECT_EQ(beside.result.chainSteps, alone.result.chainSteps);
  EXPECT_EQ(beside.result.groupSizes, alone.result.groupSizes);
  EXPECT_EQ(beside.result.sweptPieces, alone.result.sweptPieces);
  EXPECT_FALSE(alone.replay.empty());
  EXPECT_TRUE(beside.replay == alone.replay) << "the replays differ";
}

class TwoContexts : public toolstest::ToolsTest {};

// Two games in one process, each in its own context on its own thread, played at the same
// time: each is the game it is when played alone. Shared state of any kind (the generator, the
// clock, the director, the game's settings, the store, the log) would make them differ.
TEST_F(TwoContexts, TwoGamesOnTwoThreadsEachPlayAsWhenAlone) {
  SimGameSettings first;
  first.bot = "greedy";
  first.startSecond = 1300000000;
  first.botSeed = 5;
  SimGameSettings second;
  second.bot = "random";
  second.startSecond = 1600000123;
  second.botSeed = 9;
  const std::string folder = writableDir() + "two-games";
  for (const char* name : {"first-alone", "second-alone", "first-beside", "second-beside"}) {
    std::filesystem::create_directories(folder + "/" + name);
  }

  Played firstAlone;
  Played secondAlone;
  std::thread([&] { firstAlone = playInOwnContext(first, folder + "/first-alone"); }).join();
  std::thread([&] { secondAlone = playInOwnContext(second, folder + "/second-alone"); }).join();
  ASSERT_TRUE(firstAlone.result.finished) << firstAlone.result.problem;
  ASSERT_TRUE(secondAlone.result.finished) << secondAlone.result.problem;
  ASSERT_NE(firstAlone.replay, secondAlone.replay);

  Played firstBeside;
  Played secondBeside;
  std::barrier start(2);
  std::thread a([&] {
    start.arrive_and_wait();
    firstBeside = playInOwnContext(first, folder + "/first-beside");
  });
  std::thread b([&] {
    start.arrive_and_wait();
    secondBeside = playInOwnContext(second, folder + "/second-beside");
  });
  a.join();
  b.join();
  expectSameGame(firstAlone, firstBeside, "first game");
  expectSameGame(secondAlone, secondBeside, "second game");
}

}  // namespace
