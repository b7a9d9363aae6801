#pragma once

#include <functional>
#include <string>

class GameScene;
class TopScene;

namespace tools {

// What must hold on the board of a play scene at the end of every frame; empty when all of it
// does, otherwise the first thing broken, with the cells, sprites and slots involved:
// - every cell names a sprite 0 to 47; no sprite stands in two occupied cells;
// - the free list holds sprites 0 to 47, none twice, none standing in an occupied cell, each
//   one hidden; while the game is not paused it holds exactly the sprites that stand in no
//   occupied cell (a refill gathers them at once); while paused, or before the first fill, a
//   sprite that stands nowhere and is not in the list must wait in an empty cell for the refill;
// - the check counter is never below 0, and it is 0 whenever the board is at rest (in play, not
//   paused, nothing turning, falling, blinking or vanishing, no group live, no timed step of the
//   scene pending: nothing could still end a check); slots, counts and the cells they list are
//   in range;
//   a cell is marked as in a group exactly when one slot lists it; it is occupied and its piece
//   waits in that group (blinking) or vanishes with it; a waiting piece is listed by its slot;
// - the pieces of occupied cells have a colour of the game and a direction;
// - the clock is finite, the seconds left are 0 to 60 less the whole seconds played (0 once
//   the clock has run out), and the time label shows whole seconds.
std::string checkBoard(const GameScene& scene);

// Follows a whole session across scenes and checks, after every frame, the board and what
// happens at the end of games:
// - once the clock has run out, the score panel is complete within kClockOutBound seconds of
//   unpaused play, or as many frames at 60 per second if the frames are longer (some steps of
//   the end take a frame each);
// - the records are written exactly once per finished game (one report each to the host), at
//   the panel, and equal the panel's values (the score, and the larger of it and the best
//   stored when the game began); a game left before its end was paused (the home button is on
//   the pause menu) and writes nothing; once the panel shows, no piece does;
// - the title scene shows the stored records.
class SessionChecker {
 public:
  static constexpr double kClockOutBound = 90;

  // `reports` gives how many times the host has been sent the last score so far.
  explicit SessionChecker(std::function<int()> reports) : reports_(std::move(reports)) {}

  // After each frame, with the seconds the frame counted. Empty while everything holds.
  std::string afterFrame(double dt);

  int finishedGames() const { return finished_; }
  int gamesLeftEarly() const { return leftEarly_; }

 private:
  std::string checkTitle(const TopScene& title) const;
  std::string enterGame(const GameScene* scene);
  std::string leaveGame();
  std::string checkGame(const GameScene& scene, double dt);

  std::function<int()> reports_;
  const GameScene* game_ = nullptr;  // the play scene followed, compared by address only
  int bestAtStart_ = 0;
  int lastAtStart_ = 0;
  int reportsAtStart_ = 0;
  bool recorded_ = false;
  int panelScore_ = 0;
  int panelBest_ = 0;
  double sinceClockOut_ = 0;
  long framesSinceClockOut_ = 0;
  int finished_ = 0;
  int leftEarly_ = 0;
  bool lastSeenPaused_ = false;
};

}  // namespace tools
