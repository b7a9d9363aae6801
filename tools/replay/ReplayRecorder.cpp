/*
 * Turns live input into a replay and a replay back into live input. ReplayRecorder receives
 * touches and frames as an input observer and passes them to a ReplayWriter, while ReplayFeeder
 * sends stored touches to the director's dispatcher and hands out each frame's dt. Both keep an
 * OutcomeTracker and call it at the same points, observing and then counting before each frame,
 * and finishing at the end. That order has to stay equal on both sides, or the outcomes could
 * differ for the same run.
 */
#include "ReplayRecorder.h"

#include "engine/Director.h"
#include "engine/Touch.h"

namespace tools {

ReplayEvent::Kind replayKindOf(engine::InputObserver::TouchPhase phase) {
  using Phase = engine::InputObserver::TouchPhase;
  switch (phase) {
    case Phase::Began:
      return ReplayEvent::Kind::Began;
    case Phase::Moved:
      return ReplayEvent::Kind::Moved;
    case Phase::Ended:
      return ReplayEvent::Kind::Ended;
    case Phase::Cancelled:
      return ReplayEvent::Kind::Cancelled;
    case Phase::CancelledAll:
      break;
  }
  return ReplayEvent::Kind::CancelledAll;
}

namespace {
// A recorder flushes at least this often, in frames, when asked to stay close to the run.
constexpr unsigned kFlushFrames = 60;
}  // namespace

ReplayRecorder::ReplayRecorder(std::ostream& out, std::time_t startSecond,
                               std::map<std::string, int> records, bool flushOften)
    : writer_(out), flushOften_(flushOften) {
  header_.startSecond = startSecond;
  header_.records = std::move(records);
}

// Called first by each observer method, so the header comes before any record even when a run ends
// without input.
void ReplayRecorder::writeHeaderOnce() {
  if (headerWritten_) {
    return;
  }
  headerWritten_ = true;
  const engine::Size size = engine::Director::getInstance()->getVisibleSize();
  header_.width = static_cast<int>(size.width);
  header_.height = static_cast<int>(size.height);
  writer_.header(header_);
}

// The flag is set whether or not a callback is present, so one installed after the first failure
// is not called.
void ReplayRecorder::checkWritten() {
  if (!failureReported_ && writer_.failed()) {
    failureReported_ = true;
    if (writeFailed_) {
      writeFailed_();
    }
  }
}

void ReplayRecorder::touchArrived(TouchPhase phase, int id, float x, float y) {
  writeHeaderOnce();
  writer_.touch(replayKindOf(phase), id, x, y);
  if (flushOften_) {
    writer_.flush();
    framesSinceFlush_ = 0;
  }
  checkWritten();
}

void ReplayRecorder::frameStarting(double dt) {
  writeHeaderOnce();
  tracker_.observe();
  tracker_.countFrame();
  writer_.frame(dt);
  // The counter moves only with `flushOften_`. A touch flushes too and resets it, so this counts
  // frames since the last flush of either kind.
  if (flushOften_ && ++framesSinceFlush_ >= kFlushFrames) {
    writer_.flush();
    framesSinceFlush_ = 0;
  }
  checkWritten();
}

void ReplayRecorder::runEnding() {
  writeHeaderOnce();
  outcome_ = tracker_.finish();
  writer_.end(*outcome_);
  checkWritten();
}

// One call gives at most one frame, after delivering the touches recorded before it. A record with
// repeat 3 is read once, leaving `repeatsLeft_` at 2, and the next two calls take the branch below
// without touching the events.
bool ReplayFeeder::next(double& dt) {
  engine::TouchDispatcher& touches = engine::Director::getInstance()->getTouchDispatcher();
  if (repeatsLeft_ > 0) {
    --repeatsLeft_;
    // `index_` has already moved past the frame record, so the one being repeated is at `index_ -
    // 1`.
    dt = replay_.events[index_ - 1].dt;
    tracker_.observe();
    tracker_.countFrame();
    ++fed_;
    return true;
  }
  while (index_ < replay_.events.size()) {
    const ReplayEvent& event = replay_.events[index_++];
    switch (event.kind) {
      case ReplayEvent::Kind::Frame:
        repeatsLeft_ = event.repeat - 1;
        dt = event.dt;
        tracker_.observe();
        tracker_.countFrame();
        ++fed_;
        return true;
      case ReplayEvent::Kind::Began:
        touches.touchBegan(event.id, event.x, event.y);
        break;
      case ReplayEvent::Kind::Moved:
        touches.touchMoved(event.id, event.x, event.y);
        break;
      case ReplayEvent::Kind::Ended:
        touches.touchEnded(event.id, event.x, event.y);
        break;
      case ReplayEvent::Kind::Cancelled:
        touches.touchCancelled(event.id);
        break;
      case ReplayEvent::Kind::CancelledAll:
        touches.cancelAll();
        break;
    }
  }
  // Taken after the trailing touches are delivered, so their effect is included. Further calls
  // return false and keep the first outcome.
  if (!outcome_) {
    outcome_ = tracker_.finish();
  }
  return false;
}

}  // namespace tools
