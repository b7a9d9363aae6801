#include "PlayCommand.h"

#include "Assets.h"
#include "GameApp.h"
#include "PlatformEntry.h"
#include "engine/Desktop.h"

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
  GameApp* app = platformEntry();
  return engine::runDesktop(*app, desktop);
}

}  // namespace tools
