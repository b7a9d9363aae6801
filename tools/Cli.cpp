#include "Cli.h"

#include <CLI/CLI.hpp>

#include "PlayCommand.h"

namespace tools {

namespace {
void addPlayOptions(CLI::App& command, PlayOptions& options) {
  command.add_option("--assets", options.assets, "folder of the game's images and sounds");
  command.add_option("--width", options.width, "window width in pixels")
      ->check(CLI::Range(1, 8192));
  command.add_option("--height", options.height, "window height in pixels")
      ->check(CLI::Range(1, 8192));
}
}  // namespace

int runCli(int argc, char** argv) {
  CLI::App cli{"quarterturn: turn the pieces, close the groups."};
  cli.require_subcommand(0, 1);
  PlayOptions playOptions;
  addPlayOptions(cli, playOptions);
  CLI::App* playCommand = cli.add_subcommand("play", "play in a window (the default)");
  addPlayOptions(*playCommand, playOptions);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return cli.exit(error);
  }
  return runPlay(playOptions);
}

}  // namespace tools
