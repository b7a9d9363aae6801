/*
 * Reads a scenario from JSON text into a ScenarioScript, refusing bad input before any step runs.
 * readScenarioFile loads the text and parseScenario limits, parses and passes it to scriptOf,
 * which reads the header and then each step through readStep. The line numbers in messages come
 * from stepLines, a separate scan of the raw text matched to the parsed steps by position. A
 * Checker carries the file name and the current step through the readers, so that a problem found
 * deep inside a value still names both in the ScenarioError it throws.
 */
#include "ScenarioScript.h"

#include <cctype>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>

#include "InputFiles.h"
#include "InputLimits.h"
#include "JsonInput.h"
#include "NamedButtons.h"
#include "PieceNames.h"
#include "SceneNodes.h"
#include "StateCapture.h"

namespace tools {

namespace {
using nlohmann::json;

// The one key the game answers: the back key, as the desktop's Escape presses it.
constexpr const char* kEscapeKey = "escape";

// Gives the same words as the keys in actionKeys, for messages. The switch has no default, so a
// compiler that warns of unhandled enum values can point out a new kind.
const char* kindName(ScenarioStep::Kind kind) {
  switch (kind) {
    case ScenarioStep::Kind::Advance:
      return "advance";
    case ScenarioStep::Kind::Frame:
      return "frame";
    case ScenarioStep::Kind::Touch:
      return "touch";
    case ScenarioStep::Kind::Tap:
      return "tap";
    case ScenarioStep::Kind::Press:
      return "press";
    case ScenarioStep::Kind::Key:
      return "key";
    case ScenarioStep::Kind::Set:
      return "set";
    case ScenarioStep::Kind::Record:
      return "record";
    case ScenarioStep::Kind::Dump:
      return "dump";
    case ScenarioStep::Kind::Screenshot:
      return "screenshot";
    case ScenarioStep::Kind::Expect:
      return "expect";
    case ScenarioStep::Kind::Host:
      return "host";
    case ScenarioStep::Kind::Relaunch:
      return "relaunch";
    case ScenarioStep::Kind::Background:
      return "background";
    case ScenarioStep::Kind::Foreground:
      return "foreground";
  }
  return "?";
}

// One kind of step as the file spells it: the key names the action and its value is the action's
// main argument.
struct ActionKey {
  const char* key;
  ScenarioStep::Kind kind;
  std::set<std::string> options;  // other keys the step may have, besides "note"
};

// A new action needs a row here, a name in kindName, a case in readStep and one in the runner's
// perform. The order shows in one message: a step with both "tap" and "touch" is reported as
// having "touch" and "tap".
const std::vector<ActionKey>& actionKeys() {
  using K = ScenarioStep::Kind;
  static const std::vector<ActionKey> keys = {
      {"advance", K::Advance, {}},
      {"frame", K::Frame, {}},
      {"touch", K::Touch, {"cell", "at", "finger"}},
      {"tap", K::Tap, {"finger"}},
      {"press", K::Press, {}},
      {"key", K::Key, {}},
      {"set", K::Set, {}},
      {"record", K::Record, {}},
      {"dump", K::Dump, {}},
      {"screenshot", K::Screenshot, {}},
      {"expect", K::Expect, {}},
      {"host", K::Host, {}},
      {"relaunch", K::Relaunch, {}},
      {"background", K::Background, {}},
      {"foreground", K::Foreground, {}},
  };
  return keys;
}

// The set is sorted, so lists in messages come out in a fixed alphabetical order.
std::string joined(const std::set<std::string>& names) {
  std::string out;
  for (const std::string& name : names) {
    out += (out.empty() ? "" : ", ") + name;
  }
  return out;
}

// Reports problems of one step, or of the script's header (step null).
class Checker {
 public:
  Checker(const std::string& fileName, const ScenarioStep* step)
      : fileName_(fileName), step_(step) {}

  // Never returns, and the readers rely on it: after a failed check they use the value without
  // testing it again, as integer does with its optional.
  [[noreturn]] void fail(const std::string& what) const {
    throw ScenarioError(fileName_ + ": " + (step_ != nullptr ? step_->describe() + ": " : "") +
                        what);
  }

  // The range is tested as long long before the cast, so a large number is refused and not cut
  // down to an int. The bounds callers pass must themselves fit an int.
  int integer(const json& value, const std::string& what, long long low, long long high) const {
    const std::optional<long long> number = wholeNumber(value);
    if (!number || *number < low || *number > high) {
      fail(what + " must be a whole number from " + std::to_string(low) + " to " +
           std::to_string(high) + ", not " + describeJson(value));
    }
    return static_cast<int>(*number);
  }

  // Takes JSON integers as well, so 1 reads as 1.0. Ranges are left to the caller.
  double number(const json& value, const std::string& what) const {
    if (!value.is_number()) {
      fail(what + " must be a number, not " + describeJson(value));
    }
    return value.get<double>();
  }

  std::string text(const json& value, const std::string& what) const {
    if (!value.is_string()) {
      fail(what + " must be a string, not " + describeJson(value));
    }
    return value.get<std::string>();
  }

  bool flag(const json& value, const std::string& what) const {
    if (!value.is_boolean()) {
      fail(what + " must be true or false, not " + describeJson(value));
    }
    return value.get<bool>();
  }

  // The board has 48 cells, so 47 is the last index and 48 is refused.
  int cell(const json& value) const { return integer(value, "a cell", 0, 47); }

  // Record names are not checked against a list; a value has to fit an int, so 2147483648 is
  // refused. An empty object is refused too, since it would set nothing.
  std::map<std::string, int> records(const json& value) const {
    if (!value.is_object() || value.empty()) {
      fail("records are an object of names and whole numbers, like {\"BEST_SCORE\": 1200}");
    }
    std::map<std::string, int> out;
    for (const auto& [key, number] : value.items()) {
      out[key] = integer(number, "record " + key, std::numeric_limits<int>::min(),
                         std::numeric_limits<int>::max());
    }
    return out;
  }

  // Finds keys that do not belong, not ones that are missing, and stops at the first. The caller
  // makes sure beforehand that the value is an object.
  void onlyKeys(const json& object, const std::set<std::string>& allowed,
                const std::string& what) const {
    for (const auto& [key, value] : object.items()) {
      if (allowed.count(key) == 0) {
        fail("unknown key \"" + key + "\" in " + what + " (allowed: " + joined(allowed) + ")");
      }
    }
  }

 private:
  // Both are borrowed: the file name and the step must outlive the Checker. The step is described
  // at the moment of failure, so the message has what was read up to then.
  const std::string& fileName_;
  const ScenarioStep* step_;
};

// Without `required`, a step that gives neither key is accepted and keeps its default position;
// giving both is refused either way.
void readPosition(const json& object, ScenarioStep& step, const Checker& check, bool required) {
  const bool hasCell = object.contains("cell");
  const bool hasAt = object.contains("at");
  if (hasCell && hasAt) {
    check.fail("give either \"cell\" or \"at\", not both");
  }
  if (hasCell) {
    step.cell = check.cell(object["cell"]);
  } else if (hasAt) {
    const json& at = object["at"];
    // Only the shape and the number types are checked; a point outside the screen is accepted.
    if (!at.is_array() || at.size() != 2) {
      check.fail("\"at\" is [x, y] in screen pixels from the bottom-left corner");
    }
    step.x = static_cast<float>(check.number(at[0], "x"));
    step.y = static_cast<float>(check.number(at[1], "y"));
  } else if (required) {
    check.fail("say where: \"cell\": index or \"at\": [x, y]");
  }
}

// Appends one entry to `out` for each cell named, so {"cells": [1, 2], "color": "red"} adds two. A
// colour or direction left out stays empty, which the runner takes as keeping the piece's present
// one.
void readCellSetting(const json& value, const Checker& check, std::vector<CellSetting>& out) {
  if (!value.is_object()) {
    check.fail("each cell setting is an object like {\"cell\": 3, \"color\": \"red\"}");
  }
  check.onlyKeys(value, {"cell", "cells", "color", "direction", "occupied"}, "a cell setting");
  CellSetting setting;
  if (value.contains("color")) {
    const std::string name = check.text(value["color"], "a colour");
    setting.color = colorFromName(name);
    if (!setting.color) {
      check.fail("unknown colour \"" + name + "\" (colours: " + colorNameList() + ")");
    }
  }
  if (value.contains("direction")) {
    const std::string name = check.text(value["direction"], "a direction");
    setting.direction = directionFromName(name);
    if (!setting.direction) {
      check.fail("unknown direction \"" + name + "\" (up, right, down or left)");
    }
  }
  if (value.contains("occupied")) {
    setting.occupied = check.flag(value["occupied"], "\"occupied\"");
  }
  const bool one = value.contains("cell");
  const bool many = value.contains("cells");
  // Equal means both keys or neither, and both cases are refused.
  if (one == many) {
    check.fail("a cell setting names \"cell\": index or \"cells\": [indices]");
  }
  if (one) {
    setting.cell = check.cell(value["cell"]);
    out.push_back(setting);
  } else {
    if (!value["cells"].is_array() || value["cells"].empty()) {
      check.fail("\"cells\" is a list of cell indices");
    }
    for (const json& index : value["cells"]) {
      // Each index gets its own copy of the shared fields. An index listed twice gives two
      // entries, which are applied in list order.
      CellSetting each = setting;
      each.cell = check.cell(index);
      out.push_back(each);
    }
  }
}

// An expectation may name only what the state has; a typo would otherwise pass as a field
// that is merely absent.
void checkExpectation(const json& expected, const Checker& check) {
  if (!expected.is_object() || expected.empty()) {
    check.fail("an expectation is an object of state fields, like {\"score\": 0}");
  }
  // At the top level only the names are checked; a value of the wrong type for most fields shows
  // up as a mismatch when the step runs.
  const auto& fields = StateCapture::fieldNames();
  for (const auto& [key, value] : expected.items()) {
    if (fields.count(key) == 0) {
      check.fail("the state has no field \"" + key + "\" (fields: " + joined(fields) + ")");
    }
  }
  if (expected.contains("cells") && !expected["cells"].is_null()) {
    const json& cells = expected["cells"];
    // Serves both forms of "cells"; `where` names the cell in messages. A null cell has nothing to
    // check.
    auto checkCell = [&](const json& cell, const std::string& where) {
      if (cell.is_null()) {
        return;
      }
      if (!cell.is_object()) {
        check.fail(where + " must be an object of cell fields");
      }
      check.onlyKeys(cell, StateCapture::cellFieldNames(), where);
      // Only a string is looked up as a colour name; a value of another type is left to the
      // comparison.
      if (cell.contains("color") && cell["color"].is_string() &&
          !colorFromName(cell["color"].get<std::string>())) {
        check.fail("unknown colour \"" + cell["color"].get<std::string>() + "\" in " + where);
      }
      if (cell.contains("direction") && cell["direction"].is_string() &&
          !directionFromName(cell["direction"].get<std::string>())) {
        check.fail("unknown direction \"" + cell["direction"].get<std::string>() + "\" in " +
                   where);
      }
    };
    if (cells.is_object()) {
      for (const auto& [key, cell] : cells.items()) {
        char* end = nullptr;
        const long index = std::strtol(key.c_str(), &end, 10);
        // For "12x" strtol stops at the x, so the rest is not empty and the key is refused. An
        // empty key leaves nothing over either, hence its own test, and a number too large for a
        // long comes back as the largest one and fails the range.
        if (key.empty() || *end != '\0' || index < 0 || index > 47) {
          check.fail("\"cells\" keys are cell indices from 0 to 47, not \"" + key + "\"");
        }
        checkCell(cell, "cells[" + key + "]");
      }
    } else if (cells.is_array()) {
      // In a list the position is the cell index, so a shorter list would leave it unclear which
      // cells were meant.
      if (cells.size() != 48) {
        check.fail("\"cells\" as a list has all 48 cells (null for a cell left unchecked)");
      }
      for (size_t i = 0; i < cells.size(); ++i) {
        checkCell(cells[i], "cells[" + std::to_string(i) + "]");
      }
    } else {
      check.fail("\"cells\" is an object keyed by cell index, or a list of 48 cells");
    }
  }
  if (expected.contains("labels") && !expected["labels"].is_null()) {
    if (!expected["labels"].is_object()) {
      check.fail("\"labels\" is an object of label names and texts");
    }
    check.onlyKeys(expected["labels"], StateCapture::labelNames(), "\"labels\"");
  }
}

// A script names the files it writes, never where they go.
void checkOutputName(const std::string& name, const Checker& check) {
  // An empty string from outputNameProblem means the name is accepted; otherwise it is the reason
  // to report.
  const std::string problem = outputNameProblem(name);
  if (!problem.empty()) {
    check.fail(problem);
  }
}

// The fields that show what the player sees: node names and their fields, button names and
// colour names are all known before the script runs.
void checkSeenFields(const json& expected, const Checker& check) {
  // Runs after checkExpectation, which has made sure that `expected` is an object with known field
  // names.
  if (expected.contains("nodes") && !expected["nodes"].is_null()) {
    const json& nodes = expected["nodes"];
    if (!nodes.is_object()) {
      check.fail("\"nodes\" is an object keyed by node name, like {\"lbl_score\": {...}}");
    }
    for (const auto& [key, node] : nodes.items()) {
      if (!isNodeKey(key)) {
        check.fail("no node is called \"" + key +
                   "\" (member names like lbl_score, m_spr_scores[3], m_ary_pieces[12]; "
                   "see docs/scenario.md)");
      }
      // A null node is allowed, and its name has been checked all the same.
      if (!node.is_null()) {
        if (!node.is_object()) {
          check.fail("nodes[" + key + "] must be an object of node fields");
        }
        check.onlyKeys(node, nodeFieldNames(), "nodes[" + key + "]");
      }
    }
  }
  if (expected.contains("pressable") && !expected["pressable"].is_null()) {
    if (!expected["pressable"].is_object()) {
      check.fail("\"pressable\" is an object of button names and flags, like {\"ok\": false}");
    }
    // Copied into a set because onlyKeys takes one, which also sorts the names in its message.
    const std::set<std::string> names(buttonNames().begin(), buttonNames().end());
    check.onlyKeys(expected["pressable"], names, "\"pressable\"");
  }
  if (expected.contains("colors") && expected["colors"].is_array()) {
    for (const json& color : expected["colors"]) {
      if (color.is_string() && !colorFromName(color.get<std::string>())) {
        check.fail("unknown colour \"" + color.get<std::string>() + "\" in \"colors\"");
      }
    }
  }
}

// {"bestScore": n, "lastScore": n}, either or both: the host step and the file's hostAnswers.
void readScoreAnswers(const json& value, const Checker& check, const std::string& what,
                      std::optional<int>& best, std::optional<int>& last) {
  // A key that is left out does not touch its output, so "no answer" stays distinct from an answer
  // of 0.
  if (!value.is_object() || value.empty()) {
    check.fail(what + " is an object like {\"bestScore\": 1200, \"lastScore\": 300}");
  }
  check.onlyKeys(value, {"bestScore", "lastScore"}, what);
  const long long low = std::numeric_limits<int>::min();
  const long long high = std::numeric_limits<int>::max();
  if (value.contains("bestScore")) {
    best = check.integer(value["bestScore"], "bestScore", low, high);
  }
  if (value.contains("lastScore")) {
    last = check.integer(value["lastScore"], "lastScore", low, high);
  }
}

// relaunch, background and foreground take true and nothing else, so that a false never reads
// as a step that does nothing.
void readLifecycleStep(const json& value, const Checker& check, const char* key) {
  // The type is tested first because get<bool> throws on a value that is not a boolean.
  if (!value.is_boolean() || !value.get<bool>()) {
    check.fail(std::string("\"") + key + "\" takes true, not " + describeJson(value));
  }
}

// Every object may carry a "note"; it is dropped before anything is read.
void dropNotes(json& root) {
  // A list of pending values takes the place of recursion. An object loses its note before
  // pointers to its members are taken, so none of them points at an erased value. This holds for
  // objects whose keys are names, too: records of {"note": 1} become empty and are refused.
  std::vector<json*> pending{&root};
  while (!pending.empty()) {
    json* value = pending.back();
    pending.pop_back();
    if (value->is_object()) {
      value->erase("note");
      for (auto& [key, member] : value->items()) {
        pending.push_back(&member);
      }
    } else if (value->is_array()) {
      for (json& element : *value) {
        pending.push_back(&element);
      }
    }
  }
}

// Reads in two stages: first the one action key that decides the kind, then that key's value.
// `number` counts from 1, and a `line` of 0 means the line is not known.
ScenarioStep readStep(const json& object, int number, int line, const std::string& fileName) {
  ScenarioStep step;
  step.number = number;
  step.line = line;
  // Until the action is known the kind means nothing, so describe must leave it out of the
  // messages below.
  step.named = false;
  if (!object.is_object()) {
    Checker(fileName, &step).fail("a step is an object like {\"advance\": 1.0}");
  }
  const ActionKey* action = nullptr;
  // Goes on after the first match, so that a second action in the same step is found and refused.
  for (const ActionKey& candidate : actionKeys()) {
    if (object.contains(candidate.key)) {
      if (action != nullptr) {
        Checker(fileName, &step)
            .fail(std::string("a step does one thing; it has both \"") + action->key + "\" and \"" +
                  candidate.key + "\"");
      }
      action = &candidate;
    }
  }
  if (action == nullptr) {
    std::set<std::string> names;
    for (const ActionKey& candidate : actionKeys()) {
      names.insert(candidate.key);
    }
    Checker(fileName, &step).fail("a step names one action of: " + joined(names));
  }
  step.kind = action->kind;
  step.named = true;
  // Points at `step`, whose kind is set by now, so failures from here on name the action as well.
  const Checker check(fileName, &step);
  std::set<std::string> allowed = action->options;
  allowed.insert(action->key);
  // scriptOf has dropped the notes by now; the entry keeps "note" in the list of allowed keys that
  // the message shows.
  allowed.insert("note");
  check.onlyKeys(object, allowed, std::string("a ") + action->key + " step");
  // The key is sure to be there, since the action was chosen by it; operator[] on a const object
  // requires that.
  const json& value = object[action->key];

  switch (step.kind) {
    case ScenarioStep::Kind::Advance:
      step.seconds = check.number(value, "the seconds to advance");
      // Written as a negation so that NaN, which compares false with everything, would be refused
      // as well.
      if (!(step.seconds > 0) || step.seconds > 3600) {
        check.fail("advance takes more than 0 and at most 3600 seconds");
      }
      break;
    case ScenarioStep::Kind::Frame:
      step.seconds = check.number(value, "a frame's dt");
      // No range is checked, so a script can hand the director a dt of zero, a negative one or a
      // very long one.
      break;
    case ScenarioStep::Kind::Touch: {
      const std::string phase = check.text(value, "the touch phase");
      using P = ScenarioStep::Phase;
      static const std::map<std::string, P> phases = {{"began", P::Began},
                                                      {"moved", P::Moved},
                                                      {"ended", P::Ended},
                                                      {"cancelled", P::Cancelled}};
      const auto found = phases.find(phase);
      if (found == phases.end()) {
        check.fail("a touch is \"began\", \"moved\", \"ended\" or \"cancelled\", not \"" + phase +
                   "\"");
      }
      step.phase = found->second;
      readPosition(object, step, check, step.phase != P::Cancelled);
      break;
    }
    case ScenarioStep::Kind::Tap:
      if (value.is_array()) {
        // Wraps the pair as {"at": [x, y]}, so that "tap": [540, 960] goes through the same checks
        // as a touch's position.
        json position = {{"at", value}};
        readPosition(position, step, check, true);
      } else {
        step.cell = check.cell(value);
      }
      break;
    case ScenarioStep::Kind::Press:
      step.name = check.text(value, "the button name");
      if (!isButtonName(step.name)) {
        std::set<std::string> names(buttonNames().begin(), buttonNames().end());
        check.fail("no button is called \"" + step.name + "\" (buttons: " + joined(names) + ")");
      }
      break;
    case ScenarioStep::Kind::Key:
      step.name = check.text(value, "the key name");
      if (step.name != kEscapeKey) {
        check.fail("no key is called \"" + step.name + "\" (keys: " + std::string(kEscapeKey) +
                   ")");
      }
      break;
    case ScenarioStep::Kind::Set:
      // One setting or a list of them; both end up in step.cells, in the order written.
      if (value.is_array()) {
        if (value.empty()) {
          check.fail("\"set\" lists at least one cell setting");
        }
        for (const json& each : value) {
          readCellSetting(each, check, step.cells);
        }
      } else {
        readCellSetting(value, check, step.cells);
      }
      break;
    case ScenarioStep::Kind::Record:
      step.records = check.records(value);
      break;
    case ScenarioStep::Kind::Dump:
      // A null dump is short for "-", the runner's output stream. That is not a file name, so the
      // name check below skips it.
      step.name = value.is_null() ? "-" : check.text(value, "the dump file");
      if (step.name != "-") {
        checkOutputName(step.name, check);
      }
      break;
    case ScenarioStep::Kind::Screenshot:
      step.name = check.text(value, "the screenshot file");
      if (step.name.empty()) {
        check.fail("the screenshot needs a file name");
      }
      checkOutputName(step.name, check);
      break;
    case ScenarioStep::Kind::Expect:
      // This order matters: the first call establishes that the value is an object, and the second
      // looks into its fields.
      checkExpectation(value, check);
      checkSeenFields(value, check);
      step.expected = value;
      break;
    case ScenarioStep::Kind::Host:
      readScoreAnswers(value, check, "\"host\"", step.bestScore, step.lastScore);
      break;
    case ScenarioStep::Kind::Relaunch:
    case ScenarioStep::Kind::Background:
    case ScenarioStep::Kind::Foreground:
      readLifecycleStep(value, check, action->key);
      break;
  }
  // Only touch and tap get here with a finger, because onlyKeys has refused the key for the other
  // actions.
  if (object.contains("finger")) {
    step.finger = check.integer(object["finger"], "the finger", 0, 1000);
  }
  return step;
}

}  // namespace

std::string ScenarioStep::describe() const {
  std::string details;
  if (line > 0) {
    details = "line " + std::to_string(line);
  }
  if (named) {
    details += (details.empty() ? "" : ", ") + std::string(kindName(kind));
  }
  return "step " + std::to_string(number) + (details.empty() ? "" : " (" + details + ")");
}

// Returns the line on which each element of the top-level "steps" list begins, in order. It
// follows only strings, comments and brackets and checks no syntax, so it is meant for text the
// JSON parser has already accepted.
std::vector<int> stepLines(const std::string& text) {
  std::vector<int> lines;
  int line = 1;
  // 0 is outside the document, 1 inside the root object and 2 directly inside the steps list; what
  // a step itself contains lies deeper.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  std::string token;
  std::string pendingKey;  // the last string read at depth 1
  std::string key;         // the key whose value is being read at depth 1
  bool inSteps = false;
  // Set by the list's opening bracket and by each comma between elements, and cleared at the
  // element's first character, so an element is counted once.
  bool elementNext = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // Counted ahead of the string and comment handling; the comment loop below moves through the
    // text by itself and keeps its own count.
    if (c == '\n') {
      ++line;
    }
    if (inString) {
      // In "a\"b" the quote after the backslash belongs to the string and must not end it, or
      // every bracket after it would be misread.
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        if (depth == 1) {
          pendingKey = token;
        }
      } else {
        token += c;
      }
      continue;
    }
    // The parser accepts comments, so they are skipped here too; a quote, comma or bracket inside
    // one would otherwise upset the state.
    if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
      const bool block = text[i + 1] == '*';
      i += 2;
      for (; i < text.size(); ++i) {
        if (text[i] == '\n') {
          if (!block) {
            // The outer loop steps past this newline without looking at it, so it has to be
            // counted here.
            ++line;
            break;
          }
          ++line;
        } else if (block && text[i] == '*' && i + 1 < text.size() && text[i + 1] == '/') {
          // Moves onto the closing slash, which the outer loop then steps past.
          ++i;
          break;
        }
      }
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) {
      continue;
    }
    // Has to run before the switch: the brace that opens a step is still seen at depth 2 here, and
    // the switch then raises the depth to 3. The test for ']' keeps an empty list from counting as
    // one element.
    if (inSteps && depth == 2 && elementNext && c != ']') {
      lines.push_back(line);
      elementNext = false;
    }
    switch (c) {
      case '"':
        inString = true;
        token.clear();
        break;
      case ':':
        // A string at depth 1 may be a key or a value; only the colon after it shows that it was a
        // key.
        if (depth == 1) {
          key = pendingKey;
        }
        break;
      case ',':
        if (inSteps && depth == 2) {
          elementNext = true;
        }
        break;
      case '[':
      case '{':
        // The bracket must open the value of the root's own "steps" key; a "steps" nested in
        // another object is at a greater depth and is ignored.
        if (c == '[' && depth == 1 && key == "steps" && lines.empty() && !inSteps) {
          inSteps = true;
          elementNext = true;
        }
        ++depth;
        break;
      case ']':
      case '}':
        --depth;
        // The list's closing bracket takes the depth from 2 to 1, and nothing after it matters.
        if (inSteps && depth < 2) {
          return lines;
        }
        break;
      default:
        break;
    }
  }
  return lines;
}

namespace {
// The script of a parsed document.
ScenarioScript scriptOf(json& root, const std::string& text, const std::string& fileName) {
  // With no step, problems in the header are reported under the file name alone.
  const Checker check(fileName, nullptr);
  if (!root.is_object()) {
    check.fail("a scenario is a JSON object with a \"steps\" list");
  }
  // Must come before the key check, which does not list "note". The raw text keeps its notes, so
  // the line numbers are not affected.
  dropNotes(root);
  check.onlyKeys(root,
                 {"screen", "startSecond", "records", "colourAid", "hostAnswers", "draw", "steps"},
                 "the scenario");
  ScenarioScript script;
  if (root.contains("screen")) {
    const json& screen = root["screen"];
    if (!screen.is_object()) {
      check.fail("\"screen\" is {\"width\": pixels, \"height\": pixels}");
    }
    check.onlyKeys(screen, {"width", "height"}, "\"screen\"");
    // Each side is optional on its own; one that is left out keeps the script's default.
    if (screen.contains("width")) {
      script.width = check.integer(screen["width"], "the screen width", 1, 8192);
    }
    if (screen.contains("height")) {
      script.height = check.integer(screen["height"], "the screen height", 1, 8192);
    }
  }
  if (root.contains("startSecond")) {
    const json& start = root["startSecond"];
    const std::optional<long long> second = wholeNumber(start);
    // The limit is the largest int, 2147483647, although the field is a time_t.
    if (!second || *second < 0 || *second > std::numeric_limits<int>::max()) {
      check.fail("\"startSecond\" is a whole number of seconds since 1970, not " +
                 describeJson(start));
    }
    script.startSecond = static_cast<std::time_t>(*second);
  }
  if (root.contains("records")) {
    script.records = check.records(root["records"]);
  }
  if (root.contains("colourAid")) {
    script.colourAid = check.flag(root["colourAid"], "\"colourAid\"");
  }
  if (root.contains("hostAnswers")) {
    readScoreAnswers(root["hostAnswers"], check, "\"hostAnswers\"", script.answerBest,
                     script.answerLast);
  }
  if (root.contains("draw")) {
    script.draw = check.flag(root["draw"], "\"draw\"");
    // A "draw" of true in the file asks for every frame, unlike the drawing that a screenshot step
    // turns on further down.
    script.drawEveryFrame = script.draw;
  }
  if (!root.contains("steps") || !root["steps"].is_array()) {
    check.fail("a scenario has a \"steps\" list");
  }
  const std::vector<int> lines = stepLines(text);
  const json& steps = root["steps"];
  for (size_t i = 0; i < steps.size(); ++i) {
    // The scan and the parsed list are matched by position; if the scan found fewer elements, the
    // line is 0 and messages leave it out.
    const int line = i < lines.size() ? lines[i] : 0;
    script.steps.push_back(readStep(steps[i], static_cast<int>(i + 1), line, fileName));
    // A screenshot needs a drawn frame even when the file says "draw": false. drawEveryFrame is
    // left alone, so the runner draws just the frames that are looked at.
    if (script.steps.back().kind == ScenarioStep::Kind::Screenshot) {
      script.draw = true;
    }
  }
  return script;
}
}  // namespace

ScenarioScript parseScenario(const std::string& text, const std::string& fileName) {
  // Tested again for callers that pass text directly, and before parsing, so an oversized text
  // costs no parse.
  if (text.size() > kScenarioMaxBytes) {
    throw ScenarioError(fileName + " is larger than the limit of " + sizeText(kScenarioMaxBytes) +
                        " for a scenario");
  }
  json root;
  try {
    // The depth limit bounds how far the document may nest. If comments were no longer allowed
    // here, stepLines could drop its handling of them.
    root = parseJsonInput(text, kScenarioMaxDepth, /*allowComments=*/true);
  } catch (const JsonInputError& error) {
    // Gives "file.json:3:7: not valid JSON: ..."; without a known line the position is left out.
    const std::string where =
        error.line > 0 ? ":" + std::to_string(error.line) + ":" + std::to_string(error.column) : "";
    throw ScenarioError(fileName + where + ": not valid JSON: " + error.what());
  }
  try {
    return scriptOf(root, text, fileName);
  } catch (const json::exception& error) {
    // Every value is checked before it is read; a check that was missed still makes a script
    // that cannot be read, not a crash.
    throw ScenarioError(fileName + ": " + error.what());
  }
}

ScenarioScript readScenarioFile(const std::string& path) {
  std::string text;
  try {
    // The limit is passed along so that the reader can apply it to the file itself.
    text = readInputFile(path, "the scenario", kScenarioMaxBytes);
  } catch (const InputFileError& error) {
    // Changed to the one error type that callers of this function catch for a script that cannot
    // be read, with the message as it is.
    throw ScenarioError(error.what());
  }
  return parseScenario(text, path);
}

}  // namespace tools
