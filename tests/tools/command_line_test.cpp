// The quarterturn program's offscreen commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "ToolsTest.h"
#include "support/TargetProgram.h"

namespace {

struct Ran {
  int status = -1;
  std::string out;
};

// Runs the program with arguments (quoted by the caller), stderr folded into stdout.
Ran quarterturn(const std::string& arguments) {
  const std::string command =
      testsupport::targetShellCommand(QT_QUARTERTURN) + " " + arguments + " 2>&1";
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return ran;
  }
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    ran.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ =
        std::filesystem::path(::testing::TempDir()) / "quarterturn-command-line" / test->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  std::string file(const std::string& name, const std::string& text) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string assets() const { return "--assets '" + toolstest::assetFolder() + "'"; }
  std::filesystem::path folder_;
};

TEST_F(CommandLine, ScenarioExitsWithZeroOneOrTwo) {
  struct Case {
    const char* script;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {R"({"steps": [{"advance": 0.1}, {"expect": {"scene": "title"}}]})", 0, "passed (2 steps)"},
      {R"({"steps": [{"expect": {"scene": "game"}}]})", 1,
       "s.json: step 1 (line 1, expect): scene: expected \"game\", actual \"title\""},
      {R"({"steps": [{"advance": "soon"}]})", 2, "the seconds to advance must be a number"},
      {"{\"steps\": [", 2, "s.json:1:12: not valid JSON"},
  };
  for (const Case& c : cases) {
    const Ran ran = quarterturn("scenario '" + file("s.json", c.script) + "' " + assets());
    EXPECT_EQ(ran.status, c.status) << c.script << "\n" << ran.out;
    EXPECT_NE(ran.out.find(c.says), std::string::npos) << ran.out;
  }
  const Ran missing = quarterturn("scenario '" + (folder_ / "none.json").string() + "'");
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.out.find("cannot open the scenario"), std::string::npos) << missing.out;
  const Ran noAssets =
      quarterturn("scenario '" + file("s.json", R"({"steps": []})") + "' --assets /no/such");
  EXPECT_EQ(noAssets.status, 2);
  EXPECT_NE(noAssets.out.find("the assets folder '/no/such' is missing"), std::string::npos);
}

TEST_F(CommandLine, SimRecordsAGameThatReplayReproducesAndReplayRefusesGarbage) {
  const std::string replays = (folder_ / "replays").string();
  const Ran sim = quarterturn("sim --games 2 --jobs 2 --seed 3 --bot random --keep-replays '" +
                              replays + "' " + assets());
  ASSERT_EQ(sim.status, 0) << sim.out;
  EXPECT_NE(sim.out.find("2 games, random bot, seed 3, 2 jobs"), std::string::npos) << sim.out;
  EXPECT_NE(sim.out.find("score"), std::string::npos);

  const Ran replay = quarterturn("replay '" + replays + "/game-000001.qtreplay' " + assets());
  EXPECT_EQ(replay.status, 0) << replay.out;
  EXPECT_NE(replay.out.find("reproduced: the same frames, scores and boards as recorded"),
            std::string::npos)
      << replay.out;

  const Ran garbage = quarterturn("replay '" +
                                  file("g.qtreplay", std::string("\x7f"
                                                                 "ELF\x02\x01",
                                                                 6)) +
                                  "' " + assets());
  EXPECT_EQ(garbage.status, 2);
  EXPECT_NE(garbage.out.find("g.qtreplay:1:1: not a replay record"), std::string::npos)
      << garbage.out;
}

TEST_F(CommandLine, SimPlaysChaosGamesUnderEveryCheck) {
  const Ran sim = quarterturn("sim --games 3 --jobs 2 --seed 5 --bot chaos " + assets());
  ASSERT_EQ(sim.status, 0) << sim.out;
  EXPECT_NE(sim.out.find("3 games, chaos bot, seed 5, 2 jobs"), std::string::npos) << sim.out;
}

TEST_F(CommandLine, AnUnusableCommandLineIsRefusedWithTwoAndHelpIsNot) {
  EXPECT_EQ(quarterturn("sim --bot clever").status, 2);
  EXPECT_EQ(quarterturn("sim --games 0").status, 2);
  EXPECT_EQ(quarterturn("replay").status, 2);
  const Ran help = quarterturn("sim --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keep-replays"), std::string::npos) << help.out;
}

}  // namespace
