/*
 * Plays a bot's moves as touches against the caller's clock. Each call first ends a held touch
 * that is due, then, if a look is due, asks the bot and begins the next touch.
 */
#include "BotHand.h"

#include <algorithm>

#include "BoardFixture.h"
#include "GameScene.h"
#include "engine/Director.h"

namespace tools {

namespace {
// The clock label at zero: time is up and the board takes no more turns.
bool clockShowsZero(const GameScene& scene) {
  return scene.lbl_tm != nullptr && scene.lbl_tm->getString() == "00";
}
}  // namespace

void BotHand::beforeFrame(const GameScene& scene, double now) {
  engine::TouchDispatcher& touches = engine::Director::getInstance()->getTouchDispatcher();
  if (holding_) {
    if (now + 1e-9 < releaseAt_) {
      return;
    }
    touches.touchEnded(finger_, x_, y_);
    holding_ = false;
  }
  if (now + 1e-9 < nextLook_ || clockShowsZero(scene)) {
    return;
  }
  ++looks_;
  const std::optional<BotMove> move = bot_.choose(lookAt(scene));
  if (!move) {
    nextLook_ = now + kLookAgainSeconds;
    return;
  }
  const CellPoint at = cellPoint(&scene, move->cell);
  x_ = at.x;
  y_ = at.y;
  touches.touchBegan(finger_, x_, y_);
  ++touches_;
  holding_ = true;
  const double hold = kHoldSeconds[std::clamp(move->quarterTurns, 1, 3) - 1];
  releaseAt_ = now + hold;
  // Leaves a frame after the release before looking again: a 0.35 s hold gives max(0.15, 0.35 +
  // 0.017), about 0.367 s from now, plus the bot's pause.
  nextLook_ = std::max(now + kMinTouchInterval, releaseAt_ + 1.0 / 60.0) + bot_.pauseAfterMove();
}

}  // namespace tools
