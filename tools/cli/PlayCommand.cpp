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
#include "Outcome.h"
#include "PlatformEntry.h"
#include "ReplayRecorder.h"
#include "TopScene.h"
#include "engine/Clock.h"
#include "engine/Desktop.h"
#include "engine/Director.h"
#include "host/DesktopHost.h"

namespace tools {

int runPlay(const PlayOptions& options) {
  if (!useAssetFolder(options.assets)) {
    return 2;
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
      const int error = errno;
      std::fprintf(stderr,
                   "quarterturn: cannot write the recording '%s'%s%s; the game goes on, "
                   "unrecorded\n",
                   path.c_str(), error != 0 ? ": " : "", error != 0 ? std::strerror(error) : "");
    });
    engine::Director::getInstance()->setInputObserver(recorder.get());
  }

  host::DesktopHostOptions hostOptions;
  hostOptions.answerBest = setBestScoreFromLeaderboard;
  hostOptions.answerLast = setLastScoreFromLeaderboard;
  hostOptions.linkAddress =
      options.link.empty() ? host::linkAddressFromEnvironment() : options.link;
  host::install(std::make_unique<host::DesktopHost>(std::move(hostOptions)));
  GameApp* app = platformEntry();
  const int status = engine::runDesktop(*app, desktop);
  // The host holds engine objects; they go while the engine is still there.
  host::install(nullptr);

  if (recorder) {
    engine::unpinWallClock();
    recording.close();
    if (!recording || !recorder->outcome()) {
      std::fprintf(stderr, "quarterturn: the recording '%s' was not completed\n",
                   options.record.c_str());
      return status != 0 ? status : 1;
    }
    std::fprintf(stderr, "quarterturn: recorded %llu frames to %s\n",
                 static_cast<unsigned long long>(recorder->outcome()->frames),
                 options.record.c_str());
  }
  return status;
}

}  // namespace tools
