#include "soak/support/KnownFaults.h"

namespace soak {

const std::vector<SessionSetup::KnownFault>& knownFaults() {
  static const std::vector<SessionSetup::KnownFault> faults = {
      // home-on-the-leaving-menu: the pause menu's buttons take taps while it slides out over
      // the board after resuming (a finger on home as resume is pressed, too); the game ends.
      {"left before its end without being paused", false},
      // uncounted-check-after-resume: every resume refills, and that refill's check was never
      // counted; once the count is below the groups in progress the board's bookkeeping goes
      // wrong for the rest of the game.
      {"the check counter is 0 while", true},
      // end-of-game-sweep-reports-old-group: the sweep's match animation makes a piece report
      // the end of a group it spoke for long ago; the count goes below 0, or a refill starts.
      {"during the end-of-game sequence", false},
  };
  return faults;
}

SessionSetup soakSetup(std::uint64_t seed) {
  // Phone shapes and a 4:3 tablet (the board shifted up). Not the screens of the bad-input
  // tests: on one 100 pixels wide, an open promotion panel has its buttons off the screen, so
  // the title cannot be left again.
  static const int kScreens[][2] = {{640, 1136}, {768, 1024}, {1080, 1920}, {720, 1152}};
  SessionSetup setup;
  setup.seed = seed;
  setup.width = kScreens[seed % 4][0];
  setup.height = kScreens[seed % 4][1];
  setup.known = knownFaults();
  // first-fill-drop-freezes-a-group: the first fill's delayed drops reset pieces that the
  // player has already turned into a group, which then never ends.
  setup.avoid.boardDuringFirstFill = true;
  // home-on-the-leaving-menu, the common way in: a tap on the board where home slides by.
  setup.avoid.homeWhileMenuLeaves = true;
  return setup;
}

}  // namespace soak
