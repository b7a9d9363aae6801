/*
 * Checks how scenario text becomes a ScenarioScript, without running any scenario. Accepted texts
 * are read with parseScenario and their fields compared; refused ones go through errorOf, which
 * turns the thrown ScenarioError into a string to match. The remaining tests cover the limits on
 * size and nesting, the line numbers that stepLines finds for the steps, and the virtual time that
 * virtualSeconds adds up from a parsed script. The texts are parsed under the name "s.json", which
 * is what the expected messages begin with.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ScenarioBudget.h"
#include "ScenarioScript.h"

using namespace tools;

namespace {

// Returns the message of the refusal, or a fixed text when the script is accepted, so that a
// missing refusal shows up as a failed comparison with a readable value. An exception of another
// type is not caught and fails the calling test.
std::string errorOf(const std::string& text) {
  try {
    parseScenario(text, "s.json");
  } catch (const ScenarioError& error) {
    return error.what();
  }
  return "(read without error)";
}

TEST(ScenarioScript, ReadsEveryKindOfStepWithItsOptions) {
  const ScenarioScript script = parseScenario(R"({
    "screen": {"width": 768, "height": 1024},
    "startSecond": 1600000000,
    "records": {"BEST_SCORE": 50},
    "note": "all kinds",
    "steps": [
      {"advance": 2.5},
      {"frame": 0.02, "note": "one short frame"},
      {"touch": "moved", "at": [10.5, 20], "finger": 3},
      {"touch": "cancelled"},
      {"tap": 12},
      {"tap": [100, 200], "finger": 2},
      {"press": "play now"},
      {"set": [{"cells": [0, 1], "color": "lightblue", "direction": "left"},
               {"cell": 5, "occupied": false}]},
      {"record": {"LAST_SCORE": 9}},
      {"dump": null},
      {"screenshot": "shot.png"},
      {"expect": {"score": 0, "cells": {"3": {"color": "red"}}, "labels": {"time": "60"}}}
    ]
  })",
                                              "s.json");
  EXPECT_EQ(script.width, 768);
  EXPECT_EQ(script.height, 1024);
  EXPECT_EQ(script.startSecond, 1600000000);
  EXPECT_EQ(script.records.at("BEST_SCORE"), 50);
  // The script has no "draw" key; the screenshot step alone turns drawing on. A script without
  // either leaves it off, as the test of the defaults shows.
  EXPECT_TRUE(script.draw) << "a screenshot needs drawn frames";
  // Stops the test on a wrong count, since the checks below index into the list.
  ASSERT_EQ(script.steps.size(), 12u);
  using K = ScenarioStep::Kind;
  EXPECT_EQ(script.steps[0].kind, K::Advance);
  EXPECT_EQ(script.steps[0].seconds, 2.5);
  EXPECT_EQ(script.steps[1].seconds, 0.02);
  EXPECT_EQ(script.steps[2].phase, ScenarioStep::Phase::Moved);
  // A touch given with "at" carries pixel coordinates and leaves the cell unset. The step after it
  // has no place at all, which is accepted for "cancelled" but refused for "began".
  EXPECT_FALSE(script.steps[2].cell);
  EXPECT_EQ(script.steps[2].x, 10.5f);
  EXPECT_EQ(script.steps[2].finger, 3);
  EXPECT_EQ(script.steps[3].phase, ScenarioStep::Phase::Cancelled);
  EXPECT_EQ(*script.steps[4].cell, 12);
  // The tap gives no "finger", so this is the default.
  EXPECT_EQ(script.steps[4].finger, 1);
  EXPECT_EQ(script.steps[5].y, 200.0f);
  EXPECT_EQ(script.steps[6].name, "play now");
  // One "set" step is flattened into single cells in the order written: "cells": [0, 1] gives
  // entries 0 and 1 with the same colour and direction, and cell 5 follows as entry 2.
  ASSERT_EQ(script.steps[7].cells.size(), 3u);
  EXPECT_EQ(script.steps[7].cells[1].cell, 1);
  EXPECT_EQ(*script.steps[7].cells[1].color, PIECE_COLOR_RightBlue);
  EXPECT_EQ(*script.steps[7].cells[1].direction, PIECE_DIRECTION_LEFT);
  EXPECT_FALSE(script.steps[7].cells[2].occupied);
  // A colour that was not given stays unset instead of taking some default piece.
  EXPECT_FALSE(script.steps[7].cells[2].color);
  EXPECT_EQ(script.steps[8].records.at("LAST_SCORE"), 9);
  // A dump of null is stored under the name "-", the same name a script can write itself.
  EXPECT_EQ(script.steps[9].name, "-");
  EXPECT_EQ(script.steps[11].expected["labels"]["time"], "60");
  EXPECT_EQ(script.steps[11].number, 12);
  EXPECT_EQ(script.steps[11].line, 19);
}

TEST(ScenarioScript, DefaultsToThePhoneScreenAndAFixedSecond) {
  // An empty list of steps is valid, whereas leaving "steps" out is refused.
  const ScenarioScript script = parseScenario(R"({"steps": []})", "s.json");
  EXPECT_EQ(script.width, 640);
  EXPECT_EQ(script.height, 1136);
  EXPECT_EQ(script.startSecond, 1700000000);
  EXPECT_FALSE(script.draw);
}

TEST(ScenarioScript, ReadsTheHostAndLifecycleStepsAndTheHostsAnswers) {
  const ScenarioScript script = parseScenario(R"({
    "hostAnswers": {"lastScore": -5},
    "steps": [
      {"host": {"bestScore": 1234}},
      {"host": {"lastScore": 99, "bestScore": 0}},
      {"relaunch": true},
      {"background": true},
      {"foreground": true}
    ]
  })",
                                              "s.json");
  // Only "lastScore" is answered, so the other answer stays unset. The steps below keep the same
  // distinction: a score that is not given tests as false, and a given 0 has to arrive as 0.
  EXPECT_FALSE(script.answerBest);
  EXPECT_EQ(script.answerLast, -5);
  ASSERT_EQ(script.steps.size(), 5u);
  using K = ScenarioStep::Kind;
  EXPECT_EQ(script.steps[0].kind, K::Host);
  EXPECT_EQ(script.steps[0].bestScore, 1234);
  EXPECT_FALSE(script.steps[0].lastScore);
  EXPECT_EQ(script.steps[1].bestScore, 0);
  EXPECT_EQ(script.steps[1].lastScore, 99);
  EXPECT_EQ(script.steps[2].kind, K::Relaunch);
  EXPECT_EQ(script.steps[3].kind, K::Background);
  EXPECT_EQ(script.steps[4].kind, K::Foreground);
  // The same wording stands in front of the errors about a step, with the number counted from 1
  // and the line taken from the text.
  EXPECT_EQ(script.steps[4].describe(), "step 5 (line 8, foreground)");
}

TEST(ScenarioScript, ANoteIsIgnoredInEveryObject) {
  // Places a note at each level where it could be mistaken for data: among records it could become
  // a record, and inside "expect" a field to compare.
  const ScenarioScript script = parseScenario(R"({
    "note": "top",
    "screen": {"width": 320, "note": "half"},
    "records": {"BEST_SCORE": 1, "note": "a record"},
    "hostAnswers": {"bestScore": 2, "note": "answers"},
    "steps": [
      {"set": {"cell": 1, "color": "red", "note": "in a cell"}},
      {"set": [{"cells": [2, 3], "note": "in a list"}]},
      {"record": {"LAST_SCORE": 3, "note": "stored?"}},
      {"host": {"lastScore": 4, "note": "late"}},
      {"expect": {"note": "what", "labels": {"time": "60", "note": "x"},
                  "nodes": {"lbl_score": {"text": "0", "note": "y"}}}}
    ]
  })",
                                              "s.json");
  EXPECT_EQ(script.width, 320);
  // Compares the whole map, so a note stored as an extra record would fail here.
  EXPECT_EQ(script.records, (std::map<std::string, int>{{"BEST_SCORE", 1}}));
  EXPECT_EQ(script.answerBest, 2);
  EXPECT_EQ(script.steps[0].cells.size(), 1u);
  EXPECT_EQ(script.steps[1].cells.size(), 2u);
  EXPECT_EQ(script.steps[2].records, (std::map<std::string, int>{{"LAST_SCORE", 3}}));
  EXPECT_EQ(script.steps[3].lastScore, 4);
  // Notes are removed at every depth of the expectation, including inside "labels" and inside a
  // single node, and everything else is kept as written.
  EXPECT_EQ(script.steps[4].expected,
            nlohmann::json::parse(
                R"({"labels": {"time": "60"}, "nodes": {"lbl_score": {"text": "0"}}})"));
}

// One refused script. name becomes the end of the test's name, so it must be unique and made of
// letters, digits or underscores. message needs to be only a part of the real one. text is a C
// string and would end at a NUL byte, so the case about NUL writes it as a JSON escape.
struct BadScript {
  const char* name;
  const char* text;
  const char* message;
};

class ScenarioScriptRefuses : public ::testing::TestWithParam<BadScript> {};

// Searches for the expected part anywhere in the message, so a row can leave out the position or
// the list of choices. The full message is printed when it is not found.
TEST_P(ScenarioScriptRefuses, NamingWhereAndWhat) {
  const std::string message = errorOf(GetParam().text);
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, ScenarioScriptRefuses,
    ::testing::Values(
        BadScript{"TrailingComma", "{\n  \"steps\": [\n    {\"advance\": 1},\n  ]\n}",
                  "s.json:4:3: not valid JSON"},
        BadScript{"Unclosed", "{\"steps\": [\n{\"advance\": 1}\n", "s.json:3:1: not valid JSON"},
        BadScript{"NotAnObject", "[1, 2]", "s.json: a scenario is a JSON object"},
        BadScript{"NoSteps", "{\"screen\": {\"width\": 10}}", "has a \"steps\" list"},
        BadScript{"UnknownTopKey", "{\"step\": []}", "unknown key \"step\" in the scenario"},
        BadScript{"BadScreen", "{\"screen\": {\"width\": 0}, \"steps\": []}",
                  "the screen width must be a whole number from 1 to 8192, not 0"},
        BadScript{"NoAction", "{\"steps\": [\n{\"advance\": 1},\n{\"wait\": 2}]}",
                  "s.json: step 2 (line 3): a step names one action of:"},
        BadScript{"TwoActions", "{\"steps\": [{\"advance\": 1, \"tap\": 3}]}",
                  "a step does one thing; it has both \"advance\" and \"tap\""},
        BadScript{"UnknownOption", "{\"steps\": [{\"tap\": 3, \"fingre\": 2}]}",
                  "step 1 (line 1, tap): unknown key \"fingre\" in a tap step"},
        BadScript{"CellOutOfRange", "{\"steps\": [{\"tap\": 48}]}",
                  "a cell must be a whole number from 0 to 47, not 48"},
        BadScript{"TouchWithoutPlace", "{\"steps\": [{\"touch\": \"began\"}]}",
                  "say where: \"cell\": index or \"at\": [x, y]"},
        BadScript{"UnknownPhase", "{\"steps\": [{\"touch\": \"lifted\", \"cell\": 1}]}",
                  "a touch is \"began\", \"moved\", \"ended\" or \"cancelled\", not \"lifted\""},
        BadScript{"UnknownButton", "{\"steps\": [{\"press\": \"begin\"}]}",
                  "no button is called \"begin\" (buttons: close, facebook,"},
        BadScript{"UnknownColour", "{\"steps\": [{\"set\": {\"cell\": 1, \"color\": \"purple\"}}]}",
                  "unknown colour \"purple\" (colours: black, blue, lightblue"},
        BadScript{"UnknownDirection",
                  "{\"steps\": [{\"set\": {\"cell\": 1, \"direction\": \"north\"}}]}",
                  "unknown direction \"north\""},
        BadScript{"AdvanceNothing", "{\"steps\": [{\"advance\": 0}]}",
                  "advance takes more than 0 and at most 3600 seconds"},
        BadScript{"ExpectTypo", "{\"steps\": [{\"expect\": {\"scroe\": 1}}]}",
                  "the state has no field \"scroe\""},
        BadScript{"ExpectCellTypo",
                  "{\"steps\": [{\"expect\": {\"cells\": {\"4\": {\"colour\": \"red\"}}}}]}",
                  "unknown key \"colour\" in cells[4]"},
        BadScript{"ExpectCellIndex",
                  "{\"steps\": [{\"expect\": {\"cells\": {\"48\": {\"occupied\": true}}}}]}",
                  "\"cells\" keys are cell indices from 0 to 47, not \"48\""},
        BadScript{"ExpectLabel", "{\"steps\": [{\"expect\": {\"labels\": {\"clock\": \"60\"}}}]}",
                  "unknown key \"clock\" in \"labels\""},
        BadScript{"RecordNotNumber", "{\"steps\": [{\"record\": {\"BEST_SCORE\": \"high\"}}]}",
                  "record BEST_SCORE must be a whole number"},
        // What the JSON library itself refuses, and values it would take but wrap.
        BadScript{"NumberOverflow", "{\"steps\": [{\"advance\": 1e309}]}",
                  "s.json:1:28: not valid JSON: number overflow parsing '1e309' at "
                  "steps[0].advance"},
        BadScript{"RecordBeyondLongLong",
                  "{\"records\": {\"BEST_SCORE\": 18446744073709551615}, \"steps\": []}",
                  "record BEST_SCORE must be a whole number from -2147483648 to 2147483647, not "
                  "18446744073709551615"},
        BadScript{"StartSecondBeyondLongLong",
                  "{\"startSecond\": 18446744073709551615, \"steps\": []}",
                  "\"startSecond\" is a whole number of seconds since 1970, not "
                  "18446744073709551615"},
        // Values named by their kind, never written out whole.
        BadScript{"ListForSeconds", "{\"steps\": [{\"advance\": [1, 2, 3]}]}",
                  "the seconds to advance must be a number, not a list of 3"},
        BadScript{"ObjectForButton", "{\"steps\": [{\"press\": {\"name\": \"start\"}}]}",
                  "the button name must be a string, not an object"},
        BadScript{"LongStringShortened",
                  "{\"steps\": [{\"tap\": \"0123456789012345678901234567890123456789ABC\"}]}",
                  "a cell must be a whole number from 0 to 47, not "
                  "\"0123456789012345678901234567890123456789\"..."},
        // Names of the files a script writes: plain names in the output folder.
        BadScript{"AbsoluteDump", "{\"steps\": [{\"dump\": \"/tmp/state.json\"}]}",
                  "step 1 (line 1, dump): \"/tmp/state.json\" is not a plain file name"},
        BadScript{"DumpOutOfTheFolder", "{\"steps\": [{\"dump\": \"../state.json\"}]}",
                  "step 1 (line 1, dump): \"../state.json\" is not a plain file name"},
        BadScript{"DumpInASubfolder", "{\"steps\": [{\"dump\": \"a/../../state.json\"}]}",
                  "\"a/../../state.json\" is not a plain file name"},
        BadScript{"DumpIntoTheFolderItself", "{\"steps\": [{\"dump\": \"..\"}]}",
                  "\"..\" is not a plain file name"},
        BadScript{"EmptyDumpName", "{\"steps\": [{\"dump\": \"\"}]}",
                  "step 1 (line 1, dump): the file name is empty"},
        BadScript{"NulInAName", "{\"steps\": [{\"dump\": \"a\\u0000/etc/x\"}]}",
                  "the file name holds a NUL character"},
        BadScript{"AbsoluteScreenshot", "{\"steps\": [{\"screenshot\": \"/etc/shot.png\"}]}",
                  "step 1 (line 1, screenshot): \"/etc/shot.png\" is not a plain file name"},
        BadScript{"ScreenshotOutOfTheFolder", "{\"steps\": [{\"screenshot\": \"../../shot.png\"}]}",
                  "\"../../shot.png\" is not a plain file name"}),
    [](const auto& info) { return std::string(info.param.name); });

// Inputs too large or too deep for the stack: refused with the limit, before anything is built.
TEST(ScenarioScript, RefusesNestingAndSizeBeyondTheLimits) {
  // Far more brackets than any sensible script has, so a parser that recursed on each of them
  // before checking could exhaust the stack.
  const std::string deep = std::string(100000, '[') + std::string(100000, ']');
  // The object, the "steps" list and the step use three levels, so seven of these brackets still
  // fit, in columns 24 to 30. The eighth, in column 31, would be level 11 and is refused; the path
  // shows the seven that were entered.
  EXPECT_EQ(errorOf("{\"steps\": [{\"advance\": " + deep + "}]}"),
            "s.json:1:31: not valid JSON: lists and objects nested deeper than 10 levels at "
            "steps[0].advance[0][0][0][0][0][0][0]");
  // Here six levels are open before the brackets begin in column 45, so four fit and the fifth, in
  // column 49, is refused. The limit counts from the top of the document and not from the step.
  EXPECT_EQ(errorOf("{\"steps\": [{\"expect\": {\"groups\": [{\"cells\": " + deep + "}]}}]}"),
            "s.json:1:49: not valid JSON: lists and objects nested deeper than 10 levels at "
            "steps[0].expect.groups[0].cells[0][0][0][0]");
  // Comments and strings do not count as nesting.
  EXPECT_EQ(errorOf("{\"note\": \"" + std::string(50, '[') + "\", /* " + std::string(50, '{') +
                    " */ \"steps\": [[[[[[[[[[]]]]]]]]]]}"),
            "s.json:1:139: not valid JSON: lists and objects nested deeper than 10 levels at "
            "steps[0][0][0][0][0][0][0][0][0]");
  // Trailing spaces are valid JSON, so size is the only thing wrong with this text.
  const std::string large = "{\"steps\": []}" + std::string(1024 * 1024, ' ');
  EXPECT_EQ(errorOf(large), "s.json is larger than the limit of 1 MiB for a scenario");
  // The script itself has 13 characters, so this text is exactly 1 MiB long: the limit itself is
  // still accepted.
  EXPECT_NO_THROW(parseScenario("{\"steps\": []}" + std::string(1024 * 1024 - 13, ' '), "s.json"));
}

TEST(ScenarioScript, StepLinesSkipStringsCommentsAndNestedLists) {
  // Holds what could mislead a simple search for the list: a bracket in a string, a "steps" key in
  // a comment and another inside "records", and closing brackets in a comment and in the sound
  // names. The objects inside "set" are not steps, and the blank line must still be counted.
  const std::string text = R"({
  "note": "[not a step] {nor this}",
  // "steps": [ in a comment ]
  "records": {"steps": 1},
  "steps": [
    {"advance": 1},   /* ] */
    {"set": [{"cell": 1}, {"cell": 2}]},

    {"expect": {"sounds": ["a]", "b"]}}
  ]
})";
  EXPECT_EQ(stepLines(text), (std::vector<int>{6, 7, 9}));
  // The parser has to give its steps the same lines, as error messages quote them.
  EXPECT_EQ(parseScenario(text, "s.json").steps[2].line, 9);
}

TEST(ScenarioBudget, CountsVirtualTimeAsTheDirectorDoesAndEveryFrameAsOne) {
  struct Case {
    const char* steps;
    double seconds;
  };
  // Advances count in full: 2.5 + 3600. A frame counts for at least a sixtieth of a second and at
  // most 60 seconds: 0.05 stays as it is, 1e9 becomes 60, and -1, 0 and 0.001 become a sixtieth
  // each, 3.0 / 60 together. Taps, expectations and dumps take no virtual time.
  const Case cases[] = {
      {R"({"advance": 2.5}, {"advance": 3600})", 3602.5},
      {R"({"frame": 0.05}, {"frame": 1e9})", 0.05 + 60},
      {R"({"frame": -1}, {"frame": 0}, {"frame": 0.001})", 3.0 / 60},
      {R"({"tap": 3}, {"expect": {"score": 0}}, {"dump": null})", 0},
  };
  for (const Case& c : cases) {
    const ScenarioScript script =
        parseScenario(std::string(R"({"steps": [)") + c.steps + "]}", "s.json");
    // Allows for rounding, since three sixtieths added one by one need not equal 3.0 / 60 to the
    // last bit.
    EXPECT_DOUBLE_EQ(virtualSeconds(script), c.seconds) << c.steps;
  }
}

}  // namespace
