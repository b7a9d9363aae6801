#pragma once

#include <optional>
#include <string>

namespace tools {

struct PlayOptions {
  std::string assets;
  int width = 0;
  int height = 0;
  // The promoted link; empty: $QUARTERTURN_LINK, else the desktop host's default.
  std::string link;
  // When set, the session is recorded there as a replay (the wall clock is pinned for it).
  std::string record;
  // The colour aid from the command line; unset: $QUARTERTURN_COLOUR_AID, else the stored choice.
  std::optional<bool> colourAid;
  // Once a second, how many frames ran, were drawn and were presented (on standard error).
  bool stats = false;
};

// The game in a desktop window; returns the exit status.
int runPlay(const PlayOptions& options);

}  // namespace tools
