// A parent that cascades its opacity fades its children as they are drawn (and, while the chain
// of parents cascades, its grandchildren); one that does not leaves them as they are.
#include <gtest/gtest.h>

#include "engine/Actions.h"
#include "engine/Canvas.h"
#include "engine/Sprite.h"
#include "support/EngineTest.h"

namespace {

using testsupport::addTexture;

class CascadeOpacityTest : public testsupport::EngineTest {
 protected:
  CascadeOpacityTest() : EngineTest(64, 64, true) {}
};

TEST_F(CascadeOpacityTest, TheDisplayedOpacityIsTheProductAlongTheCascadingParents) {
  engine::Scene* scene = runNewScene();
  engine::Node* top = engine::Node::create();
  engine::Node* middle = engine::Node::create();
  engine::Node* child = engine::Node::create();
  scene->addChild(top);
  top->addChild(middle);
  middle->addChild(child);
  top->setOpacity(128);
  middle->setOpacity(128);
  child->setOpacity(255);
  EXPECT_EQ(child->getDisplayedOpacity(), 255);  // nothing cascades by default
  middle->setCascadeOpacityEnabled(true);
  EXPECT_EQ(child->getDisplayedOpacity(), 128);
  EXPECT_EQ(middle->getDisplayedOpacity(), 128);  // its own parent does not cascade
  top->setCascadeOpacityEnabled(true);
  EXPECT_EQ(child->getDisplayedOpacity(), 64);
  EXPECT_EQ(middle->getDisplayedOpacity(), 64);
  middle->setOpacity(0);
  EXPECT_EQ(child->getDisplayedOpacity(), 0);
}

// As drawn: a white square on black, its parent fading out, is grey half way and gone at the end.
TEST_F(CascadeOpacityTest, AChildIsDrawnFadedByItsFadingParent) {
  addTexture("white-square.png", 16, 16, 0xFFFFFFFFu);
  engine::Scene* scene = runNewScene();
  engine::Sprite* parent = engine::Sprite::create("white-square.png");
  engine::Sprite* child = engine::Sprite::create("white-square.png");
  parent->setPosition(16, 32);
  parent->setCascadeOpacityEnabled(true);
  parent->addChild(child);
  child->setPosition(48, 8);  // at (56, 32) on the screen, clear of the parent
  scene->addChild(parent);
  parent->runAction(engine::FadeOut::create(1.0f));
  advance(0.5);
  const engine::Canvas* canvas = director().getCanvas();
  ASSERT_NE(canvas, nullptr);
  const int half = canvas->pixelAt(56, 31) & 0xFF;
  EXPECT_NEAR(half, 128, 12);
  advance(0.6);
  EXPECT_EQ(canvas->pixelAt(56, 31) & 0xFF, 0u);
}

}  // namespace
