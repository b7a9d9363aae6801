#include "FramePacer.h"

#include <cmath>

namespace engine {

double FramePacer::waitAfterFrame(double now, double interval) {
  if (!std::isfinite(interval) || interval <= 0 || !std::isfinite(now)) {
    next_ = now;
    return 0;
  }
  next_ += interval;
  if (next_ <= now) {
    next_ = now;  // late: start at once, and count the schedule from here
    return 0;
  }
  if (next_ - now > interval) {
    next_ = now + interval;  // the clock went back; wait one interval, no more
  }
  return next_ - now;
}

}  // namespace engine
