#include "engine/Touch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/Button.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "support/EngineTest.h"

using namespace engine;

namespace {

class TouchTest : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    testsupport::addTexture("test/button.png", 100, 50, 0xFFFFFFFF);
    testsupport::addTexture("test/button_down.png", 100, 50, 0xFF808080);
    scene = runNewScene();
    layer = Layer::create();
    scene->addChild(layer);
    auto* listener = MultiTouchListener::create();
    auto record = [this](const char* kind) {
      return [this, kind](const std::vector<Touch*>& touches, Event*) {
        const Vec2 at = touches.front()->getLocation();
        heard.push_back(std::string(kind) + " " + std::to_string(static_cast<int>(at.x)) + "," +
                        std::to_string(static_cast<int>(at.y)));
      };
    };
    listener->onTouchesBegan = record("began");
    listener->onTouchesMoved = record("moved");
    listener->onTouchesEnded = record("ended");
    director().getTouchDispatcher().addListener(listener, layer);
  }

  Button* addButton(ButtonGroup* group, float x, float y, std::string name, int z = 0) {
    Button* button = Button::create("test/button.png", "test/button_down.png",
                                    [this, name] { taps.push_back(name); });
    button->setPosition(x, y);
    group->addButton(button, z);
    return button;
  }

  ButtonGroup* addGroup(int z = 0) {
    ButtonGroup* group = ButtonGroup::create();
    layer->addChild(group, z);
    return group;
  }

  void tap(float x, float y) {
    touches().touchBegan(1, x, y);
    touches().touchEnded(1, x, y);
  }
  TouchDispatcher& touches() { return director().getTouchDispatcher(); }

  Scene* scene = nullptr;
  Layer* layer = nullptr;
  std::vector<std::string> heard;
  std::vector<std::string> taps;
};

TEST_F(TouchTest, ListenerHearsTouchesWithPixelLocations) {
  touches().touchBegan(7, 10, 20);
  touches().touchMoved(7, 30, 40);
  touches().touchEnded(7, 31, 41);
  EXPECT_EQ(heard, (std::vector<std::string>{"began 10,20", "moved 30,40", "ended 31,41"}));
}

TEST_F(TouchTest, ButtonTapsOnLiftAndShowsPressedWhileHeld) {
  ButtonGroup* group = addGroup();
  Button* button = addButton(group, 200, 300, "play");
  touches().touchBegan(1, 200, 300);
  EXPECT_TRUE(button->isSelected());
  EXPECT_TRUE(taps.empty());
  touches().touchEnded(1, 201, 301);
  EXPECT_FALSE(button->isSelected());
  EXPECT_EQ(taps, std::vector<std::string>{"play"});
  EXPECT_TRUE(heard.empty()) << "a touch on a button is swallowed";
}

TEST_F(TouchTest, FingerSlidOffTheButtonMakesNoTapAndStaysSwallowed) {
  addButton(addGroup(), 200, 300, "play");
  touches().touchBegan(1, 200, 300);
  touches().touchMoved(1, 500, 900);
  touches().touchEnded(1, 500, 900);
  EXPECT_TRUE(taps.empty());
  EXPECT_TRUE(heard.empty());
}

TEST_F(TouchTest, ButtonGroupOffsetMovesItsButtons) {
  ButtonGroup* group = addGroup();
  addButton(group, 200, 300, "offset");
  group->setPosition(-640, 0);  // parked off screen, as a menu waiting to slide in
  tap(200, 300);
  EXPECT_TRUE(taps.empty());
  tap(200 - 640, 300);
  EXPECT_EQ(taps, std::vector<std::string>{"offset"});
}

TEST_F(TouchTest, ButtonsThatCannotBeSeenTakeNoTaps) {
  struct Case {
    const char* name;
    void (*hide)(ButtonGroup*, Button*);
  };
  const Case cases[] = {
      {"hidden button", [](ButtonGroup*, Button* b) { b->setVisible(false); }},
      {"hidden group", [](ButtonGroup* g, Button*) { g->setVisible(false); }},
      {"button scaled to 0", [](ButtonGroup*, Button* b) { b->setScale(0); }},
      {"button squashed flat", [](ButtonGroup*, Button* b) { b->setScale(1.5f, 0); }},
      {"parent scaled to 0", [](ButtonGroup* g, Button*) { g->setScale(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    heard.clear();
    taps.clear();
    ButtonGroup* group = addGroup();
    Button* button = addButton(group, 320, 568, c.name);
    c.hide(group, button);
    tap(320, 568);
    EXPECT_TRUE(taps.empty());
    EXPECT_EQ(heard.size(), 2u) << "the touch falls through to the listener";
    group->removeFromParent();
  }
}

TEST_F(TouchTest, FrontMostButtonTakesTheTap) {
  ButtonGroup* back = addGroup(2);
  ButtonGroup* front = addGroup(10);
  addButton(back, 320, 568, "title");
  addButton(front, 330, 570, "panel");
  tap(325, 568);
  EXPECT_EQ(taps, std::vector<std::string>{"panel"});
  front->setPosition(640, 0);  // the panel slides away: the title button answers again
  tap(325, 568);
  EXPECT_EQ(taps, (std::vector<std::string>{"panel", "title"}));
}

TEST_F(TouchTest, ButtonAtNamesTheButtonATouchWouldLandOnWithoutTouching) {
  ButtonGroup* back = addGroup(2);
  ButtonGroup* front = addGroup(10);
  Button* title = addButton(back, 320, 568, "title");
  Button* panel = addButton(front, 330, 570, "panel");
  EXPECT_EQ(touches().buttonAt({325, 568}), panel);
  EXPECT_EQ(touches().buttonAt({275, 568}), title) << "only the title button lies there";
  EXPECT_EQ(touches().buttonAt({100, 100}), nullptr);
  panel->setScale(0);
  EXPECT_EQ(touches().buttonAt({325, 568}), title);
  back->setVisible(false);
  EXPECT_EQ(touches().buttonAt({325, 568}), nullptr);
  EXPECT_TRUE(taps.empty());
  EXPECT_TRUE(heard.empty()) << "asking delivers nothing";
}

TEST_F(TouchTest, WithinOneGroupTheLaterOrHigherButtonIsInFront) {
  ButtonGroup* group = addGroup();
  addButton(group, 320, 568, "upper", 5);
  addButton(group, 320, 568, "lower", 0);
  tap(320, 568);
  EXPECT_EQ(taps, std::vector<std::string>{"upper"});
}

TEST_F(TouchTest, NonFiniteTouchesAreRefusedAndFarOnesPulledIn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  touches().touchBegan(1, nan, 10);
  touches().touchBegan(2, 10, inf);
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(logCount("not a number"), 1);
  touches().touchBegan(3, 1e30f, -1e30f);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_EQ(heard[0], "began 1280,-1136");
  EXPECT_EQ(logCount("far outside"), 1);
  touches().touchEnded(3, 5, 5);
  EXPECT_EQ(touches().activeTouchCount(), 0);
}

TEST_F(TouchTest, SeveralFingersAreFollowedApart) {
  touches().touchBegan(1, 10, 10);
  touches().touchBegan(2, 20, 20);
  touches().touchMoved(2, 25, 25);
  touches().touchEnded(1, 11, 11);
  touches().touchEnded(2, 26, 26);
  EXPECT_EQ(heard, (std::vector<std::string>{"began 10,10", "began 20,20", "moved 25,25",
                                             "ended 11,11", "ended 26,26"}));
  touches().touchEnded(2, 0, 0);  // unknown finger: nothing
  EXPECT_EQ(heard.size(), 5u);
}

TEST_F(TouchTest, ListenerOfANodeThatLeftTheSceneHearsNothing) {
  layer->removeFromParent();
  touches().touchBegan(1, 10, 10);
  EXPECT_TRUE(heard.empty());
}

}  // namespace
