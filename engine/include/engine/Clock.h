#pragma once

#include <ctime>

namespace engine {

// The wall clock in whole seconds, as time() gives it. Tools and tests pin it: it then starts
// at the pinned second and advances with the current context's game time, so that a game is a
// pure function of its input.
std::time_t wallClockSeconds();
void pinWallClock(std::time_t startSeconds);
void unpinWallClock();
bool isWallClockPinned();

// The C library generator of the phone (48-bit linear congruential, the lrand48 sequence), on
// every platform, so a seed gives the same board everywhere. The state is the current context's:
// games in two contexts draw from generators of their own.
void seedRandom(long seed);
long nextRandom();

}  // namespace engine
