#pragma once

// When the desktop loop starts its next frame. Kept apart from SDL so that the rule can be
// checked on a made-up clock.

namespace engine {

// Frames start one interval apart on the real clock, whatever the renderer does: a present that
// waited for the display leaves little or nothing to wait, one that returned at once (a vsync
// flag that does not wait, a virtual display) or was skipped (nothing changed) leaves the rest
// of the interval, which the loop sleeps.
//
// Frame starts follow a schedule rather than the previous frame's end, so that rounding in the
// sleeps does not add up and the loop keeps the interval's rate exactly. A frame that ran late
// moves the schedule to its end: the loop never runs a burst of frames to catch up.
class FramePacer {
 public:
  // `now` is the start of the first frame, in seconds on a steady clock.
  explicit FramePacer(double now) : next_(now) {}

  // Called when a frame's work is done at `now`: the seconds to sleep before the next frame
  // starts, 0 when it is due or late. Never more than one interval.
  double waitAfterFrame(double now, double interval);

 private:
  double next_;
};

}  // namespace engine
