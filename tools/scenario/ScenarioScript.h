#pragma once

#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "GameTypes.h"

namespace tools {

// A scenario script, checked and ready to run. The format is in docs/scenario.md.
struct CellSetting {
  int cell = 0;
  std::optional<PIECE_COLOR> color;  // missing: the cell keeps its own
  std::optional<PIECE_DIRECTION> direction;
  bool occupied = true;
};

struct ScenarioStep {
  enum class Kind {
    Advance,
    Frame,
    Touch,
    Tap,
    Press,
    Key,
    Set,
    Record,
    Dump,
    Screenshot,
    Expect,
    Host,
    Relaunch,
    Background,
    Foreground
  };
  enum class Phase { Began, Moved, Ended, Cancelled };

  Kind kind = Kind::Advance;
  bool named = true;           // false while the step's action is not yet known
  int number = 0;              // from 1, in script order
  int line = 0;                // where the step starts in the file, 0 when unknown
  double seconds = 0;          // advance, frame
  Phase phase = Phase::Began;  // touch
  int finger = 1;              // touch, tap
  std::optional<int> cell;     // touch, tap: a board cell, else `x`, `y` in pixels
  float x = 0;
  float y = 0;
  std::string name;                    // press: the button; key: the key; dump, screenshot: the file
  std::vector<CellSetting> cells;      // set
  std::map<std::string, int> records;  // record
  nlohmann::json expected;             // expect
  std::optional<int> bestScore;        // host: the leaderboard's answers, best first
  std::optional<int> lastScore;

  std::string describe() const;  // "step 4 (line 12, tap)"
};

struct ScenarioScript {
  int width = 640;
  int height = 1136;
  std::time_t startSecond = 1700000000;
  std::map<std::string, int> records;
  // The colour aid's stored choice before launch, when given.
  std::optional<bool> colourAid;
  // The host answers each score request inside the request with these, when given.
  std::optional<int> answerBest;
  std::optional<int> answerLast;
  bool draw = false;  // also set when a step takes a screenshot
  // "draw": true: every frame is drawn. Without it a script with screenshots draws only the
  // frames a screenshot shows or a screen capture of the game waits for.
  bool drawEveryFrame = false;
  std::vector<ScenarioStep> steps;
};

// A script that cannot be read: the message names the file, and the line and column or the
// step at fault.
class ScenarioError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A script from its text; `fileName` only names it in messages. A script larger or deeper than
// the limits (InputLimits.h) is refused. Throws nothing but ScenarioError.
ScenarioScript parseScenario(const std::string& text, const std::string& fileName);
// The same from a file, which must be a regular file within the size limit.
ScenarioScript readScenarioFile(const std::string& path);

// Where each element of the top-level "steps" array starts (1-based lines), in order.
std::vector<int> stepLines(const std::string& text);

}  // namespace tools
