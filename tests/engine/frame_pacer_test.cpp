// The desktop loop's pacing on a made-up clock: frames start one interval apart whatever the
// present did, late frames do not make the loop rush, and no wait is ever longer than a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "FramePacer.h"

using engine::FramePacer;

namespace {

constexpr double kInterval = 1.0 / 60;

TEST(FramePacer, AFrameThatReturnedEarlyWaitsOutTheRestOfItsInterval) {
  // Frames that cost 1 ms and whose present did not wait (or was skipped): the loop sleeps the
  // rest, and over a second runs exactly the interval's rate.
  FramePacer pacer(10.0);
  double now = 10.0;
  int frames = 0;
  while (now < 11.0 - 1e-9) {
    now += 0.001;
    const double wait = pacer.waitAfterFrame(now, kInterval);
    EXPECT_NEAR(wait, kInterval - 0.001, 1e-9) << "frame " << frames;
    now += wait;
    ++frames;
  }
  EXPECT_EQ(frames, 60);
}

TEST(FramePacer, ShortOrLongSleepsDoNotAddUp) {
  // The sleep ends 0.4 ms late every frame: the next wait is that much shorter.
  FramePacer pacer(0.0);
  double now = 0.002;
  double wait = pacer.waitAfterFrame(now, kInterval);
  EXPECT_NEAR(wait, kInterval - 0.002, 1e-12);
  now += wait + 0.0004;  // overslept
  now += 0.002;          // the next frame's work
  wait = pacer.waitAfterFrame(now, kInterval);
  EXPECT_NEAR(wait, kInterval - 0.0024, 1e-12);
}

TEST(FramePacer, APresentThatWaitedForTheDisplayLeavesNothingToWait) {
  FramePacer pacer(0.0);
  // The present returned at the display's refresh, just past the interval.
  EXPECT_EQ(pacer.waitAfterFrame(kInterval + 0.0001, kInterval), 0.0);
  EXPECT_EQ(pacer.waitAfterFrame(2 * kInterval + 0.0002, kInterval), 0.0);
}

TEST(FramePacer, ALateFrameMovesTheScheduleInsteadOfRushingToCatchUp) {
  FramePacer pacer(0.0);
  EXPECT_EQ(pacer.waitAfterFrame(0.2, kInterval), 0.0) << "a stall of 200 ms";
  // The next frame, quick again, waits a whole interval from the stall's end: no burst of
  // frames with no wait between them.
  EXPECT_NEAR(pacer.waitAfterFrame(0.201, kInterval), kInterval - 0.001, 1e-12);
}

TEST(FramePacer, NoWaitIsLongerThanAFrameNorUndefined) {
  FramePacer pacer(100.0);
  // The clock seen going back (it must not, but a wait of many seconds would freeze the game).
  const double wait = pacer.waitAfterFrame(50.0, kInterval);
  EXPECT_LE(wait, kInterval);
  EXPECT_GE(wait, 0.0);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (double interval : {0.0, -1.0, nan}) {
    const double w = pacer.waitAfterFrame(50.001, interval);
    EXPECT_EQ(w, 0.0) << interval;
  }
  EXPECT_NEAR(pacer.waitAfterFrame(50.002, kInterval), kInterval - 0.001, 1e-12)
      << "the schedule starts again from the last frame with a sound interval";
}

TEST(FramePacer, ALongerIntervalIsHeldToo) {
  FramePacer pacer(0.0);
  EXPECT_NEAR(pacer.waitAfterFrame(0.001, 1.0 / 30), 1.0 / 30 - 0.001, 1e-12);
}

}  // namespace
