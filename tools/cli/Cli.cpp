/*
 * Defines the command line with CLI11 and runs the one command it names. Options are bound by
 * reference to structs and strings local to runCli, and parsing fills them, while validators turn
 * away bad text before it is converted. Once parsing succeeds, runCli looks for the subcommand
 * that was given and hands its filled struct to the matching run function, whose result becomes
 * the return value. With no subcommand, or with play or daily, it falls through to runPlay. Extra
 * commands passed in by the caller set up their options before parsing and are run the same way.
 */
#include "Cli.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

#include "PlayCommand.h"
#include "ReplayCommand.h"
#include "ScenarioCommand.h"
#include "SimCommand.h"
#include "SimGame.h"

namespace tools {

namespace {
// A whole number written in decimal digits, from `low` to `high`. Without it an unsigned option
// takes "-1" as its largest value, a number too large as the largest too, and "" as 0.
CLI::Validator wholeNumber(std::uint64_t low, std::uint64_t high) {
  // Built once and captured by value, because the returned validator outlives this call and its
  // arguments.
  const std::string range =
      "a whole number from " + std::to_string(low) + " to " + std::to_string(high);
  return CLI::Validator(
      [low, high, range](std::string& text) -> std::string {
        // Allowing digits alone also shuts out plus signs and leading spaces, both of which
        // strtoull accepts.
        if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
          return "must be " + range + ", not '" + text + "'";
        }
        // strtoull sets errno only on failure, so an old ERANGE must be cleared first.
        errno = 0;
        const unsigned long long value = std::strtoull(text.c_str(), nullptr, 10);
        // 18446744073709551616 is one above the 64-bit maximum: strtoull returns that maximum,
        // which high may allow, so only errno tells the two apart.
        if (errno == ERANGE || value < low || value > high) {
          return "must be " + range + ", not " + text;
        }
        // CLI11 takes an empty string as acceptance and any other text as the error message.
        return "";
      },
      "[" + std::to_string(low) + " - " + std::to_string(high) + "]");
}

// A number of seconds above 0, as a decimal number.
CLI::Validator positiveSeconds() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        char* end = nullptr;
        errno = 0;
        // end stays null for empty text, so the emptiness test must come before *end below. "1.5s"
        // is refused because end stops at the s, and "nan" and "inf" by isfinite.
        const double value = text.empty() ? 0 : std::strtod(text.c_str(), &end);
        if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) ||
            !(value > 0)) {
          return "must be a number of seconds above 0, not '" + text + "'";
        }
        return "";
      },
      "SECONDS");
}

// A screen size written WIDTHxHEIGHT in pixels, each from 1 to 8192, as a script's own.
bool parseScreenSize(const std::string& text, int& width, int& height) {
  const std::size_t x = text.find('x');
  // The position limits allow one to four digits a side, so atoi cannot overflow: in 1440x3200, x
  // is 4 and 9 - 4 = 5 still passes, while 14400x3200 has x at 5 and fails.
  if (x == std::string::npos || x == 0 || x + 1 == text.size() || x > 4 || text.size() - x > 5 ||
      text.find_first_not_of("0123456789x") != std::string::npos ||
      text.find('x', x + 1) != std::string::npos) {
    return false;
  }
  width = std::atoi(text.substr(0, x).c_str());
  height = std::atoi(text.substr(x + 1).c_str());
  return width >= 1 && width <= 8192 && height >= 1 && height <= 8192;
}

// This only checks: the numbers are dropped, and runCli parses the text again once the whole
// command line is accepted.
CLI::Validator screenSize() {
  return CLI::Validator(
      [](std::string& text) -> std::string {
        int width = 0;
        int height = 0;
        return parseScreenSize(text, width, height)
                   ? ""
                   : "must be WIDTHxHEIGHT in pixels, each from 1 to 8192, not '" + text + "'";
      },
      "WIDTHxHEIGHT");
}

constexpr std::uint64_t kLargest = std::numeric_limits<std::uint64_t>::max();

// runCli calls this three times on one PlayOptions, for the program itself, play and daily, so an
// option may stand before or after the subcommand and lands in the same place. options must
// outlive parsing, since CLI11 and the flag callbacks keep references to it.
void addPlayOptions(CLI::App& command, PlayOptions& options) {
  command.add_option("--assets", options.assets, "folder of the game's images and sounds");
  command.add_option("--width", options.width, "window width in pixels")
      ->check(wholeNumber(1, 8192));
  command.add_option("--height", options.height, "window height in pixels")
      ->check(wholeNumber(1, 8192));
  command.add_option("--link", options.link,
                     "web address the promotion panel opens (default: $QUARTERTURN_LINK)");
  command.add_option("--record", options.record,
                     "record the session as a replay file (see `quarterturn replay`)");
  // With callbacks, colourAid is written only when one of the two flags is given; otherwise it
  // keeps its initial value, which leaves the default to be settled elsewhere.
  CLI::Option* aidOn = command.add_flag_callback(
      "--colour-aid", [&options] { options.colourAid = true; },
      "draw a glyph of its colour and a light outline on every piece, and keep that choice "
      "(default: $QUARTERTURN_COLOUR_AID, 1 or 0, else the kept choice; off at first)");
  CLI::Option* aidOff = command.add_flag_callback(
      "--no-colour-aid", [&options] { options.colourAid = false; },
      "plain pieces, and keep that choice");
  aidOn->excludes(aidOff);
  command.add_flag("--stats", options.stats,
                   "say once a second how many frames ran, were drawn and were presented");
  command.add_option("--leaderboard", options.leaderboard,
                     "the leaderboard server, like https://example.org: games are played on its "
                     "tickets and handed in, the title's scores and the table come from it "
                     "(default: $QUARTERTURN_LEADERBOARD; none: local only; docs/server.md)");
}
}  // namespace

int runCli(int argc, char** argv, const std::vector<ExtraCommand>& extra) {
  CLI::App cli{"quarterturn: turn the pieces, close the groups."};
  // At most one subcommand is accepted, so at most one of the parsed() tests further down can
  // hold, and their order does not matter.
  cli.require_subcommand(0, 1);
  cli.set_version_flag("--version", std::string("quarterturn ") + QT_VERSION);
  PlayOptions playOptions;
  addPlayOptions(cli, playOptions);
  CLI::App* playCommand = cli.add_subcommand("play", "play in a window (the default)");
  addPlayOptions(*playCommand, playOptions);

  CLI::App* dailyCommand = cli.add_subcommand(
      "daily",
      "play today's daily board of the leaderboard server, the same for everyone, one attempt "
      "a day (exit 2 without a server)");
  addPlayOptions(*dailyCommand, playOptions);

  ScenarioOptions scenario;
  CLI::App* scenarioCommand = cli.add_subcommand(
      "scenario",
      "run a scenario script offscreen: 0 when every expectation holds, 1 when one "
      "fails, 2 when the script cannot be read (docs/scenario.md)");
  scenarioCommand->add_option("file", scenario.file, "the script (JSON)")->required();
  scenarioCommand->add_option("--assets", scenario.assets,
                              "folder of the game's images and sounds");
  scenarioCommand->add_option("--output-dir", scenario.outputDir,
                              "folder for dumps and screenshots (default: the current one)");
  scenarioCommand
      ->add_option("--max-seconds", scenario.maxSeconds,
                   "budget of virtual time: a script that steps more is refused before it runs")
      ->check(positiveSeconds())
      ->capture_default_str();
  // One option feeds two numbers, so its text waits here until after parsing; empty means the
  // script's own screen stays.
  std::string scenarioScreen;
  scenarioCommand
      ->add_option("--screen", scenarioScreen,
                   "run on this screen instead of the script's own, like 1440x3200")
      ->check(screenSize());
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
  simCommand
      ->add_option("--bot", sim.bot,
                   "random, greedy, or chaos (everything at once, every board check after every "
                   "frame; a broken check is the game's problem, with a replay)")
      ->check(CLI::IsMember(simBots()))
      ->capture_default_str();
  simCommand->add_option("--games", sim.games, "how many games")
      ->check(wholeNumber(1, 100000000))
      ->capture_default_str();
  simCommand->add_option("--seed", sim.seed, "the run's seed; every game's board seed follows")
      ->check(wholeNumber(0, kLargest))
      ->capture_default_str();
  simCommand
      ->add_option("--first-game", sim.firstGame,
                   "index of the first game (run one game of a larger run again)")
      ->check(wholeNumber(0, kLargest))
      ->capture_default_str();
  simCommand
      ->add_option("--jobs", sim.jobs,
                   "games played side by side, one thread each (0: one per usable core)")
      ->check(wholeNumber(0, 1024))
      ->capture_default_str();
  simCommand->add_flag("--json", sim.json, "print the summary and every game as JSON");
  simCommand->add_option("--keep-replays", sim.keepReplays,
                         "write every game as a replay into this folder");
  simCommand->add_option("--assets", sim.assets, "folder of the game's images and sounds");
  simCommand->add_flag("--verbose", sim.verbose, "print the engine's log lines");

  // setUp runs here so that its options exist before parsing; the function it returns is kept
  // beside its subcommand and called only if that was chosen. cli owns the subcommand, so the
  // pointer stays valid.
  std::vector<std::pair<CLI::App*, std::function<int()>>> extraCommands;
  for (const ExtraCommand& command : extra) {
    CLI::App* added = cli.add_subcommand(command.name, command.description);
    extraCommands.emplace_back(added, command.setUp(*added));
  }

  try {
    // Help and version requests also leave parse as a ParseError, one whose exit status is 0.
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Help is not an error; a command line the tools cannot use is, like a script they cannot read.
    const int status = cli.exit(error);
    // exit prints the message and returns CLI11's own code, which varies with the kind of error;
    // every nonzero one becomes 2.
    return status == 0 ? 0 : 2;
  }
  if (scenarioCommand->parsed()) {
    if (!scenarioScreen.empty()) {
      // The validator has already accepted this text, so the result needs no check.
      parseScreenSize(scenarioScreen, scenario.width, scenario.height);
    }
    return runScenarioCommand(scenario);
  }
  if (replayCommand->parsed()) {
    return runReplayCommand(replay);
  }
  if (simCommand->parsed()) {
    return runSimCommand(sim);
  }
  for (const auto& [command, run] : extraCommands) {
    if (command->parsed()) {
      return run();
    }
  }
  // Reached for daily, play and no subcommand alike; the flag is what tells runPlay which it was.
  playOptions.daily = dailyCommand->parsed();
  return runPlay(playOptions);
}

}  // namespace tools
