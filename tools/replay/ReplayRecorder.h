#pragma once

#include <ctime>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>

#include "Outcome.h"
#include "ReplayFormat.h"
#include "engine/InputObserver.h"

namespace tools {

// How a replay names a touch the director reports.
ReplayEvent::Kind replayKindOf(engine::InputObserver::TouchPhase phase);

// Records a run as a replay while it happens: installed as the director's input observer, it
// writes every touch and frame in order, and the outcome when the director is reset. The
// header is written with the first input, when the view (and so the screen size) exists.
class ReplayRecorder final : public engine::InputObserver {
 public:
  // `flushOften` keeps the file close to the run (a window session that may crash); a
  // simulation leaves it off.
  ReplayRecorder(std::ostream& out, std::time_t startSecond, std::map<std::string, int> records,
                 bool flushOften);

  void touchArrived(TouchPhase phase, int id, float x, float y) override;
  void frameStarting(double dt) override;
  void runEnding() override;

  // Set once the run has ended and the end record is written.
  const std::optional<RunOutcome>& outcome() const { return outcome_; }

  // Called once, as soon as a write to the file fails (a full disk), while the run goes on.
  void whenWritingFails(std::function<void()> report) { writeFailed_ = std::move(report); }

 private:
  void writeHeaderOnce();
  void checkWritten();

  ReplayWriter writer_;
  ReplayHeader header_;
  OutcomeTracker tracker_;
  std::optional<RunOutcome> outcome_;
  bool headerWritten_ = false;
  bool flushOften_;
  unsigned framesSinceFlush_ = 0;
  std::function<void()> writeFailed_;
  bool failureReported_ = false;
};

// Plays a replay's input into the director: the touches recorded before each frame, then the
// frame's dt; the touches after the last frame when no frame is left. Follows the outcome as
// the recorder did, at the same moments.
class ReplayFeeder {
 public:
  explicit ReplayFeeder(const Replay& replay) : replay_(replay) {}
  // Delivers the touches before the next frame and gives its dt; false when none is left, once
  // the trailing touches are delivered and the outcome is taken.
  bool next(double& dt);
  std::uint64_t framesFed() const { return fed_; }
  // Set once every recorded frame has been fed.
  const std::optional<RunOutcome>& outcome() const { return outcome_; }

 private:
  const Replay& replay_;
  std::size_t index_ = 0;
  std::uint32_t repeatsLeft_ = 0;
  std::uint64_t fed_ = 0;
  OutcomeTracker tracker_;
  std::optional<RunOutcome> outcome_;
};

}  // namespace tools
