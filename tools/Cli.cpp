#include "Cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>

#include "Assets.h"
#include "GameApp.h"
#include "PlatformEntry.h"
#include "engine/Audio.h"
#include "engine/Desktop.h"

namespace tools {

namespace {
struct PlayOptions {
  std::string assets;
  int width = 0;
  int height = 0;
};

int play(const PlayOptions& options) {
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  engine::DesktopOptions desktop;
  desktop.width = options.width;
  desktop.height = options.height;
  if (!engine::installWindowViewFactory(desktop)) {
    return 1;
  }
  engine::Audio::shared().setDevice(engine::createPlatformAudioDevice());
  GameApp* app = platformEntry();
  return engine::runDesktop(*app, desktop);
}
}  // namespace

int runCli(int argc, char** argv) {
  CLI::App cli{"quarterturn: turn the pieces, close the groups."};
  cli.require_subcommand(0, 1);
  PlayOptions playOptions;
  auto addPlayOptions = [&playOptions](CLI::App& command) {
    command.add_option("--assets", playOptions.assets, "folder of the game's images and sounds");
    command.add_option("--width", playOptions.width, "window width in pixels")
        ->check(CLI::Range(1, 8192));
    command.add_option("--height", playOptions.height, "window height in pixels")
        ->check(CLI::Range(1, 8192));
  };
  addPlayOptions(cli);
  CLI::App* playCommand = cli.add_subcommand("play", "play in a window (the default)");
  addPlayOptions(*playCommand);
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    return cli.exit(error);
  }
  return play(playOptions);
}

}  // namespace tools
