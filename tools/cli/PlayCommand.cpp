/*
 * Runs one play session in a desktop window: it settles the options and environment variables,
 * sets up online play or a recording, hands them to the host and the director, runs the game and
 * takes it all down again. An unusable leaderboard address or colour aid variable ends the run
 * before a window is made. The address goes from chooseLeaderboard to connect, whose client
 * OnlinePlay then shares. A session has OnlinePlay or a ReplayRecorder as its input observer, or
 * neither, but not both.
 */
#include "PlayCommand.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <utility>

#include "Assets.h"
#include "ColourAid.h"
#include "ColourAidChoice.h"
#include "GameApp.h"
#include "OnlinePlay.h"
#include "Outcome.h"
#include "PlatformEntry.h"
#include "ReplayRecorder.h"
#include "TopScene.h"
#include "engine/Clock.h"
#include "engine/Desktop.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "host/DesktopHost.h"
#include "host/online/LeaderboardClient.h"

namespace tools {

bool chooseLeaderboard(const std::string& option, const char* environment, std::string& address,
                       std::string& problem) {
  // The option wins over the environment, and a null variable counts as empty: with neither given
  // the result is true and an empty address, which means local play.
  const std::string given = !option.empty() ? option : (environment != nullptr ? environment : "");
  const char* from = !option.empty() ? "--leaderboard" : "$QUARTERTURN_LEADERBOARD";
  address.clear();
  if (given.empty()) {
    return true;
  }
  const std::optional<host::online::ServerAddress> parsed =
      host::online::parseServerAddress(given, problem);
  if (!parsed) {
    // The right side is built before the assignment, so the parser's own reason survives at the
    // end of the longer message.
    problem = std::string("the leaderboard address of ") + from + " cannot be used: " + problem;
    return false;
  }
  // The text goes out as given, not in parsed form; connect parses it again.
  address = given;
  return true;
}

namespace {
// The online client when a server is configured; null with a message and an exit status when
// it cannot be used.
std::shared_ptr<host::online::LeaderboardClient> connect(const std::string& address) {
  std::string problem;
  host::online::ClientSettings settings;
  // Dereferenced unchecked, so the address must be one that chooseLeaderboard has accepted and not
  // empty.
  settings.server = *host::online::parseServerAddress(address, problem);
  const std::string folder = engine::files::getWritableDir();
  if (folder.empty() || !engine::files::writableDirIsSafe()) {
    std::fprintf(stderr,
                 "quarterturn: the data directory '%s' is not safe to keep the player's secret "
                 "in; playing without the leaderboard server\n",
                 folder.c_str());
    return nullptr;
  }
  // No separator is added here: the two strings must already join into a path.
  settings.storePath = folder + host::online::ClientStore::kFileName;
  return std::make_shared<host::online::LeaderboardClient>(std::move(settings));
}
}  // namespace

// Status 2 means that the assets, a setting or the recording's path was refused; 1 that the store,
// the daily ticket, the window or the finished recording failed. Otherwise the desktop's own
// status is returned.
int runPlay(const PlayOptions& options) {
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  std::string address;
  std::string problem;
  if (!chooseLeaderboard(options.leaderboard, std::getenv("QUARTERTURN_LEADERBOARD"), address,
                         problem)) {
    std::fprintf(stderr, "quarterturn: %s\n", problem.c_str());
    return 2;
  }
  if (options.daily && address.empty()) {
    std::fprintf(stderr,
                 "quarterturn: the daily board is the leaderboard server's; give its address "
                 "with --leaderboard URL or $QUARTERTURN_LEADERBOARD\n");
    return 2;
  }
  // The address may come from the environment alone, so --record is also refused when only
  // $QUARTERTURN_LEADERBOARD is set.
  if (!address.empty() && !options.record.empty()) {
    std::fprintf(stderr,
                 "quarterturn: --record and the leaderboard server do not go together: each "
                 "game on the server is recorded by itself\n");
    return 2;
  }
  std::shared_ptr<host::online::LeaderboardClient> client;
  std::shared_ptr<OnlinePlay> online;
  if (!address.empty()) {
    // A null client is not fatal by itself: the game goes on locally, and only --daily, which
    // needs a ticket, gives up.
    client = connect(address);
    if (client) {
      online = std::make_shared<OnlinePlay>(client);
    } else if (options.daily) {
      return 1;
    }
  }
  if (options.daily) {
    // The client and online are both set here: --daily without an address, or with a failed
    // connect, has already returned.
    const std::optional<host::online::Ticket> ticket = client->fetchDaily(problem);
    if (!ticket) {
      std::fprintf(stderr, "quarterturn: no daily board today: %s\n", problem.c_str());
      return 1;
    }
    online->playFirstOn(*ticket);
  }
  const ColourAidChoice aid =
      chooseColourAid(options.colourAid, std::getenv("QUARTERTURN_COLOUR_AID"));
  if (!aid.problem.empty()) {
    std::fprintf(stderr, "quarterturn: %s\n", aid.problem.c_str());
    return 2;
  }
  if (aid.choice) {
    // Kept, so that the next game without the switch plays the same way.
    setColourAidEnable(*aid.choice);
  }
  engine::DesktopOptions desktop;
  desktop.width = options.width;
  desktop.height = options.height;
  desktop.stats = options.stats;
  desktop.rememberWindow = true;
  if (!engine::installWindowViewFactory(desktop)) {
    return 1;
  }

  // Declared before the recorder, which writes into it, so that it is destroyed after it.
  std::ofstream recording;
  std::unique_ptr<ReplayRecorder> recorder;
  if (!options.record.empty()) {
    recording.open(options.record, std::ios::binary | std::ios::trunc);
    if (!recording) {
      std::fprintf(stderr, "quarterturn: cannot write the recording '%s': %s\n",
                   options.record.c_str(), std::strerror(errno));
      return 2;
    }
    // A replay must deal the same boards: the clock that seeds them starts now and then
    // follows the frames.
    const std::time_t start = std::time(nullptr);
    engine::pinWallClock(start);
    recorder = std::make_unique<ReplayRecorder>(recording, start, currentRecords(), true);
    // Said when it happens, not when the player quits an hour later.
    recorder->whenWritingFails([path = options.record] {
      // Read first, since fprintf may change errno; 0 leaves the reason out of the message.
      const int error = errno;
      std::fprintf(stderr,
                   "quarterturn: cannot write the recording '%s'%s%s; the game goes on, "
                   "unrecorded\n",
                   path.c_str(), error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    });
    engine::Director::getInstance()->setInputObserver(recorder.get());
  }

  host::DesktopHostOptions hostOptions;
  if (online) {
    engine::Director::getInstance()->setInputObserver(online.get());
    hostOptions.remote = online;
    // The system's time, not the engine's clock, which OnlinePlay pins to a ticket's second during
    // a game.
    hostOptions.now = [] { return std::time(nullptr); };
  }
  hostOptions.answerBest = setBestScoreFromLeaderboard;
  hostOptions.answerLast = setLastScoreFromLeaderboard;
  hostOptions.linkAddress =
      options.link.empty() ? host::linkAddressFromEnvironment() : options.link;
  host::install(std::make_unique<host::DesktopHost>(std::move(hostOptions)));
  GameApp* app = platformEntry();
  const int status = engine::runDesktop(*app, desktop);
  // The host holds engine objects; they go while the engine is still there.
  host::install(nullptr);
  if (online) {
    // What the last game handed over is in the online store before the program ends.
    engine::Director::getInstance()->setInputObserver(nullptr);
    // The director held a plain pointer, cleared just above. The destructor may still give an
    // undealt ticket back to the client.
    online.reset();
    client.reset();
  }

  if (recorder) {
    engine::unpinWallClock();
    recording.close();
    // Closing flushes the last bytes, so a write that fails only then shows in the stream's state
    // here.
    if (!recording || !recorder->outcome()) {
      std::fprintf(stderr, "quarterturn: the recording '%s' was not completed\n",
                   options.record.c_str());
      // A failure of the game itself keeps its status; a status of 0 becomes 1, so a script
      // notices the lost recording.
      return status != 0 ? status : 1;
    }
    std::fprintf(stderr, "quarterturn: recorded %llu frames to %s\n",
                 static_cast<unsigned long long>(recorder->outcome()->frames),
                 options.record.c_str());
  }
  return status;
}

}  // namespace tools
