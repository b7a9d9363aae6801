#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "GameApp.h"  // the fixture holds the application by unique_ptr
#include "gamesupport/GameTest.h"

namespace faults {

// The real game offscreen, with helpers to play whole games while something outside is broken.
class FaultGameTest : public testsupport::GameTest {
 protected:
  explicit FaultGameTest(int width = 640, int height = 1136, bool drawFrames = false)
      : GameTest(width, height, drawFrames),
        width_(width),
        height_(height),
        drawFrames_(drawFrames) {}

  // Ends the program's run as quitting does (scenes gone, store closed) and launches it anew
  // on the same writable directory: the title scene of a new session runs.
  void relaunch();

  // From the title scene (launching first if needed): one game, tapping random cells of the play
  // area while the clock runs, until the score panel is complete. Fails the test if the panel
  // is not complete within a bound of game time.
  void playOneGame(std::uint32_t seed);
  // Plays the running game on from wherever it is (banner, play, pause, clock out, panel) to
  // its complete score panel, calling `afterFrame` after every frame.
  void playToPanel(std::uint32_t seed, const std::function<void()>& afterFrame = {});
  // From the complete panel: OK, then the slide; the title scene runs.
  void leavePanel();

  // The score panel has grown all its buttons.
  bool panelComplete() const;
  // What the panel shows.
  int panelScore() const;
  int panelBest() const;
  // What the title scene shows.
  int titleLast() const;
  int titleBest() const;

  // Log lines under a tag ("store: ...").
  std::vector<std::string> linesTagged(const std::string& tag) const;

 private:
  int width_;
  int height_;
  bool drawFrames_;
};

// The number at the end of a label's text ("BEST SCORE:000001200" gives 1200); -1 without one.
int trailingNumber(const std::string& text);

// Records as the file on disk holds them, read without replaying or changing anything; empty
// when the file cannot be read.
struct DiskRecords {
  bool readable = false;
  int best = 0;
  int last = 0;
  std::string error;
};
DiskRecords readRecordsOnDisk(const std::string& file);

}  // namespace faults
