#pragma once

namespace engine {

// Hears the input that drives a run, as it arrives from outside the engine: every touch call the
// platform (or a tool) makes on the touch dispatcher, and every frame the director steps. A game
// on a pinned wall clock is a pure function of this stream, so a recorder listens here and a
// replay makes the same calls in the same order. Calls the engine makes on itself (ending the
// touches of a scene change) are not heard: a replay makes them again by itself.
class InputObserver {
 public:
  enum class TouchPhase { Began, Moved, Ended, Cancelled, CancelledAll };

  virtual ~InputObserver() = default;
  // Arguments as given, before the dispatcher judges them; x and y are 0 for the cancellations.
  virtual void touchArrived(TouchPhase phase, int id, float x, float y) = 0;
  // A frame that runs (the director is animating), with dt as given, before it is judged.
  virtual void frameStarting(double dt) = 0;
  // The director is being reset: the run ends while its scenes still stand.
  virtual void runEnding() {}
};

}  // namespace engine
