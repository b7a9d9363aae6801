// The touch ids fingers get: the lowest free one for each finger that comes down, whatever the
// platform calls it, none twice, none beyond what the game follows, free again once lifted.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FingerIds.h"
#include "engine/InputObserver.h"
#include "engine/Touch.h"

namespace {

using engine::FingerIds;

TEST(FingerIds, EachFingerDownGetsTheLowestFreeIdAfterTheMouse) {
  FingerIds fingers;
  // Platforms number fingers as they like: large, negative, reused after a lift.
  EXPECT_EQ(fingers.claim(int64_t{1} << 40), 1);
  EXPECT_EQ(fingers.claim(-7), 2);
  EXPECT_EQ(fingers.claim(0), 3);
  EXPECT_EQ(fingers.claim(-7), -1) << "a repeated report of a finger already down";
  EXPECT_EQ(fingers.find(-7), 2);
  EXPECT_EQ(fingers.find(5), -1);

  fingers.lift(2);
  EXPECT_EQ(fingers.find(-7), -1);
  EXPECT_EQ(fingers.claim(99), 2) << "a lifted finger's id is the next one given";
  EXPECT_EQ(fingers.find(int64_t{1} << 40), 1);
  fingers.lift(FingerIds::kMouse);  // the mouse's id is no finger's: nothing changes
  fingers.lift(engine::TouchDispatcher::kMaxTouches);
  EXPECT_EQ(fingers.find(0), 3);
}

TEST(FingerIds, FingersBeyondWhatTheGameFollowsGetNoIdAndAllComeUpAtOnce) {
  FingerIds fingers;
  for (int finger = 0; finger < engine::TouchDispatcher::kMaxTouches - 1; ++finger) {
    EXPECT_EQ(fingers.claim(100 + finger), finger + 1);
  }
  EXPECT_EQ(fingers.claim(500), -1);
  EXPECT_EQ(fingers.find(500), -1);
  fingers.liftAll();
  for (int finger = 0; finger < engine::TouchDispatcher::kMaxTouches - 1; ++finger) {
    EXPECT_EQ(fingers.find(100 + finger), -1);
  }
  EXPECT_EQ(fingers.claim(500), 1);
}

// What the dispatcher hears, as "phase id" lines.
class Heard : public engine::InputObserver {
 public:
  void touchArrived(TouchPhase phase, int id, float, float) override {
    static const char* const names[] = {"began", "moved", "ended", "cancelled", "all"};
    lines.push_back(std::string(names[static_cast<int>(phase)]) + " " + std::to_string(id));
  }
  void frameStarting(double) override {}
  std::vector<std::string> lines;
};

TEST(FingerIds, ReportsGoOnUnderTheFingersIdsAndThoseOfUnknownFingersAreDropped) {
  engine::TouchDispatcher touches;
  Heard heard;
  touches.setObserver(&heard);
  FingerIds fingers;
  const engine::Vec2 at(10, 20);
  fingers.began(touches, 70, at);
  fingers.began(touches, 80, at);
  fingers.began(touches, 70, at);  // repeated: dropped
  fingers.moved(touches, 80, at);
  fingers.moved(touches, 90, at);  // never down: dropped
  fingers.ended(touches, 70, at);
  fingers.ended(touches, 70, at);  // already up: dropped
  fingers.cancelled(touches, 80);
  fingers.began(touches, 90, at);  // the first free id again
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"began 1", "began 2", "moved 2", "ended 1",
                                                   "cancelled 2", "began 1"}));
  touches.setObserver(nullptr);
}

}  // namespace
