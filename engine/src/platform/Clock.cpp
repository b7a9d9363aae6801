/*
 * Wall time and random numbers come from the current context, so pinning the clock or seeding in
 * one context leaves the others alone. Unpinned, the system time is used.
 */
#include "engine/Clock.h"

#include <cmath>
#include <cstdlib>

#include "engine/Context.h"

namespace engine {

std::time_t wallClockSeconds() {
  const FrameClock& clock = Context::current().clock();
  if (!clock.wallPinned) {
    return std::time(nullptr);
  }
  // The small addition keeps a value rounded to just under a whole second from losing that second:
  // 2.9999999999 counts as 3, while 2.99 still counts as 2.
  return clock.pinnedStart + static_cast<std::time_t>(std::floor(clock.pinnedSeconds + 1e-9));
}

void pinWallClock(std::time_t startSeconds) {
  FrameClock& clock = Context::current().clock();
  clock.wallPinned = true;
  clock.pinnedStart = startSeconds;
  clock.pinnedSeconds = 0;
}

void unpinWallClock() { Context::current().clock().wallPinned = false; }

bool isWallClockPinned() { return Context::current().clock().wallPinned; }

void seedRandom(long seed) {
  // What srand48 does to the C library's own state: the seed's low 32 bits above 0x330E.
  unsigned short* state = Context::current().randomState();
  const auto bits = static_cast<unsigned long>(seed) & 0xFFFFFFFFul;
  // The lowest word comes first: seed 0x12345678 gives 0x330E, 0x5678, 0x1234.
  state[0] = 0x330E;
  state[1] = static_cast<unsigned short>(bits & 0xFFFF);
  state[2] = static_cast<unsigned short>(bits >> 16);
}

long nextRandom() { return nrand48(Context::current().randomState()); }

}  // namespace engine
