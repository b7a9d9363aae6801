#include "ScoringObserver.h"

#include <algorithm>
#include <cmath>

#include "BoardRules.h"
#include "GameScene.h"
#include "Piece.h"

namespace tools {

namespace {
// A group a turn made scores 2.9 s after it was recorded unless the player broke it while it
// blinked; it is counted in the frame it scores.
constexpr double kTurnGroupScores = 2.9 - 1e-4;

int pointsOf(const std::vector<ScoredGroup>& groups) {
  int points = 0;
  for (const ScoredGroup& group : groups) {
    points += group.points();
  }
  return points;
}

// Reads a slot's score entries as a check with chain step `step` left them: each entry's
// value is the step times its size, and its members follow its start cell in the slot's list.
// Entries past the check's own are left over from an older check into the slot; the list's
// length tells where the check's own end.
bool entriesWithStep(const GameScene& scene, int slot, int step, std::vector<ScoredGroup>& out) {
  out.clear();
  const int count = scene.m_matched_cnt[slot];
  int position = 0;
  for (int entry = 0; entry < kBoardCells && position < count; ++entry) {
    const int value = scene.m_score_val[slot][entry];
    if (value <= 0 || value % step != 0 ||
        scene.m_start_pieces[slot][entry] != scene.m_matched_pieces[slot][position]) {
      return false;
    }
    out.push_back({value / step, step, false});
    position += value / step;
  }
  return position == count;
}
}  // namespace

int ScoredGroup::points() const { return entryPoints(chainStep * size); }

int ScoredGroup::bonusSeconds() const { return entryBonusSeconds(chainStep * size); }

void ScoringObserver::readChecks(GameScene& scene, double now, int unexplainedPoints) {
  // The slots recorded into since the last frame: each such check moved the slot index on.
  std::vector<int> slots;
  for (; nextSlot_ != scene.m_in_idx; nextSlot_ = (nextSlot_ + 1) % kGroupSlots) {
    const bool first = !sawCheck_;
    sawCheck_ = true;
    if (scene.m_matched_cnt[nextSlot_] > 0) {
      slots.push_back(first ? -1 - nextSlot_ : nextSlot_);
    }
  }
  // A turn's group blinks first (its pieces wait); a refill's group scores at once.
  auto byTurn = [&scene](int slot) {
    return scene.m_ary_pieces[scene.m_ary_piece_info[scene.m_matched_pieces[slot][0]].piece_idx]
        ->m_action_state;
  };
  const auto scoredNow = std::count_if(slots.begin(), slots.end(), [&](int marked) {
    return !byTurn(marked < 0 ? -1 - marked : marked);
  });
  for (const int marked : slots) {
    const bool firstCheck = marked < 0;
    const int slot = firstCheck ? -1 - marked : marked;
    std::vector<ScoredGroup> groups;
    if (byTurn(slot)) {
      // A turn's check: the turn set the chain back to step 1. It scores later, if not broken.
      if (!entriesWithStep(scene, slot, 1, groups)) {
        ++unattributed_;
        continue;
      }
      for (ScoredGroup& group : groups) {
        group.byTurn = true;
      }
      pending_.push_back({slot, now, std::move(groups)});
      continue;
    }
    // A check after a refill scored at once, with a step of at least 2 (an earlier check
    // raised the chain counter), except the first fill's check. When more than one step reads
    // the slot, the points the frame added tell which.
    const int firstStep = scene.m_score_val[slot][0];
    std::vector<ScoredGroup> chosen;
    int readings = 0;
    for (int step = firstCheck ? 1 : 2; step <= firstStep; ++step) {
      if (!entriesWithStep(scene, slot, step, groups)) {
        continue;
      }
      ++readings;
      if (chosen.empty() || (scoredNow == 1 && pointsOf(groups) == unexplainedPoints)) {
        chosen = groups;
      }
    }
    if (readings == 0) {
      ++unattributed_;
      continue;
    }
    groups_.insert(groups_.end(), chosen.begin(), chosen.end());
  }
}

void ScoringObserver::afterFrame(GameScene& scene, double dt, double now) {
  if (&scene != scene_) {
    scene_ = &scene;
    nextSlot_ = scene.m_in_idx;
    lastGameTime_ = scene.m_game_tm;
    lastScore_ = scene.m_score;
    sawCheck_ = scene.m_score_weight > 0;
    sweptUpTo_ = scene.m_gameover_idx;
    pending_.clear();
  }
  // The clock gains whole seconds; the frame's own time is less than half of one.
  const long gained = std::lround(static_cast<double>(lastGameTime_) + dt - scene.m_game_tm);
  if (gained > 0) {
    bonusSeconds_ += static_cast<int>(gained);
  }
  lastGameTime_ = scene.m_game_tm;

  int unexplained = scene.m_score - lastScore_;
  lastScore_ = scene.m_score;
  // The sweep walks the cells in its own order and scores each occupied one it passes.
  while (sweptUpTo_ < scene.m_gameover_idx && sweptUpTo_ < kBoardCells) {
    if (scene.m_ary_piece_info[scene.getPieceIdx(sweptUpTo_)].piece_state) {
      ++swept_;
      unexplained -= 100;
    }
    ++sweptUpTo_;
  }
  for (auto it = pending_.begin(); it != pending_.end();) {
    if (!scene.m_group_state[it->slot]) {
      it = pending_.erase(it);  // broken while it blinked
    } else if (now - it->recordedAt >= kTurnGroupScores) {
      unexplained -= pointsOf(it->groups);
      groups_.insert(groups_.end(), it->groups.begin(), it->groups.end());
      it = pending_.erase(it);
    } else {
      ++it;
    }
  }
  readChecks(scene, now, unexplained);
}

}  // namespace tools
