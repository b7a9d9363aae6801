#pragma once

#include <vector>

class GameScene;

namespace tools {

// One group the game scored.
struct ScoredGroup {
  int size = 0;       // pieces
  int chainStep = 1;  // the multiplier it scored with: 1 for a group a turn made, 2 and more
                      // for the groups of the checks after refills
  bool byTurn = false;
  int points() const;        // as the game adds them
  int bonusSeconds() const;  // as the game adds them while the clock runs
};

// What a game scored, group by group, read from the board's group slots between frames: a
// measuring instrument for the simulator, which reads the game's records (no bot does).
class ScoringObserver {
 public:
  // After each frame of the play scene, with that frame's dt and the virtual time after it.
  void afterFrame(GameScene& scene, double dt, double now);

  const std::vector<ScoredGroup>& groups() const { return groups_; }
  // Bonus seconds the clock actually gained.
  int bonusSeconds() const { return bonusSeconds_; }
  // Pieces the end-of-game sweep took (100 points each).
  int sweptPieces() const { return swept_; }
  // Checks whose groups could not be read (should stay 0).
  int unattributed() const { return unattributed_; }

 private:
  struct Pending {
    int slot;
    double recordedAt;
    std::vector<ScoredGroup> groups;
  };
  void readChecks(GameScene& scene, double now, int unexplainedPoints);

  const GameScene* scene_ = nullptr;
  int nextSlot_ = 0;
  float lastGameTime_ = 0;
  int lastScore_ = 0;
  bool sawCheck_ = false;
  std::vector<Pending> pending_;
  std::vector<ScoredGroup> groups_;
  int bonusSeconds_ = 0;
  int sweptUpTo_ = 0;
  int swept_ = 0;
  int unattributed_ = 0;
};

}  // namespace tools
