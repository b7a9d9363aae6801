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
  // The leaderboard server's address; empty: $QUARTERTURN_LEADERBOARD, else none (local only).
  std::string leaderboard;
  // Play today's daily board first (needs a server).
  bool daily = false;
};

// The game in a desktop window; returns the exit status.
int runPlay(const PlayOptions& options);

// The server address the options or the environment give, empty for none; false with
// `problem` set when it is not an address a client may use.
bool chooseLeaderboard(const std::string& option, const char* environment, std::string& address,
                       std::string& problem);

}  // namespace tools
