#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gamesupport/GameTest.h"

namespace testsupport {

// Flat stand-in images, registered only for the files that are missing from the asset folder,
// so that taps can go through the real touch routing (which needs a button with a size) and
// textures can be told apart before the generated art is present. With the art present it does
// nothing. The texture cache is emptied again when stand-ins were registered, so no later test
// sees them.
struct StandInImage {
  std::string name;
  int width;
  int height;
};

class StandInImages {
 public:
  void provide(const std::vector<StandInImage>& images);
  void withdraw();
  // Names of the images that had to be stood in for.
  const std::vector<std::string>& stoodIn() const { return stoodIn_; }

  // Every button image of the play scene and the title's start button.
  static std::vector<StandInImage> buttons();

 private:
  std::vector<std::string> stoodIn_;
};

// A game test for whole stretches of play: the board can be made quiet (nothing connects) or
// empty, the clock played out, a game finished with a chosen score. Buttons can be pressed
// through the touch routing even without the generated art.
class PlayTest : public GameTest {
 protected:
  using GameTest::GameTest;

  void SetUp() override;
  void TearDown() override;

  // The play scene runs, its first fill has landed and every check and cascade has ended.
  GameScene* startIdleGame();
  // Every cell occupied, no neighbour of the same colour: no turn and no refill check can
  // close a group.
  void makeQuietBoard();
  // Every cell empty; the sprites are hidden.
  void emptyBoard();
  int occupiedCells() const;

  // Frame by frame until `done` holds (true) or `maxSeconds` pass (false).
  bool advanceUntil(const std::function<bool()>& done, double maxSeconds);
  // From an idle game: plays until the clock has run out.
  void playOutClock();
  // From an idle game: empties the board, gives the player `score` points and plays until the
  // score panel has started (records written), the sweep adding nothing.
  void finishGameWithScore(int score);
  // From the next frame on every frame is drawn (long stretches of play run faster undrawn).
  void startDrawing();
  // Seconds of the last advanceUntil.
  double waited() const { return waited_; }
  // Stands in for more images (see StandInImages); the buttons' are always provided.
  void standIn(const std::vector<StandInImage>& images) { standIns_.provide(images); }

 private:
  StandInImages standIns_;
  double waited_ = 0;
};

}  // namespace testsupport
