/*
 * Logs before constructing the application, so the line appears even if construction fails.
 */
#include "PlatformEntry.h"

#include "GameApp.h"
#include "engine/Log.h"

GameApp* platformEntry() {
  engine::log(engine::LogLevel::Debug, "main", "quarterturn native core starting");
  return new GameApp();
}
