// The browser platform entry: the page starts main() once the build's files are loaded. The
// page passes test settings as arguments (web/runtime.js): "--pin-clock SECONDS" pins the wall
// clock that seeds the boards, "--fixed-frames" makes every frame one animation interval,
// "--stepped-by-page" leaves the stepping of frames to the page; "--leaderboard URL" plays on
// that leaderboard server.

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "GameApp.h"
#include "PlatformEntry.h"
#include "TopScene.h"
#include "WebHost.h"
#include "WebOnline.h"
#include "engine/Clock.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Web.h"
#include "host/Host.h"

namespace {

constexpr const char* kTag = "web";

bool parseSeconds(const char* text, std::time_t& out) {
  errno = 0;
  char* end = nullptr;
  const long long value = std::strtoll(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < 0 || value > INT_MAX) {
    return false;
  }
  out = static_cast<std::time_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // A page without cross-origin isolation has no threads: everything draws on this one.
  setenv("QT_RASTER_THREADS", "1", 1);
  engine::files::setAssetRoot("/assets");
  engine::WebOptions options;
  std::string leaderboard;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--fixed-frames") == 0) {
      options.fixedFrames = true;
    } else if (std::strcmp(argv[i], "--stepped-by-page") == 0) {
      options.steppedByPage = true;
    } else if (std::strcmp(argv[i], "--leaderboard") == 0 && i + 1 < argc) {
      leaderboard = argv[++i];
    } else if (std::strcmp(argv[i], "--pin-clock") == 0 && i + 1 < argc) {
      std::time_t start = 0;
      if (parseSeconds(argv[++i], start)) {
        engine::pinWallClock(start);
      } else {
        engine::log(engine::LogLevel::Error, kTag,
                    "ignoring --pin-clock '%s': not a time in seconds", argv[i]);
      }
    } else {
      engine::log(engine::LogLevel::Error, kTag, "ignoring the unknown page setting '%s'", argv[i]);
    }
  }
  host::WebHostOptions hostOptions;
  hostOptions.answerBest = setBestScoreFromLeaderboard;
  hostOptions.answerLast = setLastScoreFromLeaderboard;
  host::install(
      withLeaderboardServer(std::make_unique<host::WebHost>(std::move(hostOptions)), leaderboard));
  // The application lives as long as the page.
  GameApp* app = platformEntry();
  return engine::runWeb(*app, options) ? 0 : 1;
}
