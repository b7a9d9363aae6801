#pragma once

#include <functional>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tools {

// A subcommand from a layer above the tools (the leaderboard server): `setUp` adds its options
// to the subcommand and gives what runs it when it is chosen.
struct ExtraCommand {
  std::string name;
  std::string description;
  std::function<std::function<int()>(CLI::App& command)> setUp;
};

// The quarterturn command: with no subcommand, or `play`, the game in a window.
int runCli(int argc, char** argv, const std::vector<ExtraCommand>& extra = {});

}  // namespace tools
