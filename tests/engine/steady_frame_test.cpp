#include <gtest/gtest.h>

#include "engine/Actions.h"
#include "engine/Label.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "support/AllocationCounter.h"
#include "support/EngineTest.h"

using namespace engine;

namespace {

// Draws frames, so the renderer is inside what is counted.
class SteadyFrameTest : public testsupport::EngineTest {
 protected:
  SteadyFrameTest() : EngineTest(640, 1136, true) {}
};

TEST_F(SteadyFrameTest, FramesWhereNoActionStartsOrEndsAllocateNothing) {
  testsupport::addTexture("test/piece.png", 100, 100, 0xC0E0E0E0);
  testsupport::addTexture("test/font.png", 32 * 16, 56 * 6, 0xFFFFFFFF);
  Scene* scene = runNewScene();
  for (int i = 0; i < 300; ++i) {
    Sprite* sprite = Sprite::create("test/piece.png");
    sprite->setPosition(static_cast<float>(i % 20) * 32, static_cast<float>(i / 20) * 75);
    sprite->setColor({static_cast<uint8_t>(i), 128, 200});
    scene->addChild(sprite, i % 3);
    // Long enough that none of them ends while we count.
    sprite->runAction(RotateBy::create(1000, 36000));
    sprite->runAction(Sequence::create({MoveBy::create(1000, {10, 0}), FadeOut::create(1)}));
  }
  CharMapLabel* label = CharMapLabel::create("000000000", "test/font.png", 32, 56, ' ');
  scene->addChild(label, 5);
  label->scheduleUpdate();
  advance(0.1);  // first frames size the canvas and the engine's lists

  testsupport::AllocationCounter counter;
  for (int frame = 0; frame < 20; ++frame) {
    step(1.0 / 60.0);
    label->setString(frame % 2 == 0 ? "123456789" : "987654321");
  }
  EXPECT_EQ(counter.allocations(), 0u);
  EXPECT_EQ(director().getActionManager().size(), 600);
}

}  // namespace
