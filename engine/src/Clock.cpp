/*
 * Gives wall-clock seconds from the system or, while pinned, from a fixed start plus the
 * director's total time, and wraps the C library's seeded random generator.
 */
#include "engine/Clock.h"

#include <cmath>
#include <cstdlib>

#include "engine/Director.h"

namespace engine {

namespace {
bool pinned = false;
std::time_t pinnedStart = 0;
double pinnedAtTotalTime = 0;
}  // namespace

std::time_t wallClockSeconds() {
  if (!pinned) {
    return std::time(nullptr);
  }
  const double elapsed = Director::getInstance()->getTotalTime() - pinnedAtTotalTime;
  // The slack keeps a frame sum of 0.9999999999 s counting as 1 s.
  return pinnedStart + static_cast<std::time_t>(std::floor(elapsed + 1e-9));
}

void pinWallClock(std::time_t startSeconds) {
  pinned = true;
  pinnedStart = startSeconds;
  pinnedAtTotalTime = Director::getInstance()->getTotalTime();
}

void unpinWallClock() { pinned = false; }

bool isWallClockPinned() { return pinned; }

void seedRandom(long seed) { srand48(seed); }

long nextRandom() { return lrand48(); }

}  // namespace engine
