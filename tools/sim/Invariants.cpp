/*
 * Checks a play scene and the session around it after each frame, and describes the first broken
 * rule as text, empty when nothing is broken. The board checks read the scene's arrays without
 * keeping anything between frames: cells and sprites first, then group slots, then the clock.
 * SessionChecker adds the memory: it notices when the running scene changes, notes the stored
 * records and the report count as a game begins, and compares them with what it finds during the
 * game and on leaving it. Its state is right only if it sees each frame, in order.
 */
#include "Invariants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <sstream>

#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Label.h"
#include "engine/Scheduler.h"
#include "engine/Storage.h"

namespace tools {

namespace {

constexpr int kCells = kBoardCells;
constexpr int kSlots = kGroupSlots;

std::string cellsText(const std::vector<int>& cells) {
  std::ostringstream out;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    out << (i == 0 ? "" : ", ") << cells[i];
  }
  return out.str();
}

// Reads the digits at the very end of a label: "BEST 000120" gives 120, and text that does not end
// in a digit gives -1. A minus sign is not read as part of the number.
int trailingNumber(const std::string& text) {
  std::size_t start = text.size();
  while (start > 0 && text[start - 1] >= '0' && text[start - 1] <= '9') {
    --start;
  }
  return start == text.size() ? -1 : std::atoi(text.c_str() + start);
}

// The end sequence alone is not enough: the OK button must also have grown to its full width.
bool panelComplete(const GameScene& scene) {
  return scene.m_gameover_animation && scene.m_btn_ok->getScaleX() >= getScaleValX();
}

// Ranges are tested before the values are used as indexes, here and in checkSlots, so the order of
// these tests matters.
std::string checkCellsAndSprites(const GameScene& scene) {
  // For each sprite, the occupied cell it stands in, or -1.
  std::array<int, kCells> standsIn;
  standsIn.fill(-1);
  for (int c = 0; c < kCells; ++c) {
    const PIECE_INFO& cell = scene.m_ary_piece_info[c];
    // Empty cells are held to this too, since checkSlots looks up the piece of a cell before
    // asking whether the cell is occupied.
    if (cell.piece_idx < 0 || cell.piece_idx >= kCells) {
      return "cell " + std::to_string(c) + " names sprite " + std::to_string(cell.piece_idx);
    }
    // An empty cell may go on naming a sprite that has since moved elsewhere, so its name does not
    // count as standing there.
    if (!cell.piece_state) {
      continue;
    }
    if (standsIn[cell.piece_idx] >= 0) {
      return "sprite " + std::to_string(cell.piece_idx) + " stands in occupied cells " +
             std::to_string(standsIn[cell.piece_idx]) + " and " + std::to_string(c);
    }
    standsIn[cell.piece_idx] = c;
    const bool ourColour = cell.color == scene.m_ary_colors[0] ||
                           cell.color == scene.m_ary_colors[1] ||
                           cell.color == scene.m_ary_colors[2];
    if (!ourColour || cell.direction < PIECE_DIRECTION_UP ||
        cell.direction > PIECE_DIRECTION_LEFT) {
      return "occupied cell " + std::to_string(c) + " has colour " + std::to_string(cell.color) +
             " and direction " + std::to_string(cell.direction);
    }
  }

  const int count = scene.m_new_buffer_cnt;
  // The count bounds the loop below, so it must fit the list before any entry is read.
  if (count < 0 || count > kCells) {
    return "the free list counts " + std::to_string(count) + " sprites";
  }
  std::array<bool, kCells> free{};
  for (int i = 0; i < count; ++i) {
    const int sprite = scene.m_new_piece_buffer[i];
    if (sprite < 0 || sprite >= kCells) {
      return "free list entry " + std::to_string(i) + " is sprite " + std::to_string(sprite);
    }
    if (free[sprite]) {
      return "sprite " + std::to_string(sprite) + " is in the free list twice";
    }
    free[sprite] = true;
    if (standsIn[sprite] >= 0) {
      return "sprite " + std::to_string(sprite) + " is in the free list and stands in cell " +
             std::to_string(standsIn[sprite]);
    }
    if (scene.m_ary_pieces[sprite]->isVisible()) {
      return "sprite " + std::to_string(sprite) + " is in the free list but visible";
    }
  }

  // A sprite standing nowhere and not free waits in an emptied cell for the next refill, which
  // only a pause holds back, or for the first fill.
  std::vector<int> lost;
  // Lost sprites are named by no cell at all and are wrong at any time; waiting ones are still
  // named by an empty cell and are wrong only in some states.
  std::vector<int> waiting;
  for (int sprite = 0; sprite < kCells; ++sprite) {
    if (standsIn[sprite] >= 0 || free[sprite]) {
      continue;
    }
    bool named = false;
    for (const PIECE_INFO& cell : scene.m_ary_piece_info) {
      named = named || (!cell.piece_state && cell.piece_idx == sprite);
    }
    (named ? waiting : lost).push_back(sprite);
  }
  if (!lost.empty()) {
    return "sprites " + cellsText(lost) + " stand in no cell and are not in the free list";
  }
  // Before the first fill every cell is empty and names its own sprite.
  bool anyOccupied = false;
  for (const PIECE_INFO& cell : scene.m_ary_piece_info) {
    anyOccupied = anyOccupied || cell.piece_state;
  }
  // Waiting is accepted during a pause, or when no cell is occupied and the free list is empty, as
  // before the first fill. One occupied cell or one free sprite outside a pause makes it a fault.
  if (!waiting.empty() && !scene.m_pause_state && (anyOccupied || count != 0)) {
    return "sprites " + cellsText(waiting) +
           " stand in no cell and are not in the free list, with no pause holding back the "
           "refill";
  }
  return {};
}

// At rest nothing can still end a check: the game is in play (its update is scheduled from the
// first fill to the end of the game) and not paused (a pause holds refills back); no piece
// turns (a turn ends in a check), falls, waits in a group or vanishes with it; no group is live
// in its slot; the scene itself runs no timed step (during play it runs only the board's: a
// refill's check, a group's delayed scoring, the first fill's releases).
bool boardAtRest(const GameScene& scene) {
  engine::Director* director = engine::Director::getInstance();
  if (scene.m_pause_state || scene.m_gameover_animation ||
      !director->getScheduler().hasUpdate(&scene)) {
    return false;
  }
  for (const Piece* piece : scene.m_ary_pieces) {
    if (piece->rotation_state || piece->m_move_state || piece->m_action_state ||
        piece->m_score_animation_state) {
      return false;
    }
  }
  // A slot is live only with both its state set and cells counted; a set state with no cells does
  // not keep the board from being at rest.
  for (int s = 0; s < kSlots; ++s) {
    if (scene.m_group_state[s] && scene.m_matched_cnt[s] > 0) {
      return false;
    }
  }
  return director->getActionManager().count(&scene) == 0;
}

// Runs after checkCellsAndSprites has passed, because it uses each cell's sprite number as an
// index without testing it again.
std::string checkSlots(const GameScene& scene) {
  if (scene.m_group_cnt < 0) {
    return "the check counter is " + std::to_string(scene.m_group_cnt) +
           (scene.m_gameover_animation ? " during the end-of-game sequence" : "");
  }
  // A group waiting or vanishing belongs to a check still in progress.
  for (int s = 0; s < kSlots && scene.m_group_cnt == 0 && !scene.m_gameover_animation; ++s) {
    if (scene.m_group_state[s] && scene.m_matched_cnt[s] > 0) {
      return "the check counter is 0 while slot " + std::to_string(s) +
             " holds a group in progress";
    }
  }
  // A counter above 0 proves nothing while something moves, since that may still end a check. Only
  // with the board at rest is it certain that nothing will bring it back to 0.
  if (scene.m_group_cnt != 0 && boardAtRest(scene)) {
    return "the check counter is " + std::to_string(scene.m_group_cnt) +
           " with the board at rest: nothing turning, falling, blinking or vanishing, no refill "
           "held back or check scheduled";
  }
  if (scene.m_in_idx < 0 || scene.m_in_idx >= kSlots) {
    return "the next slot is " + std::to_string(scene.m_in_idx);
  }
  if (scene.m_sel_idx < 0 || scene.m_sel_idx > 41) {
    return "the chosen cell is " + std::to_string(scene.m_sel_idx);
  }
  // For each cell, the slot that lists it, or -1. It is filled in the slot loop and then used to
  // check the same relation from the side of the cells and the pieces.
  std::array<int, kCells> listedIn;
  listedIn.fill(-1);
  for (int s = 0; s < kSlots; ++s) {
    const int cells = scene.m_matched_cnt[s];
    const int entries = scene.m_start_cnt[s];
    if (cells < 0 || cells > kCells || entries < 0 || entries > kCells) {
      return "slot " + std::to_string(s) + " counts " + std::to_string(cells) + " cells and " +
             std::to_string(entries) + " entries";
    }
    // Entries and cells are separate counts of a slot: the entries are starting cells and need
    // only be on the board, while the listed cells below must meet every rule of a group.
    for (int n = 0; n < entries; ++n) {
      const int start = scene.m_start_pieces[s][n];
      if (start < 0 || start >= kCells) {
        return "slot " + std::to_string(s) + " entry " + std::to_string(n) + " starts at cell " +
               std::to_string(start);
      }
    }
    for (int i = 0; i < cells; ++i) {
      const int c = scene.m_matched_pieces[s][i];
      // Tighter than the kCells range used for the entries: a listed cell must be 0 to 41.
      if (c < 0 || c > 41) {
        return "slot " + std::to_string(s) + " lists cell " + std::to_string(c);
      }
      // Catches a cell repeated within one slot as well as one shared by two, and then names the
      // same slot twice.
      if (listedIn[c] >= 0) {
        return "cell " + std::to_string(c) + " is listed in slots " + std::to_string(listedIn[c]) +
               " and " + std::to_string(s);
      }
      listedIn[c] = s;
      if (!scene.m_matched_state[c]) {
        return "cell " + std::to_string(c) + " is listed in slot " + std::to_string(s) +
               " but not marked as in a group";
      }
      if (!scene.m_ary_piece_info[c].piece_state) {
        return "cell " + std::to_string(c) + " is listed in slot " + std::to_string(s) +
               " but empty";
      }
      const Piece* piece = scene.m_ary_pieces[scene.m_ary_piece_info[c].piece_idx];
      // Being in some group is not enough: the piece must also hold this slot's number.
      if (!(piece->m_action_state || piece->m_score_animation_state) || piece->m_match_idx != s) {
        // Only words the message; a piece both moving and turning is called falling.
        const char* doing = piece->m_move_state     ? "falling"
                            : piece->rotation_state ? "turning"
                                                    : "idle";
        return "the piece of cell " + std::to_string(c) + ", listed in slot " + std::to_string(s) +
               ", is " + doing + ", neither waiting in that group nor vanishing with it";
      }
    }
  }
  // The slot loop showed that listed cells are marked; this shows that marked cells are listed, so
  // the two agree exactly.
  for (int c = 0; c < kCells; ++c) {
    if (scene.m_matched_state[c] && listedIn[c] < 0) {
      return "cell " + std::to_string(c) + " is marked as in a group that no slot lists";
    }
  }
  for (int c = 0; c < kCells; ++c) {
    const PIECE_INFO& cell = scene.m_ary_piece_info[c];
    const Piece* piece = scene.m_ary_pieces[cell.piece_idx];
    // A piece waiting in slot 3 needs its cell listed in slot 3. A cell listed nowhere holds -1
    // and fails as well.
    if (cell.piece_state && piece->m_action_state && listedIn[c] != piece->m_match_idx) {
      return "the piece of cell " + std::to_string(c) + " waits in the group of slot " +
             std::to_string(piece->m_match_idx) + ", which does not list it";
    }
  }
  return {};
}

std::string checkClock(const GameScene& scene) {
  std::ostringstream out;
  // Must come first: converting a time that is not finite to an int, as done below, is undefined.
  if (!std::isfinite(scene.m_game_tm) || !std::isfinite(scene.m_end_tm) ||
      !std::isfinite(scene.m_refresh_tm) || scene.m_end_tm < 0 || scene.m_refresh_tm < 0) {
    out << "the clock is not a time: played " << scene.m_game_tm << ", since the end "
        << scene.m_end_tm << ", refresh " << scene.m_refresh_tm;
    return out.str();
  }
  // Whole seconds played are taken from the full time: with 60 seconds, 12.7 s of play allows at
  // most 48 left, and 75 s allows 0 rather than -15.
  const int allowed = std::max(0, kPlaySeconds - static_cast<int>(scene.m_game_tm));
  if (scene.m_rest_tm < 0 || scene.m_rest_tm > allowed ||
      (scene.m_gameover_state && scene.m_rest_tm != 0)) {
    out << scene.m_rest_tm << " seconds left after " << scene.m_game_tm << " s of play";
    return out.str();
  }
  const std::string& shown = scene.lbl_tm->getString();
  // Only the form is checked, at least two characters and all digits: "07" passes, "7" and "-1" do
  // not. The value is not compared with the seconds left.
  if (shown.size() < 2 || shown.find_first_not_of("0123456789") != std::string::npos) {
    return "the time label shows '" + shown + "'";
  }
  return {};
}

}  // namespace

// Later checks rely on the earlier ones, so each runs only if nothing was broken before it.
std::string checkBoard(const GameScene& scene) {
  std::string broken = checkCellsAndSprites(scene);
  if (broken.empty()) {
    broken = checkSlots(scene);
  }
  if (broken.empty()) {
    broken = checkClock(scene);
  }
  return broken;
}

// Takes the first child of the running scene as the layer to check. Anything that is neither a
// game nor the title is let through unchecked.
std::string SessionChecker::afterFrame(double dt) {
  engine::Scene* running = engine::Director::getInstance()->getRunningScene();
  engine::Node* layer = running != nullptr && !running->getChildren().empty()
                            ? running->getChildren().front()
                            : nullptr;
  auto* scene = dynamic_cast<GameScene*>(layer);
  // Leaving comes before entering, because enterGame overwrites the starting values leaveGame
  // compares with. The old scene may already be destroyed, so its pointer is compared but not
  // followed.
  if (scene != game_) {
    if (game_ != nullptr) {
      if (std::string broken = leaveGame(); !broken.empty()) {
        return broken;
      }
    }
    if (scene != nullptr) {
      if (std::string broken = enterGame(scene); !broken.empty()) {
        return broken;
      }
    }
  }
  if (scene != nullptr) {
    return checkGame(*scene, dt);
  }
  if (auto* title = dynamic_cast<TopScene*>(layer)) {
    return checkTitle(*title);
  }
  return {};
}

// Builds the expected labels from the store, padded to nine digits, so a last score of 1200 must
// read "LAST SCORE:000001200".
std::string SessionChecker::checkTitle(const TopScene& title) const {
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  char last[32];
  char best[32];
  std::snprintf(last, sizeof last, "LAST SCORE:%09d", store.getInteger(kLastScoreKey));
  std::snprintf(best, sizeof best, "BEST SCORE:%09d", store.getInteger(kBestScoreKey));
  if (title.lbl_last_score->getString() != last || title.lbl_top_score->getString() != best) {
    return "the title shows '" + title.lbl_last_score->getString() + "' and '" +
           title.lbl_top_score->getString() + "' but the store holds '" + last + "' and '" + best +
           "'";
  }
  return {};
}

// Notes where the session stands as the game begins. The report count runs on across games, so
// later checks subtract this starting value to get the reports of this game alone. The panel
// values need no reset, since they are read only after recorded_ is set.
std::string SessionChecker::enterGame(const GameScene* scene) {
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  game_ = scene;
  bestAtStart_ = store.getInteger(kBestScoreKey);
  lastAtStart_ = store.getInteger(kLastScoreKey);
  reportsAtStart_ = reports_();
  recorded_ = false;
  sinceClockOut_ = 0;
  framesSinceClockOut_ = 0;
  lastSeenPaused_ = false;
  return {};
}

// Judges a game whose scene is already gone, so it works from remembered state. The game is
// counted as finished or left early before its checks, so the count moves even when a check fails.
std::string SessionChecker::leaveGame() {
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  const int reports = reports_() - reportsAtStart_;
  game_ = nullptr;
  if (recorded_) {
    ++finished_;
    if (reports != 1) {
      return "a finished game reported its score " + std::to_string(reports) + " times";
    }
    return {};
  }
  ++leftEarly_;
  // This is the pause state at the last frame in which the game was still the running scene.
  if (!lastSeenPaused_) {
    return "the game was left before its end without being paused (its only way out is the "
           "pause menu's home button)";
  }
  if (reports != 0 || store.getInteger(kBestScoreKey) != bestAtStart_ ||
      store.getInteger(kLastScoreKey) != lastAtStart_) {
    return "a game left before its end reported " + std::to_string(reports) +
           " times and changed the records to " + std::to_string(store.getInteger(kLastScoreKey)) +
           " and " + std::to_string(store.getInteger(kBestScoreKey));
  }
  return {};
}

std::string SessionChecker::checkGame(const GameScene& scene, double dt) {
  // Kept before any check can return, for leaveGame to read once the scene has gone.
  lastSeenPaused_ = scene.m_pause_state;
  if (std::string broken = checkBoard(scene); !broken.empty()) {
    return broken;
  }
  if (scene.m_gameover_state && !scene.m_pause_state && !panelComplete(scene)) {
    // Some steps of the end take a frame each however long it is, so the bound holds in
    // frames at 60 per second as well as in seconds.
    sinceClockOut_ += dt;
    ++framesSinceClockOut_;
    // Both limits must be passed, 90 s and 5400 frames. One-second frames pass 90 s early but get
    // until frame 5401; at 120 frames per second the seconds decide. Paused frames add to neither.
    if (sinceClockOut_ > kClockOutBound && framesSinceClockOut_ > kClockOutBound * 60) {
      return "the score panel was not complete " + std::to_string(framesSinceClockOut_) +
             " frames and " + std::to_string(sinceClockOut_) + " s of play after the clock ran out";
    }
  }

  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  const int reports = reports_() - reportsAtStart_;
  // Runs once, in the frame where the first report is seen, and keeps the panel's values for the
  // frames that follow. With a starting best of 5000, a game of 7200 must show best 7200 and a
  // game of 3000 must show 5000.
  if (!recorded_ && reports > 0) {
    recorded_ = true;
    panelScore_ = trailingNumber(scene.m_lbl_cur_score_val->getString());
    panelBest_ = trailingNumber(scene.m_lbl_best_score_val->getString());
    if (!scene.m_gameover_animation || panelScore_ != scene.m_score ||
        panelBest_ != std::max(bestAtStart_, scene.m_score)) {
      return "the panel shows score " + std::to_string(panelScore_) + " and best " +
             std::to_string(panelBest_) + " for a game of " + std::to_string(scene.m_score) +
             " begun with best " + std::to_string(bestAtStart_);
    }
  }
  // Starts in the same frame as the report and repeats until the game is left, so a piece that
  // reappears, a second report or a later change to the store is caught too.
  if (recorded_) {
    for (int i = 0; i < kCells; ++i) {
      if (scene.m_ary_pieces[i]->isVisible()) {
        return "sprite " + std::to_string(i) + " shows over the score panel";
      }
    }
    if (reports != 1) {
      return "the game reported its score " + std::to_string(reports) + " times";
    }
    if (store.getInteger(kLastScoreKey) != panelScore_ ||
        store.getInteger(kBestScoreKey) != panelBest_) {
      return "the store holds " + std::to_string(store.getInteger(kLastScoreKey)) + " and " +
             std::to_string(store.getInteger(kBestScoreKey)) + " but the panel shows " +
             std::to_string(panelScore_) + " and " + std::to_string(panelBest_);
    }
  } else if (store.getInteger(kBestScoreKey) != bestAtStart_ ||
             store.getInteger(kLastScoreKey) != lastAtStart_) {
    // Until a report is seen, both stored values must still be the ones enterGame read.
    return "the records changed before the end of the game";
  }
  return {};
}

}  // namespace tools
