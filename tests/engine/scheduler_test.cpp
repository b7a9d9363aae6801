/*
 * Drives the engine's scheduler through whole frames and checks when per-frame updates and keyed
 * timers run. Tests put a node in a running scene, schedule work on it, move time on with step for
 * one frame of a chosen length or advance for a longer span, then compare counts or times. The
 * timer callbacks write to the test's locals by reference, so frames must run only while those
 * locals exist.
 */
#include "engine/Scheduler.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/Node.h"
#include "support/EngineTest.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class Counter : public Node {
 public:
  static Counter* create() { return finishCreate(new (std::nothrow) Counter()); }
  void update(float dt) override { frames.push_back(dt); }
  std::vector<float> frames;
};

class SchedulerTest : public testsupport::EngineTest {
 protected:
  // Puts the node in a fresh running scene, because nodes outside it get no frames. The returned
  // pointer is borrowed, so callers don't release it.
  template <class T = Node>
  T* runningNode() {
    T* node = T::create();
    runNewScene()->addChild(node);
    return node;
  }
};

TEST_F(SchedulerTest, PerFrameUpdateGetsEachFramesTime) {
  Counter* node = runningNode<Counter>();
  node->scheduleUpdate();
  node->scheduleUpdate();  // twice is still once per frame
  step(kFrame);
  step(0.25);
  ASSERT_EQ(node->frames.size(), 2u);
  EXPECT_FLOAT_EQ(node->frames[0], static_cast<float>(kFrame));
  EXPECT_FLOAT_EQ(node->frames[1], 0.25f);
}

TEST_F(SchedulerTest, TimerFiresEveryIntervalAtSixtyFrames) {
  Node* node = runningNode();
  std::vector<double> firedAt;
  node->schedule([&](float) { firedAt.push_back(director().getTotalTime()); }, 0.1f, "tick");
  // Ends midway between the firings due at 0.7 and 0.8, so rounding in the summed frame times
  // can't change the count of 7.
  advance(0.75);
  ASSERT_EQ(firedAt.size(), 7u);
  for (size_t k = 0; k < firedAt.size(); ++k) {
    EXPECT_NEAR(firedAt[k], 0.1 * static_cast<double>(k + 1), 1e-9);
  }
}

TEST_F(SchedulerTest, TimerFiresAtMostOncePerFrameAndKeepsItsPhase) {
  Node* node = runningNode();
  int fired = 0;
  node->schedule([&](float) { ++fired; }, 0.1f, "tick");
  step(0.35);  // one long frame: one firing, not a burst
  EXPECT_EQ(fired, 1);
  step(0.04);  // 0.39 in all: the phase (0.05 carried) brings the next one at 0.40
  EXPECT_EQ(fired, 1);
  // The carried 0.05 plus 0.04 gave 0.09, just short; this step makes 0.11 and fires. Had the long
  // frame reset the phase to zero, only 0.06 would have built up.
  step(0.02);
  EXPECT_EQ(fired, 2);
}

TEST_F(SchedulerTest, UnscheduleAllStopsUpdatesAndTimers) {
  Counter* node = runningNode<Counter>();
  int fired = 0;
  node->scheduleUpdate();
  node->schedule([&](float) { ++fired; }, 0.0f, "every-frame");
  step(kFrame);
  node->unscheduleAllCallbacks();
  advance(0.5);
  EXPECT_EQ(fired, 1);
  EXPECT_EQ(node->frames.size(), 1u);
  EXPECT_EQ(director().getScheduler().size(), 0);
}

TEST_F(SchedulerTest, TellsWhetherANodesUpdateIsScheduled) {
  Counter* node = runningNode<Counter>();
  Node* other = Node::create();
  // Shares the running scene, so a false result for it can only mean that no update was scheduled.
  node->getParent()->addChild(other);
  Scheduler& scheduler = director().getScheduler();
  node->schedule([](float) {}, 0.1f, "timer");
  EXPECT_FALSE(scheduler.hasUpdate(node)) << "a timer is not the update";
  node->scheduleUpdate();
  EXPECT_TRUE(scheduler.hasUpdate(node)) << "before its first frame too";
  EXPECT_FALSE(scheduler.hasUpdate(other));
  step(kFrame);
  EXPECT_TRUE(scheduler.hasUpdate(node));
  node->unscheduleUpdate();
  EXPECT_FALSE(scheduler.hasUpdate(node)) << "at once";
  EXPECT_FALSE(scheduler.hasUpdate(nullptr));
}

TEST_F(SchedulerTest, TimerCanRemoveItselfAndReplaceOthers) {
  Node* node = runningNode();
  int first = 0;
  int second = 0;
  node->schedule(
      [&](float) {
        ++first;
        node->unschedule("self");
      },
      0.05f, "self");
  node->schedule([&](float) { ++second; }, 0.05f, "other");
  node->schedule([&](float) { second += 100; }, 0.05f, "other");  // same key replaces
  advance(0.3);
  EXPECT_EQ(first, 1);
  // Six firings of the replacement at 100 each; a single call of the replaced callback would show
  // up as an extra 1.
  EXPECT_EQ(second, 600);
}

TEST_F(SchedulerTest, NodesOutsideTheRunningSceneAreSkipped) {
  runNewScene();
  Counter* loose = Counter::create();
  // Keeps the node alive while it has no parent; the reference is dropped only after the scene has
  // taken the node.
  loose->retain();
  loose->scheduleUpdate();
  advance(0.1);
  EXPECT_TRUE(loose->frames.empty());
  director().getRunningScene()->addChild(loose);
  loose->release();
  step(kFrame);
  // Frames missed outside the scene are not made up later.
  EXPECT_EQ(loose->frames.size(), 1u);
}

TEST_F(SchedulerTest, BadIntervalIsReportedAndTreatedAsEveryFrame) {
  Node* node = runningNode();
  int fired = 0;
  node->schedule([&](float) { ++fired; }, -1.0f, "bad");
  advance(3 * kFrame);
  EXPECT_EQ(fired, 3);
  // One report for the schedule call, not one per firing.
  EXPECT_EQ(logCount("bad interval"), 1);
}

}  // namespace
