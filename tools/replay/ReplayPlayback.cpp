/*
 * Sets up a game from a replay's header and drives it with a ReplayFeeder. Offscreen, a loop here
 * steps the director with each dt; in a window, the desktop loop asks for each dt through a
 * callback. Both take the outcome from the feeder, which sets it only when no frame is left.
 */
#include "ReplayPlayback.h"

#include "GameApp.h"
#include "GameSession.h"
#include "ReplayRecorder.h"
#include "engine/Clock.h"
#include "engine/Context.h"
#include "engine/Desktop.h"
#include "engine/Files.h"
#include "engine/Storage.h"
#include "host/RecordingHost.h"

namespace tools {

RunOutcome playReplayOffscreen(const Replay& replay) {
  SessionSettings settings;
  settings.width = replay.header.width;
  settings.height = replay.header.height;
  settings.startSecond = replay.header.startSecond;
  settings.records = replay.header.records;
  GameSession session(settings);
  ReplayFeeder feeder(replay);
  double dt = 0;
  while (feeder.next(dt)) {
    session.director().stepFrame(dt);
  }
  // The loop ends only when next() returns false, and by then it has set the outcome.
  return *feeder.outcome();
}

std::optional<RunOutcome> playReplayInWindow(const Replay& replay) {
  engine::DesktopOptions desktop;
  desktop.width = replay.header.width;
  desktop.height = replay.header.height;
  ReplayFeeder feeder(replay);
  // The callback refers to the local feeder, which lives until after runDesktop returns.
  desktop.nextFrame = [&feeder](double& dt) { return feeder.next(dt); };

  // The game in the window starts from nothing, as a new program would, in a context of its own
  // that shares the caller's writable directory and log.
  engine::Context& caller = engine::Context::current();
  // Read before the new context becomes current below.
  const std::string writableDir = engine::files::getWritableDir();
  caller.closeStore();
  engine::Context context;
  context.logSink() = caller.logSink();
  engine::Context::Scope current(context);
  engine::files::setWritableDir(writableDir);
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  for (const auto& [key, value] : replay.header.records) {
    store.setInteger(key, value);
  }
  engine::pinWallClock(replay.header.startSecond);
  host::install(std::make_unique<host::RecordingHost>());
  // Declared after the context and its scope, so it is destroyed before them.
  GameApp app;
  engine::runDesktop(app, desktop);
  return feeder.outcome();
}

}  // namespace tools
