#pragma once

#include <functional>
#include <optional>
#include <string>

namespace toolstest {

// Runs `work` in a forked child and returns the text it produced, or nothing when the child
// failed. The child leaves with _exit: for code that goes through the platform's video
// libraries, whose own allocations at exit are no business of a leak check of ours. The shared
// store is closed first (its writer thread would not survive the fork).
std::optional<std::string> inChildProcess(const std::function<std::string()>& work);

}  // namespace toolstest
