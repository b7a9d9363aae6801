/*
 * Drives engine actions with virtual time and checks when callbacks fire and which values nodes
 * reach. A test puts a node into a running scene, starts an action on it, moves time on with step
 * for a single frame or advance for a longer span, and then reads the node. The cases cover time
 * carried over between the steps of a sequence, easing, parallel actions, stopping, and actions on
 * nodes that are destroyed or not yet in the scene.
 */
#include "engine/Actions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Node.h"
#include "engine/Scheduler.h"
#include "engine/View.h"
#include "support/EngineTest.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

class ActionsTest : public testsupport::EngineTest {
 protected:
  // The node goes into the running scene because actions do not progress outside it. The scene
  // then holds the only reference, so removing the node from its parent destroys it.
  Node* runningNode() {
    Node* node = Node::create();
    runNewScene()->addChild(node);
    return node;
  }

  // Ten 0.1 s waits, each followed by a callback that notes the virtual time it fired at.
  Sequence* tenTenths(std::vector<double>& firedAt) {
    // The callbacks hold firedAt by reference, so the caller's vector must outlive the running
    // sequence.
    return Sequence::create({
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
        Wait::create(0.1f), CallBack::create([&] { firedAt.push_back(now()); }),
    });
  }

  // The total already includes the current frame when a callback runs: the first callback of the
  // chain sees 0.1, not the time one frame earlier.
  double now() { return director().getTotalTime(); }
};

TEST_F(ActionsTest, ChainOfTenthsAtSixtyFramesFiresOnTheExactFrames) {
  Node* node = runningNode();
  std::vector<double> firedAt;
  node->runAction(tenTenths(firedAt));
  // The last callback is due at 1.0 s; the extra 0.2 s lets a late one still be recorded and then
  // fail on its time.
  advance(1.2);
  ASSERT_EQ(firedAt.size(), 10u);
  for (size_t k = 0; k < firedAt.size(); ++k) {
    // Every 0.1 s is exactly six frames: no frame is lost to rounding anywhere in the chain.
    EXPECT_NEAR(firedAt[k], 0.1 * static_cast<double>(k + 1), 1e-9) << "callback " << k;
  }
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionsTest, ChainOfTenthsAtIrregularFramesCarriesLeftoverTime) {
  Node* node = runningNode();
  std::vector<double> firedAt;
  node->runAction(tenTenths(firedAt));
  const double frames[] = {0.031, 0.007, 0.05, 0.016, 0.044, 0.023, 0.012, 0.038};
  double longest = 0;
  // The bound on i ends the loop if callbacks stop coming. With these frames time runs 0.031,
  // 0.038, 0.088, 0.104, so the first callback, due at 0.1, fires 0.004 s late, and that rest must
  // count towards the next wait.
  for (int i = 0; firedAt.size() < 10 && i < 1000; ++i) {
    const double dt = frames[i % 8];
    longest = std::max(longest, dt);
    step(dt);
  }
  ASSERT_EQ(firedAt.size(), 10u);
  for (size_t k = 0; k < firedAt.size(); ++k) {
    const double due = 0.1 * static_cast<double>(k + 1);
    // Fired in the first frame that reaches its due time, never before and never a frame late.
    EXPECT_GE(firedAt[k], due - 1e-9) << "callback " << k;
    EXPECT_LT(firedAt[k], due + longest) << "callback " << k;
    if (k > 0) {
      EXPECT_GE(firedAt[k], firedAt[k - 1]);
    }
  }
  // Ten waits may together be late by less than one frame. If each wait dropped its rest, the
  // delays would add up along the chain.
  EXPECT_LT(firedAt.back() - 1.0, longest);
}

TEST_F(ActionsTest, LeftoverOfOneStepAdvancesTheNextInTheSameFrame) {
  Node* node = runningNode();
  node->runAction(Sequence::create({Wait::create(0.1f), MoveTo::create(0.5f, {100, 0})}));
  step(0.35);
  EXPECT_NEAR(node->getPosition().x, 50.0f, 1e-3f);  // 0.25 s of the 0.5 s move
  step(0.25);
  EXPECT_FLOAT_EQ(node->getPosition().x, 100.0f);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

// The members are plain function pointers, so the lambdas in the table cannot capture anything.
// The action is made through a function so that it is created only after the director has been
// reset for its case.
struct Midway {
  const char* name;
  Action* (*make)();
  float (*read)(const Node&);
  float atHalf;
  float atEnd;
};

TEST_F(ActionsTest, TimedActionsReachHalfwayAndEndValues) {
  // Expected values follow from the start state set in the loop: x 20, y 10, rotation 30, opacity
  // 200, scale 1. Halfway from 20 to 200 is 110, 10 moved by half of -100 is -40, 30 plus half of
  // 90 is 75. Fading in runs from 200 to 255, so half is 227.5, listed as 228.
  const Midway cases[] = {
      {"move to",
       []() -> Action* {
         return MoveTo::create(1, {200, -100});
       },
       [](const Node& n) { return n.getPosition().x; }, 110, 200},
      {"move by",
       []() -> Action* {
         return MoveBy::create(1, {0, -100});
       },
       [](const Node& n) { return n.getPosition().y; }, -40, -90},
      {"scale to", []() -> Action* { return ScaleTo::create(1, 3); },
       [](const Node& n) { return n.getScaleX(); }, 2, 3},
      {"scale to x/y", []() -> Action* { return ScaleTo::create(1, 1.5f, 0); },
       [](const Node& n) { return n.getScaleY(); }, 0.5f, 0},
      {"rotate by", []() -> Action* { return RotateBy::create(1, 90); },
       [](const Node& n) { return n.getRotation(); }, 75, 120},
      {"fade out", []() -> Action* { return FadeOut::create(1); },
       [](const Node& n) { return static_cast<float>(n.getOpacity()); }, 100, 0},
      {"fade in", []() -> Action* { return FadeIn::create(1); },
       [](const Node& n) { return static_cast<float>(n.getOpacity()); }, 228, 255},
  };
  for (const Midway& c : cases) {
    SCOPED_TRACE(c.name);
    director().reset();
    director().setView(std::make_unique<OffscreenView>(640, 1136, false));
    Node* node = runningNode();
    // Start values other than zero tell actions that add to the current value from those that head
    // for a fixed one.
    node->setPosition(20, 10);
    node->setRotation(30);
    node->setOpacity(200);
    node->runAction(c.make());
    advance(0.5);
    EXPECT_NEAR(c.read(*node), c.atHalf, 1.0f);
    // This goes to 1.1 s, past the end of the action, so the value must stop at its end and not
    // run on.
    advance(0.6);
    EXPECT_FLOAT_EQ(c.read(*node), c.atEnd);
  }
}

TEST_F(ActionsTest, RotationsAddUpPastAFullTurn) {
  Node* node = runningNode();
  for (int i = 0; i < 5; ++i) {
    node->runAction(RotateBy::create(0.1f, 90));
    advance(0.1);
  }
  // Five quarter turns give 450; the angle is not wrapped at 360.
  EXPECT_FLOAT_EQ(node->getRotation(), 450.0f);
}

TEST(Easing, KnownValues) {
  struct Point {
    Ease curve;
    float t;
    float expected;
  };
  // The exponential curve is 1 - 2^(-10t): 0.5 gives 1 - 1/32 = 0.96875 and 0.1 gives 0.5. The
  // sine curve at a third is sin(30°) = 0.5. The back curve leaves the range 0 to 1 on both sides,
  // by the same amount at 0.25 and 0.75.
  const Point points[] = {
      {Ease::Linear, 0.3f, 0.3f},
      {Ease::ExponentialOut, 0.5f, 0.96875f},
      {Ease::ExponentialOut, 0.1f, 0.5f},
      {Ease::SineInOut, 0.5f, 0.5f},
      {Ease::SineInOut, 0.25f, 0.14644661f},
      {Ease::SineOut, 0.5f, 0.70710678f},
      {Ease::SineOut, 1.0f / 3.0f, 0.5f},
      {Ease::BackInOut, 0.25f, -0.09968184f},
      {Ease::BackInOut, 0.5f, 0.5f},
      {Ease::BackInOut, 0.75f, 1.09968184f},
  };
  for (const Point& p : points) {
    EXPECT_NEAR(easeValue(p.curve, p.t), p.expected, 1e-5f)
        << "curve " << static_cast<int>(p.curve) << " at " << p.t;
  }
  for (Ease curve :
       {Ease::Linear, Ease::ExponentialOut, Ease::SineInOut, Ease::SineOut, Ease::BackInOut}) {
    EXPECT_NEAR(easeValue(curve, 0), 0, 1e-6f);
    // The plain exponential formula gives about 0.99902 at 1, outside this tolerance, so the curve
    // has to end on exactly 1 for a move to land on its target.
    EXPECT_NEAR(easeValue(curve, 1), 1, 1e-6f);
  }
}

TEST_F(ActionsTest, EasedMoveFollowsItsCurveAndEndsExactly) {
  Node* node = runningNode();
  node->runAction(Eased::create(Ease::ExponentialOut, MoveTo::create(1, {100, 0})));
  advance(0.5);
  // Half the time gives 0.96875 of the way, and so 96.875 of 100.
  EXPECT_NEAR(node->getPosition().x, 96.875f, 0.01f);
  advance(0.5);
  EXPECT_FLOAT_EQ(node->getPosition().x, 100.0f);
}

TEST_F(ActionsTest, TogetherRunsItsActionsSideBySideForTheLongest) {
  Node* node = runningNode();
  node->setScale(0.2f);
  node->runAction(Together::create({ScaleTo::create(0.4f, 1.0f), FadeOut::create(0.65f)}));
  advance(0.4);
  EXPECT_FLOAT_EQ(node->getScale(), 1.0f);
  EXPECT_GT(node->getOpacity(), 0);
  // The group counts as one action and keeps running while its longest member does: the scale is
  // done after 0.4 s, the fade needs 0.65 s.
  EXPECT_EQ(node->getNumberOfRunningActions(), 1);
  advance(0.25);
  EXPECT_EQ(node->getOpacity(), 0);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionsTest, StoppingDropsPendingCallbacks) {
  Node* node = runningNode();
  int calls = 0;
  node->runAction(Sequence::create({Wait::create(0.5f), CallBack::create([&] { ++calls; })}));
  advance(0.25);
  node->stopAllActions();
  // Time runs well past the 0.5 s at which the callback was due, so a merely delayed call would
  // show up too.
  advance(1.0);
  EXPECT_EQ(calls, 0);
}

TEST_F(ActionsTest, CallbackThatStopsItsOwnNodeEndsTheSequenceThere) {
  Node* node = runningNode();
  int later = 0;
  // No wait separates the two callbacks, so both are due in the same frame. The sequence must
  // notice the stop between them, while it is still being stepped itself.
  node->runAction(Sequence::create(
      {CallBack::create([node] { node->stopAllActions(); }), CallBack::create([&] { ++later; })}));
  advance(0.1);
  EXPECT_EQ(later, 0);
  EXPECT_EQ(node->getNumberOfRunningActions(), 0);
}

TEST_F(ActionsTest, CallbackReceivesTheNodeThatRanIt) {
  Node* node = runningNode();
  Node* sender = nullptr;
  node->runAction(CallBack::createWithSender([&](Node* from) { sender = from; }));
  step(kFrame);
  EXPECT_EQ(sender, node);
}

TEST_F(ActionsTest, DestroyingANodeStopsItsActions) {
  Node* node = runningNode();
  int calls = 0;
  node->runAction(Sequence::create({Wait::create(0.2f), CallBack::create([&] { ++calls; })}));
  node->removeFromParent();  // the scene held the only reference
  advance(0.5);
  EXPECT_EQ(calls, 0);
  // The count shows that the action has left the manager, not just that its callback stayed quiet.
  EXPECT_EQ(director().getActionManager().size(), 0);
}

TEST_F(ActionsTest, ActionsOfANodeOutsideTheRunningSceneWaitForIt) {
  Scene* scene = runNewScene();
  Node* node = Node::create();
  node->retain();  // nobody adopts it yet: without this the frame's end would free it
  node->runAction(MoveTo::create(0.5f, {100, 0}));
  advance(1.0);
  EXPECT_FLOAT_EQ(node->getPosition().x, 0.0f);
  scene->addChild(node);
  // Release only after addChild: by then the scene holds its own reference, while the other order
  // would give up the last one.
  node->release();
  advance(0.25);
  // Half of the 0.5 s move is done. Had the second spent outside the scene counted, the node would
  // already be at 100.
  EXPECT_NEAR(node->getPosition().x, 50.0f, 1e-3f);
}

TEST_F(ActionsTest, ActionStartedByACallbackBeginsInTheNextFrame) {
  Node* node = runningNode();
  Node* other = Node::create();
  // The second node needs a place in the running scene too, or its move would not progress at all.
  node->getParent()->addChild(other);
  node->runAction(CallBack::create([other] { other->runAction(MoveBy::create(0.1f, {60, 0})); }));
  step(kFrame);
  EXPECT_FLOAT_EQ(other->getPosition().x, 0.0f);
  step(kFrame);
  // The move covers 60 units in 0.1 s, which is six frames, so its first frame brings 10. Starting
  // it in the callback's own frame would already have moved the node at the check above.
  EXPECT_NEAR(other->getPosition().x, 10.0f, 1e-3f);
}

}  // namespace
