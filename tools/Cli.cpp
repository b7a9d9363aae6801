/*
 * Builds the command line, parses it and hands over to one command, whose result becomes the
 * return value. Each command has an options struct in runCli; the parser keeps references to its
 * fields and fills them in during parse, so the structs have to outlive that call and are read
 * only afterwards. Help gives 0 and a command line that cannot be used gives 2, both before a
 * command starts.
 */
#include "Cli.h"

#include <CLI/CLI.hpp>

#include "PlayCommand.h"
#include "ReplayCommand.h"
#include "ScenarioCommand.h"
#include "SimCommand.h"
#include "SimGame.h"

namespace tools {

namespace {
// Called for the top level and for `play` with the same struct, so `--width 800` and `play --width
// 800` set the same field.
void addPlayOptions(CLI::App& command, PlayOptions& options) {
  command.add_option("--assets", options.assets, "folder of the game's images and sounds");
  command.add_option("--width", options.width, "window width in pixels")
      ->check(CLI::Range(1, 8192));
  command.add_option("--height", options.height, "window height in pixels")
      ->check(CLI::Range(1, 8192));
  // When this is left out the link stays empty, and runPlay then takes the address from the
  // environment.
  command.add_option("--link", options.link,
                     "web address the promotion panel opens (default: $QUARTERTURN_LINK)");
  command.add_option("--record", options.record,
                     "record the session as a replay file (see `quarterturn replay`)");
}
}  // namespace

int runCli(int argc, char** argv) {
  CLI::App cli{"quarterturn: turn the pieces, close the groups."};
  // Zero subcommands is allowed for the default play, and the limit of one means the order of the
  // checks after parsing does not matter.
  cli.require_subcommand(0, 1);
  PlayOptions playOptions;
  addPlayOptions(cli, playOptions);
  CLI::App* playCommand = cli.add_subcommand("play", "play in a window (the default)");
  addPlayOptions(*playCommand, playOptions);

  ScenarioOptions scenario;
  CLI::App* scenarioCommand = cli.add_subcommand(
      "scenario",
      "run a scenario script offscreen: 0 when every expectation holds, 1 when one "
      "fails, 2 when the script cannot be read (docs/scenario.md)");
  scenarioCommand->add_option("file", scenario.file, "the script (JSON)")->required();
  scenarioCommand->add_option("--assets", scenario.assets,
                              "folder of the game's images and sounds");
  scenarioCommand->add_option("--output-dir", scenario.outputDir,
                              "folder for dumps and screenshots named by a relative path");
  scenarioCommand->add_flag("--verbose", scenario.verbose, "print the engine's log lines");

  ReplayOptions replay;
  CLI::App* replayCommand = cli.add_subcommand(
      "replay",
      "play a recording back and check it reproduces the recorded game: 0 when it "
      "does, 1 when it diverges, 2 when the file cannot be read (docs/replay.md)");
  replayCommand->add_option("file", replay.file, "the replay file")->required();
  replayCommand->add_option("--assets", replay.assets, "folder of the game's images and sounds");
  replayCommand->add_flag("--window", replay.window, "play it in a window at the display's pace");
  replayCommand->add_flag("--partial", replay.partial,
                          "play a file that breaks off (a crashed session) up to the break");
  replayCommand->add_flag("--json", replay.json, "print the outcome as JSON");
  replayCommand->add_flag("--verbose", replay.verbose, "print the engine's log lines");

  SimOptions sim;
  CLI::App* simCommand = cli.add_subcommand(
      "sim",
      "play many whole games offscreen with a bot and print the distribution of scores, "
      "chains and bonus seconds");
  // The accepted names come from simBots(), while the help text lists them by hand, so a new bot
  // needs its description added here.
  simCommand
      ->add_option("--bot", sim.bot,
                   "random, greedy, or chaos (everything at once, every board check after every "
                   "frame; a broken check is the game's problem, with a replay)")
      ->check(CLI::IsMember(simBots()))
      ->capture_default_str();
  // Zero games are refused here as a parse error; runSimCommand refuses them as well, for callers
  // that fill SimOptions themselves.
  simCommand->add_option("--games", sim.games, "how many games")
      ->check(CLI::Range(1ull, 100000000ull))
      ->capture_default_str();
  simCommand->add_option("--seed", sim.seed, "the run's seed; every game's board seed follows")
      ->capture_default_str();
  // Indexes start at 0: with the same seed and bot, `--games 1 --first-game 2` plays the third
  // game of a longer run again.
  simCommand
      ->add_option("--first-game", sim.firstGame,
                   "index of the first game (run one game of a larger run again)")
      ->capture_default_str();
  simCommand
      ->add_option("--jobs", sim.jobs,
                   "games played side by side, one thread each (0: one per usable core)")
      ->check(CLI::Range(0, 1024))
      ->capture_default_str();
  simCommand->add_flag("--json", sim.json, "print the summary and every game as JSON");
  simCommand->add_option("--keep-replays", sim.keepReplays,
                         "write every game as a replay into this folder");
  simCommand->add_option("--assets", sim.assets, "folder of the game's images and sounds");
  simCommand->add_flag("--verbose", sim.verbose, "print the engine's log lines");

  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is not an error; a command line the tools cannot use is, like a script they cannot read.
    const int status = cli.exit(error);
    // CLI11 has a different non-zero code for each kind of error; they are folded into 2, the
    // status the commands use for input they cannot use.
    return status == 0 ? 0 : 2;
  }
  if (scenarioCommand->parsed()) {
    return runScenarioCommand(scenario);
  }
  if (replayCommand->parsed()) {
    return runReplayCommand(replay);
  }
  if (simCommand->parsed()) {
    return runSimCommand(sim);
  }
  // Reached for `play` and for no subcommand alike, since both fill playOptions.
  return runPlay(playOptions);
}

}  // namespace tools
