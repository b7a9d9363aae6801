#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ChaosBot.h"

namespace soak {

// One session of the real game, offscreen without drawing, from launch: a fresh store in a
// scratch folder, the wall clock pinned to a second taken from the seed, silent audio and the
// desktop host (its leaderboard answers the title, its link opener does nothing).
struct SessionSetup {
  std::uint64_t seed = 1;
  int games = 10;  // ends once this many games have ended (finished or left early)
  int width = 640;
  int height = 1136;
  std::string assets;
  // A bound on frames, so that a session that stops making games still ends (a violation).
  long maxFrames = 2'000'000;
};

struct SessionResult {
  std::string violation;  // empty when every check held
  long frames = 0;        // frames stepped
  int finishedGames = 0;
  int gamesLeftEarly = 0;
  std::vector<tools::Input> inputs;  // everything the bot did, in order
};

// A session in progress, for stepping one input at a time (replays, and looking into one).
class Session {
 public:
  explicit Session(const SessionSetup& setup);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Applies the input; after a frame, runs every check and returns what broke, if anything.
  std::string apply(const tools::Input& input);
  long frames() const { return frames_; }
  int finishedGames() const;
  int gamesLeftEarly() const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
  long frames_ = 0;
};

// Plays a session with the chaos bot, checking after every frame; stops at the first violation.
SessionResult runChaosSession(const SessionSetup& setup);

// Plays the inputs again in a session set up the same way (the same seed, screen and assets),
// with the same checks; stops at the first violation or at the end of the inputs.
SessionResult replaySession(const SessionSetup& setup, const std::vector<tools::Input>& inputs);

// A replay file: the set-up as header lines, the violation as a comment, then one input a line.
bool writeReplay(const std::string& path, const SessionSetup& setup, const SessionResult& result);
// The set-up of a soak session: its seed and the screen it picks.
SessionSetup soakSetup(std::uint64_t seed);
bool readReplay(const std::string& path, SessionSetup& setup, std::vector<tools::Input>& inputs,
                std::string& error);

}  // namespace soak
