/*
 * Records how a run went and compares two such records. The tracker samples the running layer
 * whenever observe() is called and opens a new entry when a different play scene shows; finish()
 * joins those entries with the frame count, scene name and stored records. Cells are written as
 * short texts that can be read back. The two difference functions word the first mismatch they
 * meet.
 */
#include "Outcome.h"

#include <nlohmann/json.hpp>
#include <sstream>

#include "BoardRules.h"
#include "GameScene.h"
#include "GameSession.h"
#include "PieceNames.h"
#include "TopScene.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Storage.h"

namespace tools {

namespace {
// Treats the scene's first child as its layer. The result may be null, which the callers'
// dynamic_casts pass on as null.
engine::Node* runningLayer() {
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  return scene == nullptr || scene->getChildren().empty() ? nullptr : scene->getChildren().front();
}
}  // namespace

std::string cellText(const OutcomeCell& cell) {
  if (!cell.occupied) {
    return "-";
  }
  return colorName(static_cast<PIECE_COLOR>(cell.color)) + " " +
         directionName(static_cast<PIECE_DIRECTION>(cell.direction));
}

// Leaves `cell` untouched when the text is refused. "red up" splits at the first space; anything
// after a second space stays in the direction name, which then matches nothing.
bool cellFromText(const std::string& text, OutcomeCell& cell) {
  if (text == "-") {
    cell = OutcomeCell{};
    return true;
  }
  const size_t space = text.find(' ');
  if (space == std::string::npos) {
    return false;
  }
  const auto color = colorFromName(text.substr(0, space));
  const auto direction = directionFromName(text.substr(space + 1));
  if (!color || !direction) {
    return false;
  }
  cell = {true, *color, *direction};
  return true;
}

std::string runningSceneName() {
  engine::Node* layer = runningLayer();
  if (dynamic_cast<GameScene*>(layer) != nullptr) {
    return "game";
  }
  return dynamic_cast<TopScene*>(layer) != nullptr ? "title" : "none";
}

std::map<std::string, int> currentRecords() {
  std::map<std::string, int> records;
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  for (const char* key : kRecordKeys) {
    records[key] = store.getInteger(key);
  }
  return records;
}

void OutcomeTracker::observe() {
  const auto* game = dynamic_cast<const GameScene*>(runningLayer());
  if (game == nullptr) {
    // Another scene runs: a play scene seen later is a new game, even at the same address.
    current_ = nullptr;
    return;
  }
  // The stored pointer is compared and never followed, so it may outlive its scene. The entry
  // opened here is overwritten on each look and ends up holding the last state seen.
  if (game != current_) {
    current_ = game;
    games_.emplace_back();
  }
  GameOutcome& outcome = games_.back();
  outcome.score = game->m_score;
  for (int i = 0; i < kBoardCells; ++i) {
    const PIECE_INFO& info = game->m_ary_piece_info[i];
    // An empty cell is stored as the default one, so a colour left behind in a vacated cell cannot
    // make two boards differ.
    outcome.board[i] =
        info.piece_state ? OutcomeCell{true, info.color, info.direction} : OutcomeCell{};
  }
}

RunOutcome OutcomeTracker::finish() {
  observe();
  RunOutcome outcome;
  outcome.frames = frames_;
  outcome.scene = runningSceneName();
  outcome.games = games_;
  outcome.records = currentRecords();
  return outcome;
}

// Goes from coarse to fine. The game counts must be compared before the loop, which indexes both
// lists with the size of the expected one.
std::string firstDifference(const RunOutcome& expected, const RunOutcome& actual) {
  std::ostringstream out;
  if (expected.frames != actual.frames) {
    out << "frames: recorded " << expected.frames << ", replayed " << actual.frames;
  } else if (expected.games.size() != actual.games.size()) {
    out << "games played: recorded " << expected.games.size() << ", replayed "
        << actual.games.size();
  } else if (expected.scene != actual.scene) {
    out << "final scene: recorded " << expected.scene << ", replayed " << actual.scene;
  } else {
    // tellp() stays 0 until something is written, so a differing cell, whose break leaves just the
    // inner loop, ends this one too.
    for (size_t g = 0; g < expected.games.size() && out.tellp() == 0; ++g) {
      const GameOutcome& e = expected.games[g];
      const GameOutcome& a = actual.games[g];
      if (e.score != a.score) {
        out << "game " << g + 1 << " score: recorded " << e.score << ", replayed " << a.score;
        break;
      }
      for (int i = 0; i < kBoardCells; ++i) {
        if (!(e.board[i] == a.board[i])) {
          out << "game " << g + 1 << " cell " << i << ": recorded " << cellText(e.board[i])
              << ", replayed " << cellText(a.board[i]);
          break;
        }
      }
    }
  }
  return out.str();
}

// Walks the expected keys alone. A key absent from `actual` counts as 0, so it agrees with an
// expected 0.
std::string recordsDifference(const RunOutcome& expected, const RunOutcome& actual) {
  for (const auto& [key, value] : expected.records) {
    const auto found = actual.records.find(key);
    const int replayed = found == actual.records.end() ? 0 : found->second;
    if (replayed != value) {
      return "record " + key + ": recorded " + std::to_string(value) + ", replayed " +
             std::to_string(replayed);
    }
  }
  return "";
}

nlohmann::json outcomeJson(const RunOutcome& outcome) {
  nlohmann::json games = nlohmann::json::array();
  for (const GameOutcome& game : outcome.games) {
    nlohmann::json board = nlohmann::json::array();
    for (const OutcomeCell& cell : game.board) {
      board.push_back(cellText(cell));
    }
    games.push_back({{"score", game.score}, {"board", board}});
  }
  return {{"frames", outcome.frames},
          {"scene", outcome.scene},
          {"games", games},
          {"records", outcome.records}};
}

}  // namespace tools
