/*
 * Plays the game in a desktop window: checks the asset folder, sets up the window and the host,
 * then runs the app. Unusable assets give 2, a failed window setup gives 1, and otherwise the
 * engine's status is returned.
 */
#include "PlayCommand.h"

#include <memory>
#include <utility>

#include "Assets.h"
#include "GameApp.h"
#include "PlatformEntry.h"
#include "TopScene.h"
#include "engine/Desktop.h"
#include "host/DesktopHost.h"

namespace tools {

int runPlay(const PlayOptions& options) {
  if (!useAssetFolder(options.assets)) {
    return 2;
  }
  engine::DesktopOptions desktop;
  desktop.width = options.width;
  desktop.height = options.height;
  if (!engine::installWindowViewFactory(desktop)) {
    return 1;
  }
  host::DesktopHostOptions hostOptions;
  hostOptions.answerBest = setBestScoreFromLeaderboard;
  hostOptions.answerLast = setLastScoreFromLeaderboard;
  hostOptions.linkAddress =
      options.link.empty() ? host::linkAddressFromEnvironment() : options.link;
  // Installed before the app runs, so that its first request already finds a host.
  host::install(std::make_unique<host::DesktopHost>(std::move(hostOptions)));
  GameApp* app = platformEntry();
  const int status = engine::runDesktop(*app, desktop);
  // The host holds engine objects; they go while the engine is still there.
  host::install(nullptr);
  return status;
}

}  // namespace tools
