/*
 * Checks how the director changes scenes, steps time and lets go of objects, and how sprites
 * report their boxes. Most of the timed tests put a scene in place, move time by hand and then
 * read positions, counters or the log. A step passes one frame of the given length, while advance
 * cuts its span into frames of the interval. The slide expectations rest on a view 640 units wide.
 */
#include "engine/Director.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/Actions.h"
#include "engine/Canvas.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/View.h"
#include "support/EngineTest.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// A scene that tells when it is destroyed.
class WatchedScene : public Scene {
 public:
  // The destructor writes through this pointer, so the flag must outlive the scene.
  static WatchedScene* create(bool* destroyed) {
    auto* scene = finishCreate(new (std::nothrow) WatchedScene());
    scene->destroyed_ = destroyed;
    return scene;
  }
  ~WatchedScene() override { *destroyed_ = true; }

 private:
  bool* destroyed_ = nullptr;
};

class DirectorTest : public testsupport::EngineTest {
 protected:
  // Members, not locals: the scene still running at the end is destroyed by the tear-down, after
  // the test body has returned.
  bool oldGone_ = false;
  bool newGone_ = false;
};

TEST_F(DirectorTest, SlideFromTheLeftTakesPointThreeSecondsThenDestroysTheOldScene) {
  director().runWithScene(WatchedScene::create(&oldGone_));
  Scene* next = WatchedScene::create(&newGone_);
  director().replaceScene(next, SlideFrom::Left, 0.3f);
  EXPECT_TRUE(director().isInTransition());
  // The new scene counts as the running one from the call itself, not from the end of the slide.
  EXPECT_EQ(director().getRunningScene(), next);
  advance(0.15);
  // The slide is linear from -640 to 0: half of the 0.3 seconds leaves it at -320.
  EXPECT_NEAR(next->getPosition().x, -320.0f, 0.5f);
  EXPECT_FALSE(oldGone_);
  advance(0.15);
  EXPECT_FALSE(director().isInTransition());
  EXPECT_FLOAT_EQ(next->getPosition().x, 0.0f);
  EXPECT_TRUE(oldGone_);
  EXPECT_FALSE(newGone_);
}

TEST_F(DirectorTest, SlideFromTheRightStartsBeyondTheRightEdge) {
  runNewScene();
  Scene* next = Scene::create();
  director().replaceScene(next, SlideFrom::Right, 0.3f);
  step(0.1);
  // One third of the slide is done after 0.1 of 0.3 seconds, so two thirds of the 640 units
  // remain, about 426.7.
  EXPECT_NEAR(next->getPosition().x, 640.0f * 2 / 3, 0.5f);
}

TEST_F(DirectorTest, DuringTheSlideTheNewSceneRunsTheOldStandsStillAndInputIsOff) {
  Scene* old = runNewScene();
  Node* oldNode = Node::create();
  old->addChild(oldNode);
  oldNode->runAction(MoveBy::create(1, {100, 0}));
  step(0.1);
  // Read after a first step, when the action is already under way, so standing still later means
  // it was paused and not that it had yet to begin.
  const float oldX = oldNode->getPosition().x;

  Scene* next = Scene::create();
  Node* newNode = Node::create();
  next->addChild(newNode);
  newNode->runAction(MoveBy::create(1, {100, 0}));
  director().replaceScene(next, SlideFrom::Left, 0.3f);
  step(0.1);
  EXPECT_FLOAT_EQ(oldNode->getPosition().x, oldX);
  EXPECT_NEAR(newNode->getPosition().x, 10.0f, 1e-3f);
  EXPECT_FALSE(director().getTouchDispatcher().isEnabled());
  // Together with the step of 0.1 this reaches the full 0.3 seconds, and the end of the slide
  // turns touches back on.
  advance(0.2);
  EXPECT_TRUE(director().getTouchDispatcher().isEnabled());
}

TEST_F(DirectorTest, StoppedFrameLoopDoesNothingUntilStartedAgain) {
  Scene* scene = runNewScene();
  Node* node = Node::create();
  scene->addChild(node);
  node->runAction(MoveBy::create(1, {60, 0}));
  director().stopAnimation();
  advance(5);
  EXPECT_FLOAT_EQ(node->getPosition().x, 0.0f);
  EXPECT_EQ(director().getFrameCount(), 0u);
  director().startAnimation();
  advance(0.5);
  // Half of the 60 units: the five seconds spent stopped are not caught up, or the action would
  // already have finished at 60.
  EXPECT_NEAR(node->getPosition().x, 30.0f, 1e-3f);
}

TEST_F(DirectorTest, AdvanceStepsWholeFramesOfTheInterval) {
  runNewScene();
  advance(1.0);
  EXPECT_EQ(director().getFrameCount(), 60u);
  advance(0.02);  // one frame and a short one
  EXPECT_EQ(director().getFrameCount(), 62u);
  // The short frame lasts only what is left, 0.02 - 1/60 or about 0.0033 seconds, so the total
  // matches the time asked for and not 62 whole frames.
  EXPECT_NEAR(director().getTotalTime(), 1.02, 1e-9);
}

TEST_F(DirectorTest, BadFrameTimesAreRefusedOrCutAndSaidOnce) {
  runNewScene();
  step(-1);
  step(std::numeric_limits<double>::quiet_NaN());
  step(std::numeric_limits<double>::infinity());
  EXPECT_DOUBLE_EQ(director().getTotalTime(), 0.0);
  EXPECT_EQ(logCount("is not a time"), 1);
  // A finite but huge time is cut to the maximum rather than refused, so two such steps add
  // exactly twice that maximum. As with the refused times, the repeat adds no second log line.
  step(1e9);
  step(1e9);
  EXPECT_DOUBLE_EQ(director().getTotalTime(), 2 * Director::kMaxFrameSeconds);
  EXPECT_EQ(logCount("too long"), 1);
}

TEST_F(DirectorTest, ObjectsNobodyAdoptedAreFreedAtTheEndOfTheFrame) {
  Scene* scene = runNewScene();
  Node* adopted = Node::create();
  scene->addChild(adopted);
  Node* loose = Node::create();
  loose->retain();  // a watcher's reference, to see the pool let go of its own
  EXPECT_EQ(loose->referenceCount(), 2);
  step(kFrame);
  EXPECT_EQ(loose->referenceCount(), 1);
  EXPECT_EQ(adopted->referenceCount(), 1);  // only the parent's now
  // Gives back the watcher's reference, the last one, which destroys the node.
  loose->release();
}

TEST_F(DirectorTest, TasksRunAtTheStartOfTheNextFrame) {
  runNewScene();
  int ran = 0;
  director().runOnNextFrame([&] {
    ++ran;
    // Queued while the tasks of this frame are running, so it waits for the next frame: the count
    // is 1 after the first step and 11 after the second.
    director().runOnNextFrame([&] { ran += 10; });
  });
  EXPECT_EQ(ran, 0);
  step(kFrame);
  EXPECT_EQ(ran, 1);
  step(kFrame);
  EXPECT_EQ(ran, 11);
}

TEST_F(DirectorTest, MissingImageIsNamedOnceAndTheSpriteStaysUsable) {
  Scene* scene = runNewScene();
  Sprite* sprite = Sprite::create("no/such/picture.png");
  ASSERT_NE(sprite, nullptr);
  scene->addChild(sprite);
  Sprite* again = Sprite::create("no/such/picture.png");
  scene->addChild(again);
  // Both sprites ask for the same missing path, yet the log names it once.
  EXPECT_EQ(logCount("no/such/picture.png"), 1);
  sprite->setPosition(10, 10);
  sprite->runAction(ScaleTo::create(0.1f, 2));
  advance(0.2);
  EXPECT_FLOAT_EQ(sprite->getScale(), 2.0f);
  // Without a texture the size stays empty, though actions still run; setting a texture that
  // exists gives the sprite its size.
  EXPECT_EQ(sprite->getContentSize(), Size());
  testsupport::addTexture("now/there.png", 8, 4, 0xFF00FF00);
  sprite->setTexture("now/there.png");
  EXPECT_EQ(sprite->getContentSize(), Size(8, 4));
}

TEST_F(DirectorTest, BoundingBoxFollowsAnchorScaleAndRotation) {
  testsupport::addTexture("test/box.png", 40, 20, 0xFFFFFFFF);
  Sprite* sprite = Sprite::create("test/box.png");
  sprite->setPosition(100, 100);
  Rect box = sprite->getBoundingBox();
  // The default anchor is the centre, so the origin lies half the size below and left of the
  // position: 100 - 20 and 100 - 10.
  EXPECT_EQ(box.origin, Vec2(80, 90));
  EXPECT_EQ(box.size, Size(40, 20));
  sprite->setScale(2, 0.5f);
  sprite->setRotation(90);
  box = sprite->getBoundingBox();
  // Scaling makes the box 80 by 10, and the quarter turn swaps the sides to 10 by 80.
  EXPECT_FLOAT_EQ(box.size.width, 10);
  EXPECT_FLOAT_EQ(box.size.height, 80);
  sprite->setAnchorPoint({0, 1});
  sprite->setRotation(0);
  sprite->setScale(1);
  box = sprite->getBoundingBox();
  // Anchored at its top left, the sprite hangs below its position: x stays 100 and y is 100 - 20.
  EXPECT_EQ(box.origin, Vec2(100, 80));
}

// The screen box goes through every ancestor: a parent's offset, scale and quarter turn.
TEST_F(DirectorTest, WorldBoundingBoxGoesThroughEveryAncestor) {
  testsupport::addTexture("test/box.png", 40, 20, 0xFFFFFFFF);
  Node* parent = Node::create();
  parent->setPosition(100, 200);
  parent->setScale(2);
  Sprite* sprite = Sprite::create("test/box.png");
  sprite->setPosition(10, 0);
  parent->addChild(sprite);
  Rect box = sprite->getWorldBoundingBox();
  // The parent's scale puts the sprite's centre at (100 + 2 * 10, 200) = (120, 200). Half of the
  // 80 by 40 box is then taken off, giving (80, 180).
  EXPECT_EQ(box.origin, Vec2(80, 180));
  EXPECT_EQ(box.size, Size(80, 40));
  EXPECT_EQ(sprite->getBoundingBox().size, Size(40, 20)) << "the parent's space is unscaled";
  parent->setRotation(90);
  box = sprite->getWorldBoundingBox();
  // Rotation is clockwise, so the offset (20, 0) turns into (0, -20) and the centre moves to (100,
  // 180). The box is now 40 by 80, which puts its origin at (80, 140).
  EXPECT_NEAR(box.origin.x, 80, 1e-3);
  EXPECT_NEAR(box.origin.y, 140, 1e-3);
  EXPECT_NEAR(box.size.width, 40, 1e-3);
  EXPECT_NEAR(box.size.height, 80, 1e-3);
}

}  // namespace

namespace {

// A reset is the state of a new process: the next run does not inherit the last one's
// background (a script or test that set one would tint every later run in the process).
TEST_F(DirectorTest, AResetForgetsTheClearColour) {
  director().setClearColor({0, 0, 255});
  director().reset();
  director().setView(std::make_unique<OffscreenView>(8, 8, true));
  runNewScene();
  step(1.0 / 60.0);
  ASSERT_NE(director().getCanvas(), nullptr);
  // Opaque black is the default background; a blue that survived the reset would read 0xFF0000FF
  // here.
  EXPECT_EQ(director().getCanvas()->pixelAt(4, 4), 0xFF000000u);
}

}  // namespace
