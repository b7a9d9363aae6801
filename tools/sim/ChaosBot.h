#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tools {

// One thing the platform hands the game, as a replay holds it.
struct Input {
  enum class Kind { Frame, Began, Moved, Ended, Cancelled, Background, Foreground };
  Kind kind = Kind::Frame;
  int finger = 0;
  float x = 0;
  float y = 0;
  double dt = 0;  // Frame only
};

std::string formatInput(const Input& input);
// False when the line is not an input (comments and blank lines are skipped by the caller).
bool parseInput(const std::string& line, Input& input);

// Applies an input to the engine as the platform would.
void applyInput(const Input& input);

// A player who does everything at once: taps, holds and slides across the board with several
// fingers, touches outside the board and on every button of the screen (pause and resume at
// any moment, home in the middle of a game, the title's panels, sharing), sends the program to
// the background and back, and runs frames of irregular length, some of them very long or not
// times at all. It still ends games: it starts one from the title and, now and then, taps OK
// on a complete panel. Its choices depend on the seed and on what it sees on the screen.
class ChaosBot {
 public:
  explicit ChaosBot(std::uint64_t seed) : random_(seed) {}

  // This frame's input, applied to the engine, and then the frame itself (last), all appended
  // to `log`. The caller steps the director with the frame's dt.
  void nextFrame(std::vector<Input>& log);

 private:
  struct Finger {
    bool down = false;
    int framesLeft = 0;    // lifted when it reaches 0
    bool sliding = false;  // moves to a neighbouring cell every frame
    int cell = 0;
    float x = 0;  // where it is
    float y = 0;
  };

  double chance() { return std::uniform_real_distribution<double>(0, 1)(random_); }
  int below(int n) { return static_cast<int>(random_() % static_cast<std::uint64_t>(n)); }
  double frameTime();
  void emit(std::vector<Input>& log, Input input);
  void press(std::vector<Input>& log, float x, float y, int frames, bool sliding, int cell);
  void touchSomething(std::vector<Input>& log);
  void moveFingers(std::vector<Input>& log);

  std::mt19937_64 random_;
  Finger fingers_[10];
  bool background_ = false;
};

}  // namespace tools
