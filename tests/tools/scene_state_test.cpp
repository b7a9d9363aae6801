// What the state shows of the screen: node names a script may use, the buttons that would act,
// and the steps that end the program or send it to the background.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "ScenarioCommand.h"
#include "SceneNodes.h"
#include "StateCapture.h"
#include "ToolsTest.h"
#include "engine/Clock.h"
#include "engine/Storage.h"

using nlohmann::json;
using namespace tools;

namespace {

// Each case builds its own GameSession on the stack and drives it by simulated time. Both helpers
// only press and look; moving the clock between them is left to the case.
class SceneStateTest : public toolstest::ToolsTest {
 protected:
  static void press(const std::string& name) {
    // The assertion returns from this helper alone, so after a failed press the calling case still
    // goes on, and its later failures may only be the result of this one.
    const FoundButton found = findButton(name);
    ASSERT_NE(found.button, nullptr) << name << ": " << found.problem;
    tapButton(*found.button, 900);
  }

  // Every node key the state gives is one a script may name, with only the documented fields;
  // `pressable` names every button. Returns the nodes.
  json checkedNodes(StateCapture& capture, const std::string& moment) {
    // The same expectations run on several screens; the trace puts the moment into each failure
    // message so that one can tell which screen it came from.
    SCOPED_TRACE(moment);
    // The copy must be named, because the loops below hold iterators into it. It is also const, so
    // indexing does not add a missing key: "nodes" and "pressable" have to be there.
    const json state = capture.capture(false);
    for (const auto& [key, node] : state["nodes"].items()) {
      EXPECT_TRUE(isNodeKey(key)) << key;
      for (const auto& [field, value] : node.items()) {
        EXPECT_EQ(nodeFieldNames().count(field), 1u) << key << "." << field;
      }
      const bool container = key == "m_pause_menu" || key == "m_help_layer" || key == "m_app_layer";
      // The two flags add up as numbers: 0 means neither field, 2 means both. An ordinary node
      // must give exactly one of them, and the three containers must give none.
      EXPECT_EQ(node.contains("text") + node.contains("image"), container ? 0 : 1) << key;
      EXPECT_EQ(node["box"].size(), 4u) << key;
    }
    std::set<std::string> pressable;
    for (const auto& [name, flag] : state["pressable"].items()) {
      EXPECT_TRUE(flag.is_boolean()) << name;
      pressable.insert(name);
    }
    // Comparing whole sets catches a button that is missing as well as one too many, whatever
    // their order. The two calls of buttonNames() form a valid range only because they refer to
    // one and the same container.
    EXPECT_EQ(pressable, std::set<std::string>(buttonNames().begin(), buttonNames().end()));
    return state["nodes"];
  }
};

// One session walks from the title through the promotion panel, the slide, play and pause to the
// score panel. The order matters: each press needs the button that the step before has brought up.
TEST_F(SceneStateTest, EveryScreenShowsOnlyNodesAScriptCanNameAndAllOfTheGamesNamedOnes) {
  GameSession session(SessionSettings{});
  ASSERT_TRUE(session.launched());
  StateCapture capture(session);
  json nodes = checkedNodes(capture, "title");
  for (const char* key : {"btn_sound", "btn_sound_off", "btn_music", "lbl_last_score",
                          "lbl_top_score", "m_help_layer", "m_app_layer", "spr_app_back",
                          "startgame-hd.png", "menu_back-hd.png", "btn_ok_up.png"}) {
    EXPECT_TRUE(nodes.contains(key)) << key;
  }
  // Simulated time must pass between presses, so that a panel or a scene change has moved on
  // before the next button is looked for.
  session.director().advance(0.5);
  press("promotion");
  session.director().advance(0.5);
  checkedNodes(capture, "promotion panel");
  press("close");
  session.director().advance(0.5);
  press("start");
  // Captured with no advance after the press on start. Once the 8.3 s below have passed the slide
  // is over and this state can no longer be seen.
  const json during = capture.capture(false);
  for (const auto& [name, flag] : during["pressable"].items()) {
    EXPECT_FALSE(flag.get<bool>()) << name << " during the slide, when input is refused";
  }
  // Long enough for the slide and for the first fill of the board to land, so the nodes of play
  // are all in place.
  session.director().advance(8.3);
  nodes = checkedNodes(capture, "play");
  // Of the score and plus-time arrays one element each stands for the rest; the 48 pieces are gone
  // through one by one below.
  for (const char* key : {"lbl_score",         "lbl_tm",
                          "lbl_rest_time",     "spr_clock",
                          "m_btn_pause",       "m_btn_ok",
                          "m_btn_fb",          "m_btn_tw",
                          "m_pause_menu",      "m_btn_home",
                          "m_btn_resume",      "m_spr_matched_cnt",
                          "m_lbl_matched_cnt", "m_lbl_cur_score_val",
                          "m_spr_scores[23]",  "m_lbl_plustime[0]",
                          "spr_back",          "spr_top",
                          "spr_ready",         "m_ary_pieces[0].m_spr_blink"}) {
    EXPECT_TRUE(nodes.contains(key)) << key;
  }
  for (int i = 0; i < 48; ++i) {
    EXPECT_TRUE(nodes.contains(pieceNodeKey(i))) << i;
  }
  press("pause");
  session.director().advance(1);
  checkedNodes(capture, "paused");
  press("resume");
  // With nobody playing, 75 s are enough for the game to end. The assertion on
  // m_gameover_animation confirms it before the score panel is examined.
  session.director().advance(75);
  ASSERT_NE(session.game(), nullptr);
  ASSERT_TRUE(session.game()->m_gameover_animation);
  nodes = checkedNodes(capture, "score panel");
  EXPECT_TRUE(nodes.contains("timeup-hd.png"));
  EXPECT_TRUE(nodes.contains("score_line-hd.png"));
  // This copy is not const, so a missing node would read as null and fail the comparison instead
  // of stopping the program. The scale has to be exactly 1, not merely close to it.
  EXPECT_EQ(nodes["m_btn_ok"]["scale"], 1.0) << "grown in";
  EXPECT_TRUE(capture.capture(false)["pressable"]["ok"].get<bool>());
}

// Needs no session, since the check works on the text of the key alone. The two lists together pin
// the accepted form from both sides.
TEST(SceneNodeKeys, AcceptExactlyTheNamesTheStateGives) {
  // The four forms in use: a plain name, an array element, a named part of a piece, and an image
  // name with a number behind it for a repeat. 47 is the highest index accepted.
  for (const char* key :
       {"lbl_score", "m_btn_ok", "spr_app_back", "m_pause_menu", "spr_ready", "m_spr_scores[0]",
        "m_lbl_plustime[47]", "m_ary_pieces[12]", "m_ary_pieces[47].m_spr_blink",
        "m_ary_pieces[3].m_spr_animate", "startgame-hd.png", "timeup-hd.png#2"}) {
    EXPECT_TRUE(isNodeKey(key)) << key;
  }
  // Near misses of the names above. An index runs from 0 to 47 without sign or leading zero, so
  // 48, -1 and 01 fail. Repeats start at #2, so #1 and #02 fail, and nothing may follow a complete
  // key, not even a space.
  for (const char* key :
       {"", "lbl_scroe", "m_spr_scores", "m_spr_scores[]", "m_spr_scores[48]", "m_spr_scores[01]",
        "m_spr_scores[-1]", "m_spr_scores[3].m_spr_blink", "m_ary_pieces[12].m_spr_blnk",
        "m_ary_pieces[12]x", "m_ary_pieces[1", "timeup-hd.png#1", "timeup-hd.png#",
        "timeup-hd.png#02", "lbl_score#2x", "spr_app_back ", "startgame.png"}) {
    EXPECT_FALSE(isNodeKey(key)) << key;
  }
}

TEST_F(SceneStateTest, ARelaunchKeepsTheWallClockGoingAndReadsTheStoreBack) {
  GameSession session(SessionSettings{});
  // The half second shows the rounding: 10.5 s after 1700000000 the wall clock reads 1700000010.
  // The 2 s after the relaunch make 12.5 s, which reads as 1700000012, or before + 2.
  session.director().advance(10.5);
  const std::time_t before = engine::wallClockSeconds();
  EXPECT_EQ(before, 1700000010);
  // Written before the relaunch and read back after it, so the value has to outlive the first
  // launch.
  engine::KeyValueStore::shared().setInteger("KEPT", 7);
  ASSERT_TRUE(session.relaunch());
  EXPECT_EQ(engine::wallClockSeconds(), before) << "the clock never goes back";
  // The director's own time starts again at 0 while the wall clock goes on; code that measures
  // across a relaunch cannot use the one for the other.
  EXPECT_EQ(session.director().getTotalTime(), 0);
  EXPECT_NE(session.title(), nullptr);
  EXPECT_EQ(engine::KeyValueStore::shared().getInteger("KEPT"), 7);
  EXPECT_FALSE(session.audio().currentMusic().empty());
  EXPECT_TRUE(session.audio().isMusicPlaying());
  session.director().advance(2);
  EXPECT_EQ(engine::wallClockSeconds(), before + 2);
}

// A misspelt new field or step is refused before anything runs, with exit status 2 and the
// place and name at fault.
TEST(ScenarioMisspelt, EveryNewFieldAndStepIsRefusedWithExitTwo) {
  // script is a complete scenario as JSON, and says is a piece of the message expected on stderr,
  // not the whole of it.
  struct Case {
    const char* script;
    const char* says;
  };
  // Relaunch, background and foreground take the literal true only: false, "yes" and 1 are all
  // refused. Names are matched by case, so "Escape" fails where "escape" is known. Scenarios with
  // an empty step list show that the top-level keys are checked even when there is nothing to run.
  const Case cases[] = {
      {R"({"steps": [{"hots": {"bestScore": 1}}]})", "a step names one action of:"},
      {R"({"steps": [{"host": {"bestscore": 1}}]})", "unknown key \"bestscore\" in \"host\""},
      {R"({"steps": [{"host": {"bestScore": "high"}}]})", "bestScore must be a whole number"},
      {R"({"steps": [{"host": {}}]})", "\"host\" is an object like"},
      {R"({"steps": [{"relaunch": false}]})", "\"relaunch\" takes true, not false"},
      {R"({"steps": [{"relaunch": true, "hard": true}]})",
       "unknown key \"hard\" in a relaunch step"},
      {R"({"steps": [{"backgroud": true}]})", "a step names one action of:"},
      {R"({"steps": [{"background": "yes"}]})", "\"background\" takes true, not \"yes\""},
      {R"({"steps": [{"foreground": 1}]})", "\"foreground\" takes true, not 1"},
      {R"({"hostAnswer": {"bestScore": 1}, "steps": []})",
       "unknown key \"hostAnswer\" in the scenario"},
      {R"({"hostAnswers": {"best": 1}, "steps": []})", "unknown key \"best\" in \"hostAnswers\""},
      {R"({"hostAnswers": 5, "steps": []})", "\"hostAnswers\" is an object like"},
      {R"({"steps": [{"expect": {"nodes": {"lbl_scroe": {}}}}]})",
       "no node is called \"lbl_scroe\""},
      {R"({"steps": [{"expect": {"nodes": {"m_ary_pieces[48]": {}}}}]})",
       "no node is called \"m_ary_pieces[48]\""},
      {R"({"steps": [{"expect": {"nodes": {"lbl_score": {"txt": "0"}}}}]})",
       "unknown key \"txt\" in nodes[lbl_score]"},
      {R"({"steps": [{"expect": {"nodes": {"lbl_score": 3}}}]})",
       "nodes[lbl_score] must be an object of node fields"},
      {R"({"steps": [{"expect": {"nodes": []}}]})", "\"nodes\" is an object keyed by node name"},
      {R"({"steps": [{"expect": {"pressable": {"okay": false}}}]})",
       "unknown key \"okay\" in \"pressable\""},
      {R"({"steps": [{"expect": {"pressable": true}}]})", "\"pressable\" is an object"},
      {R"({"steps": [{"expect": {"colors": ["red", "purple", "blue"]}}]})",
       "unknown colour \"purple\" in \"colors\""},
      {R"({"steps": [{"expect": {"skn": 2}}]})", "the state has no field \"skn\""},
      {R"({"steps": [{"expect": {"animated": true}}]})", "the state has no field \"animated\""},
      {R"({"steps": [{"expect": {"cells": {"3": {"nod": "x"}}}}]})",
       "unknown key \"nod\" in cells[3]"},
      {R"({"steps": [{"key": "Escape"}]})", "no key is called \"Escape\" (keys: escape)"},
      {R"({"steps": [{"key": "f11"}]})", "no key is called \"f11\""},
      {R"({"steps": [{"key": 27}]})", "the key name"},
      {R"({"steps": [{"key": "escape", "finger": 2}]})", "unknown key \"finger\""},
  };
  const auto folder = std::filesystem::path(::testing::TempDir()) / "quarterturn-misspelt";
  std::filesystem::create_directories(folder);
  const std::string file = (folder / "s.json").string();
  for (const Case& c : cases) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the command reads the file. A named stream could still hold the text in its buffer.
    // Truncating removes the script of the case before.
    std::ofstream(file, std::ios::trunc) << c.script;
    ScenarioOptions options;
    options.file = file;
    options.assets = toolstest::assetFolder();
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // Both captures must be ended before the next round begins, as gtest allows one capture per
    // stream at a time. That is why stdout is fetched too, although its text is not used.
    const int status = runScenarioCommand(options);
    ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, 2) << c.script << "\n" << err;
    // Searching for a fragment leaves the command free to put the file, the step or other words
    // around it.
    EXPECT_NE(err.find(c.says), std::string::npos) << c.script << "\n" << err;
  }
}

}  // namespace
