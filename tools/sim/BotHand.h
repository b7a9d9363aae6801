#pragma once

#include "Bots.h"

class GameScene;

namespace tools {

// Carries a bot's moves out on the touch screen at a human pace: a move is one touch on the
// piece, held for as many quarter turns as it asks (the game keeps turning a held piece),
// and no touch begins within 0.15 s of the previous one. The bot looks at the board only when
// the hand is free, and stops once the clock shows no time left.
class BotHand {
 public:
  static constexpr double kMinTouchInterval = 0.15;
  // How long a touch is held for 1, 2 and 3 quarter turns: the piece checks for the finger
  // after 0.2 s and then every 0.1 s; each hold ends midway between two checks.
  static constexpr double kHoldSeconds[3] = {0.05, 0.25, 0.35};
  // How soon a bot that found nothing looks again.
  static constexpr double kLookAgainSeconds = 0.15;

  BotHand(Bot& bot, int finger) : bot_(bot), finger_(finger) {}

  // Called before each frame of the play scene with the virtual time.
  void beforeFrame(const GameScene& scene, double now);
  int touchesMade() const { return touches_; }
  int looks() const { return looks_; }

 private:
  Bot& bot_;
  int finger_;
  bool holding_ = false;
  float x_ = 0;
  float y_ = 0;
  double releaseAt_ = 0;
  double nextLook_ = 0;
  int touches_ = 0;
  int looks_ = 0;
};

}  // namespace tools
