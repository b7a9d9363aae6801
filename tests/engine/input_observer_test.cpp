/*
 * Records what an InputObserver is told while a scene runs, beside what the scene's own touch
 * listener receives. The fixture installs one Listener on the director; touches enter through the
 * dispatcher and frames through step, and each one heard becomes a line of text. Touches from
 * outside are heard as given even if refused, while the engine's own cancellations reach only the
 * scene. Resetting the director tells the observer that the run ends and then lets go of it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/InputObserver.h"
#include "engine/Scene.h"
#include "engine/Touch.h"
#include "engine/View.h"
#include "support/EngineTest.h"

using namespace engine;

namespace {

// Notes what it hears as text, and what the director runs when the run ends.
class Listener final : public InputObserver {
 public:
  void touchArrived(TouchPhase phase, int id, float x, float y) override {
    // Indexed by the phase's number, so the words must stay in the order of TouchPhase.
    static const char* names[] = {"began", "moved", "ended", "cancelled", "cancelled-all"};
    heard.push_back(std::string(names[static_cast<int>(phase)]) + " " + std::to_string(id) + " " +
                    number(x) + "," + number(y));
  }
  void frameStarting(double dt) override { heard.push_back("frame " + number(dt)); }
  void runEnding() override {
    ++endings;
    // Asks the director during the call itself, to show that the scene is still running when the
    // end is announced.
    sceneAtEnd = Director::getInstance()->getRunningScene() != nullptr;
  }

  static std::string number(double value) {
    // A NaN may print with or without a sign depending on the C library, so it gets one fixed
    // spelling.
    if (std::isnan(value)) {
      return "nan";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
  }

  std::vector<std::string> heard;
  int endings = 0;
  bool sceneAtEnd = false;
};

class InputObserverTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    scene = runNewScene();
    auto* listenerNode = Layer::create();
    scene->addChild(listenerNode);
    auto* touchListener = MultiTouchListener::create();
    touchListener->onTouchesBegan = [this](const std::vector<Touch*>&, Event*) {
      delivered.push_back("began");
    };
    touchListener->onTouchesCancelled = [this](const std::vector<Touch*>&, Event*) {
      delivered.push_back("cancelled");
    };
    touches().addListener(touchListener, listenerNode);
    director().setInputObserver(&listener);
  }
  void TearDown() override {
    // The listener is a member of this fixture, so the director must drop its pointer before the
    // fixture goes away.
    director().setInputObserver(nullptr);
    EngineTest::TearDown();
  }
  TouchDispatcher& touches() { return director().getTouchDispatcher(); }

  Scene* scene = nullptr;
  Listener listener;
  std::vector<std::string> delivered;
};

TEST_F(InputObserverTest, HearsTouchesAndFramesInOrderAsGivenEvenWhenTheyAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  touches().touchBegan(3, 10, 20);
  step(0.25);
  touches().touchMoved(3, 11.5f, 21);
  touches().touchMoved(7, 1, 1);  // no such finger: refused, still heard
  touches().touchEnded(3, nan, 5);
  step(-1);  // refused by the director as a time, still heard as given
  // A cancellation carries no position, and cancelAll no id either; they are heard with zeros in
  // those places.
  touches().touchCancelled(4);
  touches().cancelAll();
  EXPECT_EQ(listener.heard,
            (std::vector<std::string>{"began 3 10,20", "frame 0.25", "moved 3 11.5,21",
                                      "moved 7 1,1", "ended 3 nan,5", "frame -1", "cancelled 4 0,0",
                                      "cancelled-all 0 0,0"}));
}

TEST_F(InputObserverTest, DoesNotHearTheEnginesOwnCancellations) {
  touches().touchBegan(1, 10, 10);
  touches().touchBegan(1, 12, 12);  // a lost end: the engine cancels the old touch itself
  director().replaceScene(Scene::create(), SlideFrom::Left, 0.3f);  // ends every touch
  // The second began for id 1 first cancels the old touch, and replacing the scene cancels the new
  // one: four deliveries from two reported touches.
  EXPECT_EQ(delivered, (std::vector<std::string>{"began", "cancelled", "began", "cancelled"}));
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"began 1 10,10", "began 1 12,12"}));
}

TEST_F(InputObserverTest, FramesOfAStoppedLoopAreNotHeardForTheyDoNothing) {
  director().stopAnimation();
  step(0.5);
  director().startAnimation();
  step(0.125);
  EXPECT_EQ(listener.heard, (std::vector<std::string>{"frame 0.125"}));
}

TEST_F(InputObserverTest, ResetEndsTheRunWhileItsSceneStandsThenForgetsTheObserver) {
  director().reset();
  EXPECT_EQ(listener.endings, 1);
  EXPECT_TRUE(listener.sceneAtEnd);
  EXPECT_EQ(director().getInputObserver(), nullptr);
  // A new view and scene run after the reset, but the frame, the touch and the second reset must
  // no longer reach the listener.
  director().setView(std::make_unique<OffscreenView>(64, 64, false));
  runNewScene();
  step(0.1);
  touches().touchBegan(1, 5, 5);
  director().reset();
  EXPECT_TRUE(listener.heard.empty());
  EXPECT_EQ(listener.endings, 1);
}

TEST_F(InputObserverTest, AButtonKeepsTheNameOfItsImageEvenWhenTheImageIsMissing) {
  Button* button = Button::create("no/such/image.png", "no/such/pressed.png", [] {});
  EXPECT_EQ(button->getNormalImage(), "no/such/image.png");
  EXPECT_EQ(button->getContentSize().width, 0);
}

}  // namespace
