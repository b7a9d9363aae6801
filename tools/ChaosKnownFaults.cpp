#include "ChaosKnownFaults.h"

namespace tools {

const std::vector<KnownFault>& knownChaosFaults() {
  static const std::vector<KnownFault> faults = {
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

BotAvoidance knownFaultAvoidance() {
  BotAvoidance avoid;
  // first-fill-drop-freezes-a-group: the first fill's delayed drops reset pieces that the
  // player has already turned into a group, which then never ends.
  avoid.boardDuringFirstFill = true;
  // home-on-the-leaving-menu, the common way in: a tap on the board where home slides by.
  avoid.homeWhileMenuLeaves = true;
  return avoid;
}

}  // namespace tools
