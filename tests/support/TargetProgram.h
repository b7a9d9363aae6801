#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A program of this build that a test starts as a child (the game, a helper) runs on the
// processor the build is for. In a cross build that is not this machine's, and the program
// starts only through the emulator that runs the tests themselves.

// `args`, a built program and its arguments, as the command line that starts it here.
std::vector<std::string> targetCommand(std::vector<std::string> args);

// The same for a shell (popen): the emulator, if any, and the program, each quoted.
std::string targetShellCommand(const std::string& program);

}  // namespace testsupport
