#pragma once

namespace tools {

// The quarterturn command: with no subcommand, or `play`, the game in a window.
int runCli(int argc, char** argv);

}  // namespace tools
