/*
 * Plays a checked script against a game session and reports the first failure. runScenario builds
 * one Runner, looks ahead to tell it whether a screenshot will show a step's last frame, and hands
 * over the steps in order. Steps that act on the game go through the session, the key-value store
 * or the host's entry points; expect and dump read the game back through the StateCapture, and
 * screenshot reads the director's canvas. A step fails by throwing StepFailed, which runScenario
 * turns into the result, while other exceptions pass on to the caller.
 */
#include "ScenarioRunner.h"

#include <cmath>
#include <fstream>
#include <iostream>

#include "BoardFixture.h"
#include "Expectation.h"
#include "GameScene.h"
#include "GameSession.h"
#include "InputFiles.h"
#include "NamedButtons.h"
#include "Piece.h"
#include "StateCapture.h"
#include "TopScene.h"
#include "engine/Canvas.h"
#include "engine/Director.h"
#include "engine/Storage.h"
#include "engine/Texture.h"

namespace tools {

namespace {
// Presses use a finger of their own, so they never end a touch the script holds.
constexpr int kPressFinger = 900;

// Carries just the reason, since runScenario puts the file name and the step in front. It does not
// derive from std::exception, so a handler for that type would not catch it.
struct StepFailed {
  std::string message;
};

class Runner {
 public:
  Runner(const ScenarioScript& script, const ScenarioRun& run)
      : session_(settingsOf(script)),
        capture_(session_),
        run_(run),
        drawOnlyShown_(script.draw && !script.drawEveryFrame) {}

  bool launched() const { return session_.launched(); }

  // `shownNext`: a screenshot follows before time moves on again.
  void perform(const ScenarioStep& step, bool shownNext) {
    switch (step.kind) {
      case ScenarioStep::Kind::Advance:
        advance(step.seconds, shownNext);
        break;
      case ScenarioStep::Kind::Frame:
        frame(step.seconds, shownNext);
        break;
      case ScenarioStep::Kind::Touch:
        touch(step);
        break;
      case ScenarioStep::Kind::Tap: {
        // The point is worked out once, so the touch begins and ends on the same spot, with no
        // frame stepped in between.
        const CellPoint at = where(step);
        session_.touches().touchBegan(step.finger, at.x, at.y);
        session_.touches().touchEnded(step.finger, at.x, at.y);
        break;
      }
      case ScenarioStep::Kind::Press: {
        // The parser has checked the name; the button itself is looked up now, and without one the
        // step fails with findButton's reason.
        const FoundButton found = findButton(step.name);
        if (found.button == nullptr) {
          throw StepFailed{"cannot press \"" + step.name + "\": " + found.problem};
        }
        tapButton(*found.button, kPressFinger);
        break;
      }
      case ScenarioStep::Kind::Key:
        // The desktop's Escape: the back key, offered to the running scene.
        engine::Director::getInstance()->pressBackKey();
        break;
      case ScenarioStep::Kind::Set:
        set(step);
        break;
      case ScenarioStep::Kind::Record:
        for (const auto& [key, value] : step.records) {
          engine::KeyValueStore::shared().setInteger(key, value);
        }
        break;
      case ScenarioStep::Kind::Dump:
        dump(step);
        break;
      case ScenarioStep::Kind::Screenshot:
        screenshot(step);
        break;
      case ScenarioStep::Kind::Host:
        answerAsHost(step);
        break;
      case ScenarioStep::Kind::Relaunch:
        if (!session_.relaunch()) {
          throw StepFailed{"the game did not launch again"};
        }
        break;
      case ScenarioStep::Kind::Background:
        session_.enterBackground();
        break;
      case ScenarioStep::Kind::Foreground:
        session_.enterForeground();
        break;
      case ScenarioStep::Kind::Expect:
        // The state is captured afresh for each expectation, so it shows what the steps before
        // this one left behind.
        if (auto mismatch = findMismatch(step.expected, capture_.capture(false))) {
          throw StepFailed{mismatch->path + ": expected " + mismatch->expected + ", actual " +
                           mismatch->actual};
        }
        break;
    }
  }

 private:
  // Static because it runs in the constructor's initializer list, before any member exists.
  static SessionSettings settingsOf(const ScenarioScript& script) {
    SessionSettings settings;
    settings.width = script.width;
    settings.height = script.height;
    settings.startSecond = script.startSecond;
    settings.drawFrames = script.draw;
    settings.records = script.records;
    settings.colourAid = script.colourAid;
    settings.answerBest = script.answerBest;
    settings.answerLast = script.answerLast;
    return settings;
  }

  // The frames of an advance as the director steps them: whole frames of the animation
  // interval, the last one shortened.
  void advance(double seconds, bool shownNext) {
    engine::Director& director = session_.director();
    // The director can split the time itself when drawing stays the same throughout; otherwise the
    // frames are stepped here, so that drawing can be switched for each one.
    if (!drawOnlyShown_) {
      director.advance(seconds);
      return;
    }
    // Nothing to step, and converting a value that is not finite to a whole number of frames would
    // be undefined.
    if (!std::isfinite(seconds) || seconds <= 0) {
      return;
    }
    const double interval = director.getAnimationInterval();
    // The 1e-6 absorbs rounding: if 30 intervals divide out as 29.9999999, the floor still gives
    // 30 and not 29 with a nearly full frame left over.
    const auto whole = static_cast<long long>(std::floor(seconds / interval + 1e-6));
    const double rest = seconds - static_cast<double>(whole) * interval;
    // At an interval of 1/60 s, 0.025 s gives one whole frame and a rest of about 0.0083 s, which
    // becomes the short last frame. A rest of rounding noise, even a negative one, is dropped.
    const bool shortLast = rest > 1e-9;
    for (long long i = 0; i < whole; ++i) {
      // The last whole frame is the shown one only when no short frame follows it.
      frame(interval, shownNext && !shortLast && i + 1 == whole);
    }
    if (shortLast) {
      frame(rest, shownNext);
    }
  }

  // Drawing a frame at 1440 x 3200 costs far more than playing it: only the frames that are
  // looked at are drawn, the one a screenshot shows and those a capture of the game waits for.
  void frame(double dt, bool shown) {
    if (drawOnlyShown_) {
      // Decided anew before each frame, because a capture can become pending in the middle of an
      // advance.
      session_.setDrawFrames(shown || session_.director().hasPendingCaptures());
    }
    session_.director().stepFrame(dt);
  }

  // The leaderboard's answers arrive through the game's two native entry points, as the host
  // delivers them.
  static void answerAsHost(const ScenarioStep& step) {
    if (step.bestScore) {
      setBestScoreFromLeaderboard(*step.bestScore);
    }
    if (step.lastScore) {
      setLastScoreFromLeaderboard(*step.lastScore);
    }
  }

  CellPoint where(const ScenarioStep& step) const {
    // A cell is turned into a point when the step runs, through the session's current game; a
    // point from the script is used as it stands.
    if (step.cell) {
      return cellPoint(session_.game(), *step.cell);
    }
    return {step.x, step.y};
  }

  void touch(const ScenarioStep& step) {
    engine::TouchDispatcher& touches = session_.touches();
    const CellPoint at = where(step);
    switch (step.phase) {
      case ScenarioStep::Phase::Began:
        touches.touchBegan(step.finger, at.x, at.y);
        break;
      case ScenarioStep::Phase::Moved:
        touches.touchMoved(step.finger, at.x, at.y);
        break;
      case ScenarioStep::Phase::Ended:
        touches.touchEnded(step.finger, at.x, at.y);
        break;
      // A cancel needs just the finger; the parser lets its position be left out, and the point
      // worked out above is not used.
      case ScenarioStep::Phase::Cancelled:
        touches.touchCancelled(step.finger);
        break;
    }
  }

  void set(const ScenarioStep& step) {
    GameScene* game = session_.game();
    if (game == nullptr) {
      throw StepFailed{"cells can be set only while the play scene runs"};
    }
    for (const CellSetting& setting : step.cells) {
      // What a setting leaves out is taken from the piece as it stands: {"cell": 3, "color":
      // "red"} keeps the direction of cell 3.
      const PIECE_INFO& now = game->m_ary_piece_info[setting.cell];
      setBoardCell(*game, setting.cell, setting.color.value_or(now.color),
                   setting.direction.value_or(now.direction), setting.occupied);
    }
  }

  // Where a file the script names ends up, for messages.
  std::string shownPath(const std::string& name) const {
    if (run_.outputDir.empty()) {
      return name;
    }
    // Both "out" and "out/" with "a.json" give "out/a.json".
    return run_.outputDir + (run_.outputDir.back() == '/' ? "" : "/") + name;
  }

  void dump(const ScenarioStep& step) {
    const std::string text = StateCapture::format(capture_.capture(true));
    if (step.name == "-") {
      (run_.dumpOut != nullptr ? *run_.dumpOut : std::cout) << text;
      return;
    }
    const std::string problem =
        writeIntoFolder(run_.outputDir, step.name, [&text](const std::string& path) {
          std::ofstream out(path, std::ios::binary | std::ios::trunc);
          out << text;
          // Closing flushes the buffer, so a write that fails late shows in the stream's state
          // before it is tested.
          out.close();
          return out ? std::string() : std::string("the write failed");
        });
    if (!problem.empty()) {
      throw StepFailed{"cannot write the dump '" + shownPath(step.name) + "': " + problem};
    }
  }

  void screenshot(const ScenarioStep& step) {
    // The canvas is read as the last drawn frame left it; nothing is drawn here, which is why
    // runScenario has to announce a screenshot to the step before it.
    const engine::Canvas* canvas = session_.director().getCanvas();
    if (canvas == nullptr) {
      throw StepFailed{"no frame has been drawn yet: advance at least one frame first"};
    }
    const std::string problem =
        writeIntoFolder(run_.outputDir, step.name, [canvas](const std::string& path) {
          std::string error;
          engine::encodePngFile(path, canvas->width(), canvas->height(), canvas->pixels(), error);
          return error;
        });
    if (!problem.empty()) {
      throw StepFailed{"cannot write the screenshot '" + shownPath(step.name) + "': " + problem};
    }
  }

  // Must stay declared before capture_, which is built from it.
  GameSession session_;
  StateCapture capture_;
  // The caller's object, not a copy, so it has to outlive the Runner.
  const ScenarioRun& run_;
  // True when drawing is on but not for every frame, as the parser leaves it when a screenshot
  // step alone turned drawing on.
  const bool drawOnlyShown_;
};

bool movesTime(ScenarioStep::Kind kind) {
  return kind == ScenarioStep::Kind::Advance || kind == ScenarioStep::Kind::Frame ||
         kind == ScenarioStep::Kind::Relaunch;
}
}  // namespace

ScenarioResult runScenario(const ScenarioScript& script, const std::string& fileName,
                           const ScenarioRun& run) {
  ScenarioResult result;
  Runner runner(script, run);
  if (!runner.launched()) {
    result.failure = fileName + ": the game did not launch";
    return result;
  }
  for (size_t i = 0; i < script.steps.size(); ++i) {
    const ScenarioStep& step = script.steps[i];
    bool shownNext = false;
    // In advance, expect, screenshot the advance is told of the screenshot; in advance, frame,
    // screenshot only the frame is, since the look-ahead stops at the next step that moves time.
    for (size_t j = i + 1; j < script.steps.size() && !movesTime(script.steps[j].kind); ++j) {
      shownNext = shownNext || script.steps[j].kind == ScenarioStep::Kind::Screenshot;
    }
    try {
      runner.perform(step, shownNext);
    } catch (const StepFailed& failed) {
      result.failure = fileName + ": " + step.describe() + ": " + failed.message;
      return result;
    }
    // Counts finished steps: a failure in the third leaves 2.
    ++result.stepsRun;
  }
  result.passed = true;
  return result;
}

}  // namespace tools
