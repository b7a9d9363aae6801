/*
 * Runs small scenarios from start to finish and checks what they leave behind: the result with its
 * failure text, the state dumps and the screenshots. Most tests go through the fixture's run(),
 * which parses a script, runs it in an output folder and keeps that folder and the text dumped to
 * "-" for later checks. The file checks therefore have to follow the run they belong to. The test
 * about links sets up its own run, because the folder must hold the links before the scenario
 * starts.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "ToolsTest.h"
#include "engine/Texture.h"
#include "support/TemporaryDir.h"

using namespace tools;

namespace {

class ScenarioRunnerTest : public toolstest::ToolsTest {
 protected:
  // Parses and runs one script under the name "t.json", which is why failures begin with it.
  // folder_ is overwritten by each call, while dumped_ is never cleared, so dumps to "-" from
  // several calls in one test would follow each other in the same stream. A script that does not
  // parse throws before anything runs.
  ScenarioResult run(const std::string& text) {
    const ScenarioScript script = parseScenario(text, "t.json");
    ScenarioRun run;
    run.outputDir = folder_ = outputDir();
    run.dumpOut = &dumped_;
    return runScenario(script, "t.json", run);
  }
  std::string folder_;
  std::ostringstream dumped_;
};

// Opening steps shared by the tests that need the play scene. They are a bare list without
// brackets, to be followed by a comma and more steps. The long advance lets the scene transition
// end: a press right after "start" is still refused.
const char* kInPlay = R"({"advance": 0.5}, {"press": "start"}, {"advance": 8.3})";

TEST_F(ScenarioRunnerTest, AStepThatCannotRunNowFailsNamingTheStepAndWhy) {
  struct Case {
    const char* steps;
    const char* failure;
  };
  const Case cases[] = {
      {R"({"set": {"cell": 1, "color": "red"}})",
       "t.json: step 1 (line 1, set): cells can be set only while the play scene runs"},
      {R"({"press": "pause"})",
       "t.json: step 1 (line 1, press): cannot press \"pause\": the running scene has none"},
      {R"({"press": "play now"})",
       "t.json: step 1 (line 1, press): cannot press \"play now\": it is hidden or shrunk to "
       "nothing (1 in the scene)"},
      {R"({"advance": 0.5}, {"press": "start"}, {"press": "pause"})",
       "t.json: step 3 (line 1, press): cannot press \"pause\": input is refused during the "
       "scene transition"},
      {R"({"screenshot": "x.png"})",
       "t.json: step 1 (line 1, screenshot): no frame has been drawn yet: advance at least one "
       "frame first"},
      {R"({"expect": {"score": 0}})",
       "t.json: step 1 (line 1, expect): score: expected 0, actual null"},
  };
  for (const Case& c : cases) {
    const ScenarioResult result = run(std::string("{\"steps\": [") + c.steps + "]}");
    EXPECT_FALSE(result.passed) << c.steps;
    EXPECT_EQ(result.failure, c.failure);
  }
}

TEST_F(ScenarioRunnerTest, AnExpectationReadsTheWindowOfSoundsThatOnlyADumpCloses) {
  // The first dump ends the window holding the sounds of the opening steps, so both lists are
  // empty after it. The tap then adds one sound, which two expectations in a row both see, since
  // reading does not use it up. The second dump still contains that sound and only afterwards is
  // the window empty.
  const ScenarioResult result = run(std::string(R"({"steps": [)") + kInPlay + R"(,
      {"dump": "-"},
      {"expect": {"sounds": [], "hostCalls": []}},
      {"tap": 20},
      {"expect": {"sounds": ["sound/se_rotation.mp3"]}},
      {"expect": {"sounds": ["sound/se_rotation.mp3"]}},
      {"dump": "after.json"},
      {"expect": {"sounds": []}}
  ]})");
  EXPECT_TRUE(result.passed) << result.failure;
  // Parsing the whole stream works because just one dump of this script goes to "-"; a second JSON
  // document behind it would be a parse error.
  const nlohmann::json first = nlohmann::json::parse(dumped_.str());
  EXPECT_EQ(first["scene"], "game");
  EXPECT_FALSE(first["sounds"].empty());
  EXPECT_EQ(first["cells"].size(), 48u);
  std::ifstream after(folder_ + "/after.json");
  const nlohmann::json second = nlohmann::json::parse(after);
  EXPECT_EQ(second["sounds"], nlohmann::json::array({"sound/se_rotation.mp3"}));
  // No frame or advance step lies between the tap and the dump, so the piece is caught in the
  // middle of its turn.
  EXPECT_TRUE(second["cells"][20]["turning"].get<bool>());
}

TEST_F(ScenarioRunnerTest, TouchesAtPixelsAndSlidesTurnThePiecesUnderTheFinger) {
  // Cell 14 is column 2 of row 2; a finger that slides on to cell 15 turns it as well.
  const ScenarioResult result = run(std::string(R"({"steps": [)") + kInPlay + R"(,
      {"set": [{"cell": 14, "color": "red", "direction": "up"},
               {"cell": 15, "color": "blue", "direction": "up"}]},
      {"touch": "began", "cell": 14, "finger": 3},
      {"frame": 0.05},
      {"touch": "moved", "cell": 15, "finger": 3},
      {"frame": 0.05},
      {"touch": "ended", "cell": 15, "finger": 3},
      {"advance": 0.5},
      {"expect": {"cells": {"14": {"direction": "right", "turning": false},
                            "15": {"direction": "right", "turning": false}}}},
      {"set": {"cell": 0, "color": "red", "direction": "up"}},
      {"tap": [53, 250], "note": "pixels from the bottom-left: within cell 0 on this screen"},
      {"frame": 0.05},
      {"expect": {"cells": {"0": {"turning": true}, "1": {"turning": false}}}}
  ]})");
  EXPECT_TRUE(result.passed) << result.failure;
}

TEST_F(ScenarioRunnerTest, AScreenshotIsTheDrawnFrameOfTheScriptsScreen) {
  // The size differs from the default screen of 640 by 1136, so an image of the default size would
  // fail the checks below.
  const ScenarioResult result = run(R"({
      "screen": {"width": 320, "height": 568},
      "steps": [{"advance": 0.2}, {"screenshot": "title.png"}]})");
  ASSERT_TRUE(result.passed) << result.failure;
  engine::Image image;
  std::string error;
  ASSERT_TRUE(engine::decodeImageFile(folder_ + "/title.png", image, error)) << error;
  EXPECT_EQ(image.width, 320);
  EXPECT_EQ(image.height, 568);
}

// Without "draw" only the frames that are looked at are drawn: the screenshots are those of a
// run that draws every frame, the game is the same, and a capture for sharing gets its frame.
TEST_F(ScenarioRunnerTest, ScreenshotsAloneDrawOnlyTheFramesShownAndCapturesStillGetTheirs) {
  // The dump before the press closes the window of host calls, so the expectation sees the share
  // call alone and nothing from the 75 seconds before it.
  const std::string steps = R"("steps": [
      {"advance": 0.5}, {"press": "start"}, {"advance": 8.3}, {"screenshot": "play.png"},
      {"advance": 75}, {"dump": "before-sharing.json"}, {"press": "facebook"}, {"advance": 0.5},
      {"expect": {"hostCalls": ["shareToFacebook"]}}, {"screenshot": "shared.png"}]})";
  // Reads from the folder of the latest run, so it must be called before the next run() replaces
  // folder_. A missing file reads as an empty string.
  const auto read = [this](const char* name) {
    std::ifstream in(folder_ + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  // Index 0 holds the files of the run with "draw" true, index 1 those with false, both in the
  // same order.
  std::vector<std::string> shots[2];
  for (const char* draw : {"true", "false"}) {
    SCOPED_TRACE(draw);
    const ScenarioResult result = run(
        std::string(R"({"screen": {"width": 360, "height": 640}, "draw": )") + draw + ", " + steps);
    ASSERT_TRUE(result.passed) << result.failure;
    for (const char* name : {"play.png", "shared.png", "before-sharing.json"}) {
      shots[draw[0] == 't' ? 0 : 1].push_back(read(name));
      // Without this check two missing files would both read as empty and compare equal at the
      // end.
      EXPECT_GT(shots[draw[0] == 't' ? 0 : 1].back().size(), 1000u) << name;
    }
  }
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print the raw image bytes on a difference.
  EXPECT_TRUE(shots[0] == shots[1]) << "the same frames and the same state";
}

TEST_F(ScenarioRunnerTest, RecordsGivenBeforeLaunchShowOnTheTitleAndRecordStepsAreStored) {
  // The record step changes the stored value to 99 and leaves LAST_SCORE alone, but the title
  // label keeps the 1234 it was given at launch. Labels pad the number to nine digits.
  const ScenarioResult result = run(R"({
      "records": {"BEST_SCORE": 1234, "LAST_SCORE": 56},
      "steps": [
        {"expect": {"labels": {"bestScore": "BEST SCORE:000001234",
                               "lastScore": "LAST SCORE:000000056"}}},
        {"record": {"BEST_SCORE": 99}},
        {"expect": {"records": {"BEST_SCORE": 99, "LAST_SCORE": 56},
                    "labels": {"bestScore": "BEST SCORE:000001234"}}}
      ]})");
  EXPECT_TRUE(result.passed) << result.failure;
}

// Links planted in the output folder, at the names a script writes and at the temporary name
// beside a screenshot, are replaced by the files; what they point at is never written.
TEST_F(ScenarioRunnerTest, WritesFilesIntoTheOutputFolderWithoutFollowingLinks) {
  testsupport::TemporaryDir output;
  testsupport::TemporaryDir elsewhere;
  const std::string victim = elsewhere.path() + "victim";
  std::ofstream(victim) << "precious";
  // The link target exists and is writable, so a write that followed one of these links would
  // succeed and change its content.
  for (const char* name : {"state.json", "shot.png", "shot.png.partial"}) {
    ASSERT_EQ(symlink(victim.c_str(), (output.path() + name).c_str()), 0) << name;
  }
  const ScenarioScript script = parseScenario(R"({"draw": true, "steps": [
      {"advance": 0.2}, {"dump": "state.json"}, {"screenshot": "shot.png"}]})",
                                              "t.json");
  ScenarioRun run;
  run.outputDir = output.path();
  const ScenarioResult result = runScenario(script, "t.json", run);
  ASSERT_TRUE(result.passed) << result.failure;

  std::ifstream kept(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "precious");
  struct stat info {};
  // lstat looks at the entry itself. stat would follow a link that was still there and report the
  // regular file behind it, so the check would pass wrongly.
  ASSERT_EQ(lstat((output.path() + "state.json").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  std::ifstream state(output.path() + "state.json");
  EXPECT_EQ(nlohmann::json::parse(state)["scene"], "title");
  ASSERT_EQ(lstat((output.path() + "shot.png").c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  engine::Image image;
  std::string error;
  EXPECT_TRUE(engine::decodeImageFile(output.path() + "shot.png", image, error)) << error;
  // Counts the names directly in the folder, against the three links planted there at the start.
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(output.path())) {
    ++entries;
  }
  EXPECT_EQ(entries, 3) << "no temporary file or folder is left behind";
}

}  // namespace
