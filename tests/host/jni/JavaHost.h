#pragma once

#include <string>

namespace hosttest {

// Drives the Java stand-ins of the host activity from the tests, through the engine's JNI
// helper. Each returns false (or "<failed>") when the class or method cannot be reached, or the
// call threw.
bool callStatic(const char* classPath, const char* name);
bool answerWith(int bestNow, int lastNow, int bestLater, int lastLater);
// The calls the Java class recorded since the last time, one "name(argument)" per line.
std::string takeCalls(const char* classPath);

}  // namespace hosttest
