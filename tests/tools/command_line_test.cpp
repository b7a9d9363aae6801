// The quarterturn program's offscreen commands, run as a user runs them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "ToolsTest.h"
#include "support/TargetProgram.h"

namespace {

// A status of -1 means that no exit code could be had: the pipe could not be opened or the shell
// did not exit normally. It cannot be mistaken for the 0, 1 and 2 that the tests compare with.
struct Ran {
  int status = -1;
  std::string out;
};

// Runs the program with arguments (quoted by the caller), stderr folded into stdout; `environment`
// is a shell assignment like "NAME=value" put before the command.
Ran quarterturn(const std::string& arguments, const std::string& environment = "") {
  // The whole line goes through the shell, which is why callers put single quotes around paths and
  // write '' for an empty value. The redirection is needed because popen with "r" hands over
  // stdout alone, while the tests look for refusals as well as reports in the same text.
  const std::string command = (environment.empty() ? "" : environment + " ") +
                              testsupport::targetShellCommand(QT_QUARTERTURN) + " " + arguments +
                              " 2>&1";
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return ran;
  }
  char buffer[4096];
  size_t n;
  // Read until the program closes its end, before pclose: a pipe holds little, so a program with
  // much to say would stall on a full one, or fail to write to one closed early.
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    ran.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  // pclose returns a wait status, not an exit code: on Linux an exit with 2 arrives as 512.
  // WEXITSTATUS means something only when WIFEXITED holds.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

// Gives each test a folder named after itself, so that tests running at the same time in separate
// processes do not overwrite each other's s.json. The folder is left in place after the test,
// where its files can be looked at.
class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    folder_ =
        std::filesystem::path(::testing::TempDir()) / "quarterturn-command-line" / test->name();
    // What an earlier run left is removed first; otherwise a replay kept back then could stand in
    // for one that this run failed to write.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  // The stream is a temporary that closes at the end of its statement, so the text has reached the
  // file before a program is started on it. Binary mode keeps the bytes as given. Using a name
  // again replaces the file, which the loops over cases rely on.
  std::string file(const std::string& name, const std::string& text) const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  std::string assets() const { return "--assets '" + toolstest::assetFolder() + "'"; }
  std::filesystem::path folder_;
};

// The statuses keep three outcomes apart: 0 when every expectation holds, 1 when one does not, and
// 2 when the script or the assets cannot be used at all.
TEST_F(CommandLine, ScenarioExitsWithZeroOneOrTwo) {
  struct Case {
    const char* script;
    int status;
    const char* says;
  };
  // The last script breaks off after 11 characters, so the JSON error is reported at column 12,
  // just past the end. Its message names line and column, while a failed expectation names the
  // step and its line.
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
  // The script is valid JSON without a single step, which leaves the assets folder as the thing to
  // complain about.
  const Ran noAssets =
      quarterturn("scenario '" + file("s.json", R"({"steps": []})") + "' --assets /no/such");
  EXPECT_EQ(noAssets.status, 2);
  EXPECT_NE(noAssets.out.find("the assets folder '/no/such' is missing"), std::string::npos);
}

TEST_F(CommandLine, SimRecordsAGameThatReplayReproducesAndReplayRefusesGarbage) {
  const std::string replays = (folder_ / "replays").string();
  const Ran sim = quarterturn("sim --games 2 --jobs 2 --seed 3 --bot random --keep-replays '" +
                              replays + "' " + assets());
  // An assertion that ends the test, because the replay below needs a file that only a successful
  // sim has written.
  ASSERT_EQ(sim.status, 0) << sim.out;
  EXPECT_NE(sim.out.find("2 games, random bot, seed 3, 2 jobs"), std::string::npos) << sim.out;
  EXPECT_NE(sim.out.find("score"), std::string::npos);

  const Ran replay = quarterturn("replay '" + replays + "/game-000001.qtreplay' " + assets());
  EXPECT_EQ(replay.status, 0) << replay.out;
  EXPECT_NE(replay.out.find("reproduced: the same frames, scores and boards as recorded"),
            std::string::npos)
      << replay.out;

  // The literal is split after \x7f because a hex escape swallows every hex digit that follows,
  // and E is one. The length of 6 counts the bytes 7f, E, L, F, 02 and 01.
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
  // Zero is one below the smallest number of games that sim takes.
  EXPECT_EQ(quarterturn("sim --games 0").status, 2);
  EXPECT_EQ(quarterturn("replay").status, 2);
  const Ran help = quarterturn("sim --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--keep-replays"), std::string::npos) << help.out;
}

// Both refused before a window opens or the store is touched.
TEST_F(CommandLine, PlayRefusesBothColourAidSwitchesAndAVariableThatIsNeitherOnNorOff) {
  const Ran both = quarterturn("play --colour-aid --no-colour-aid " + assets());
  EXPECT_EQ(both.status, 2) << both.out;
  EXPECT_NE(both.out.find("excludes"), std::string::npos) << both.out;
  // No switch is given here, because a switch wins over even a bad variable and the value would
  // then not be refused.
  const Ran variable = quarterturn("play " + assets(), "QUARTERTURN_COLOUR_AID=yes");
  EXPECT_EQ(variable.status, 2) << variable.out;
  EXPECT_NE(variable.out.find("QUARTERTURN_COLOUR_AID must be 1 (on) or 0 (off)"),
            std::string::npos)
      << variable.out;
  const Ran help = quarterturn("play --help");
  EXPECT_NE(help.out.find("--colour-aid"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("QUARTERTURN_COLOUR_AID"), std::string::npos) << help.out;
}

TEST_F(CommandLine, ScenarioRefusesAtStartAScriptOverItsBudgetAndAMissingOutputFolder) {
  struct Case {
    const char* script;
    const char* options;
    int status;
    const char* says;
  };
  // A script well within the budget that writes a file, so that the output folder is the one thing
  // left to refuse.
  const char* dumps = R"({"steps": [{"advance": 0.1}, {"dump": "d.json"}]})";
  // The budget is held against the sum of the steps: 3000 + 3000 = 6000 is over 3600 although
  // neither step is. It is inclusive, as 11 seconds pass with --max-seconds 11 and fail with 10.
  // /dev/null covers a path that exists but is no folder.
  const Case cases[] = {
      {R"({"steps": [{"advance": 3000}, {"advance": 3000}]})", "", 2,
       "s.json: the script steps 6000 s of virtual time, more than its budget of 3600 s"},
      {R"({"steps": [{"advance": 11}]})", "--max-seconds 10", 2, "more than its budget of 10 s"},
      {R"({"steps": [{"advance": 11}]})", "--max-seconds 11", 0, "passed (1 steps)"},
      {R"({"steps": [{"advance": 1}]})", "--max-seconds -1", 2,
       "--max-seconds: must be a number of seconds above 0, not '-1'"},
      {dumps, "--output-dir /no/such/folder", 2,
       "the output folder '/no/such/folder' cannot be used: No such file or directory"},
      {dumps, "--output-dir /dev/null", 2, "the output folder '/dev/null' is not a folder"},
  };
  for (const Case& c : cases) {
    const Ran ran =
        quarterturn("scenario '" + file("s.json", c.script) + "' " + c.options + " " + assets());
    EXPECT_EQ(ran.status, c.status) << c.script << " " << c.options << "\n" << ran.out;
    EXPECT_NE(ran.out.find(c.says), std::string::npos) << ran.out;
  }
}

// One script on any screen: --screen replaces the script's own, within the script's limits.
TEST_F(CommandLine, ScenarioRunsOnTheScreenGivenInsteadOfTheScriptsOwn) {
  // The rules panel waits just beyond the right edge, as large as the screen.
  const std::string script = file("tall.json", R"({"screen": {"width": 768, "height": 1024},
    "steps": [{"expect": {"nodes": {"rules_back-hd.png": {"box": [1440, 0, 2880, 3200]}}}}]})");
  struct Case {
    const char* options;
    int status;
    const char* says;
  };
  // The box holds left, top, right and bottom, so a panel one screen to the right spans 1440 to
  // 2880 on a screen 1440 wide. On the script's own 768 the left edge is the first number to
  // differ; one extra pixel of height leaves the first three right and shows at box[3]. The sizes
  // 0 and 8193 lie just outside the allowed range.
  const Case cases[] = {
      {"--screen 1440x3200", 0, "passed (1 steps)"},
      {"", 1, "box[0]: expected 1440, actual 768"},
      {"--screen 1440x3201", 1, "box[3]: expected 3200, actual 3201"},
      {"--screen 0x3200", 2, "--screen: must be WIDTHxHEIGHT in pixels, each from 1 to 8192"},
      {"--screen 8193x100", 2, "--screen: must be WIDTHxHEIGHT"},
      {"--screen 1440", 2, "--screen: must be WIDTHxHEIGHT"},
      {"--screen 1440x", 2, "--screen: must be WIDTHxHEIGHT"},
      {"--screen -1x5", 2, "--screen: must be WIDTHxHEIGHT"},
      {"--screen 2x3x4", 2, "--screen: must be WIDTHxHEIGHT"},
  };
  for (const Case& c : cases) {
    const Ran ran = quarterturn("scenario '" + script + "' " + c.options + " " + assets());
    EXPECT_EQ(ran.status, c.status) << c.options << "\n" << ran.out;
    EXPECT_NE(ran.out.find(c.says), std::string::npos) << c.options << "\n" << ran.out;
  }
}

TEST_F(CommandLine, NumbersThatAreNotWholeOrOutOfRangeAreRefusedNamingTheOption) {
  // Each row holds the options and a part of the message. The numbers are those that a careless
  // conversion would bend: 18446744073709551615 is the largest unsigned 64-bit value, one more
  // would wrap to 0, and -1 would wrap to the largest. With --first-game at the top, the second of
  // two games would have no number left.
  const char* const refused[][2] = {
      {"--seed -1", "--seed: must be a whole number from 0 to 18446744073709551615, not '-1'"},
      {"--seed ''", "--seed: must be a whole number from 0 to 18446744073709551615, not ''"},
      {"--seed 18446744073709551616",
       "--seed: must be a whole number from 0 to 18446744073709551615, not 18446744073709551616"},
      {"--seed 0x10", "--seed: must be a whole number"},
      {"--first-game -1", "--first-game: must be a whole number from 0 to"},
      {"--first-game 18446744073709551615 --games 2",
       "--first-game 18446744073709551615 leaves no room for 2 games"},
      {"--games -1", "--games: must be a whole number from 1 to 100000000, not '-1'"},
      {"--jobs ''", "--jobs: must be a whole number from 0 to 1024, not ''"},
  };
  for (const auto& [options, says] : refused) {
    const Ran ran = quarterturn(std::string("sim ") + options + " " + assets());
    EXPECT_EQ(ran.status, 2) << options << "\n" << ran.out;
    EXPECT_NE(ran.out.find(says), std::string::npos) << options << "\n" << ran.out;
  }
  // The top of the range itself must be taken and come back digit for digit. Held as a double it
  // would be rounded up to 18446744073709551616, and as a signed number it would print as -1.
  const Ran largest = quarterturn("sim --games 1 --seed 18446744073709551615 --json " + assets());
  EXPECT_EQ(largest.status, 0) << largest.out;
  EXPECT_NE(largest.out.find("\"seed\": 18446744073709551615"), std::string::npos) << largest.out;
}

// Ten frames on the title: a replay that any build reproduces.
const char* kTitleReplay =
    R"({"quarterturn-replay":1,"screen":[640,1136],"startSecond":1700000000,"records":{}})"
    "\n[\"f\",0.016666666666666666,10]\n"
    R"({"end":{"frames":10,"scene":"title","games":[],"records":{"BEST_SCORE":0,"LAST_SCORE":0}}})"
    "\n";

TEST_F(CommandLine, ReplayJsonWritesAFileNameThatIsNotUtf8AsValidUtf8) {
  // The bytes ff and fe never occur in UTF-8, yet a Linux file name may hold them.
  const std::string path = file("game-\xff\xfe.qtreplay", kTitleReplay);
  const Ran ran = quarterturn("replay --json '" + path + "' " + assets());
  ASSERT_EQ(ran.status, 0) << ran.out;
  // Parsing throws on invalid UTF-8 and on stray text around the report, so stderr, which is
  // folded in, must be silent too.
  const nlohmann::json report = nlohmann::json::parse(ran.out);
  // Each bad byte becomes one U+FFFD of its own, so two bytes give two marks; the rest of the path
  // is unchanged.
  EXPECT_EQ(report["file"], (folder_ / "game-\uFFFD\uFFFD.qtreplay").string());
  EXPECT_EQ(report["reproduced"], true);
}

}  // namespace
