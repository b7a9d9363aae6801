// A frame that would look like the last one drawn is neither drawn nor presented; every change
// of what is shown draws the next frame, and the frame drawn is the one a full redraw gives.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/Actions.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Files.h"
#include "engine/Label.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "support/EngineTest.h"
#include "support/TemporaryDir.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// Counts the frames handed to it.
class CountingView final : public View {
 public:
  CountingView(int width, int height, int* presents)
      : View("counting"), width_(width), height_(height), presents_(presents) {}
  Size getFrameSize() const override {
    return Size(static_cast<float>(width_), static_cast<float>(height_));
  }
  void present(const Canvas&) override { ++*presents_; }

 private:
  int width_;
  int height_;
  int* presents_;
};

class UnchangedFrameTest : public testsupport::EngineTest {
 protected:
  UnchangedFrameTest() : EngineTest(48, 32, true) {}

  void SetUp() override {
    EngineTest::SetUp();
    director().setView(std::make_unique<CountingView>(48, 32, &presents_));
    testsupport::addTexture("test/red.png", 8, 8, 0xFFFF0000);
    testsupport::addTexture("test/green.png", 8, 8, 0xFF00FF00);
    testsupport::addTexture("test/blue.png", 6, 6, 0xFF0000FF);
    // Two glyph cells: ' ' clear, '!' white.
    Image atlas = testsupport::solidImage(8, 4, 0);
    for (int y = 0; y < 4; ++y) {
      for (int x = 4; x < 8; ++x) {
        atlas.pixels[static_cast<size_t>(y * 8 + x)] = 0xFFFFFFFF;
      }
    }
    TextureCache::shared().add("test/glyphs.png", atlas);

    scene_ = runNewScene();
    group_ = Node::create();
    group_->setPosition(2, 2);
    scene_->addChild(group_);
    back_ = Sprite::create("test/red.png");
    back_->setPosition(10, 10);
    group_->addChild(back_, 0);
    front_ = Sprite::create("test/green.png");
    front_->setPosition(12, 12);
    group_->addChild(front_, 1);
    label_ = CharMapLabel::create("! !", "test/glyphs.png", 4, 4, ' ');
    label_->setPosition(30, 20);
    scene_->addChild(label_);
    button_ = Button::create("test/red.png", "test/blue.png", [] {});
    button_->setPosition(40, 8);
    scene_->addChild(button_);
    step(kFrame);
    ASSERT_EQ(director().getDrawnFrames(), 1u);
  }

  // Steps a frame and tells whether it was drawn.
  bool drawsNextFrame() {
    const uint64_t before = director().getDrawnFrames();
    step(kFrame);
    return director().getDrawnFrames() != before;
  }

  std::vector<uint32_t> pixels() {
    const Canvas* canvas = director().getCanvas();
    return canvas != nullptr
               ? std::vector<uint32_t>(canvas->pixels(),
                                       canvas->pixels() + canvas->width() * canvas->height())
               : std::vector<uint32_t>();
  }

  // What the canvas holds equals what drawing the frame afresh gives (a frame of no time, so
  // that nothing moves meanwhile).
  void expectCanvasIsAFullRedraw(const std::string& what) {
    const std::vector<uint32_t> shown = pixels();
    director().setDrawsUnchangedFrames(true);
    step(0);
    director().setDrawsUnchangedFrames(false);
    EXPECT_EQ(shown, pixels()) << what;
  }

  int presents_ = 0;
  Scene* scene_ = nullptr;
  Node* group_ = nullptr;
  Sprite* back_ = nullptr;
  Sprite* front_ = nullptr;
  CharMapLabel* label_ = nullptr;
  Button* button_ = nullptr;
};

TEST_F(UnchangedFrameTest, AStillSceneIsDrawnAndPresentedOnceWhileItsTimeRuns) {
  int ticks = 0;
  scene_->schedule([&ticks](float) { ++ticks; }, 0, "tick");
  const double before = director().getTotalTime();
  advance(2.0);
  EXPECT_EQ(director().getDrawnFrames(), 1u);
  EXPECT_EQ(director().getPresentedFrames(), 1u);
  EXPECT_EQ(presents_, 1);
  EXPECT_NEAR(director().getTotalTime() - before, 2.0, 1e-9) << "time runs as ever";
  EXPECT_EQ(ticks, 120) << "timers run as ever";
  ASSERT_TRUE(director().presentAgain());
  EXPECT_EQ(presents_, 2) << "the last frame again, for a window that lost it";
  EXPECT_EQ(director().getDrawnFrames(), 1u);
}

TEST_F(UnchangedFrameTest, EveryChangeOfWhatIsShownDrawsTheNextFrame) {
  struct Change {
    const char* what;
    std::function<void()> apply;
  };
  Sprite* extra = nullptr;
  const std::vector<Change> changes = {
      {"position", [&] { back_->setPosition(11, 10); }},
      {"position of a parent", [&] { group_->setPosition(3, 2); }},
      {"anchor point",
       [&] {
         back_->setAnchorPoint({0, 0});
       }},
      {"scale", [&] { back_->setScale(1.5f); }},
      {"scale x alone", [&] { back_->setScaleX(2); }},
      {"scale y alone", [&] { back_->setScaleY(0.5f); }},
      {"rotation", [&] { front_->setRotation(30); }},
      {"hidden", [&] { front_->setVisible(false); }},
      {"shown", [&] { front_->setVisible(true); }},
      {"opacity", [&] { front_->setOpacity(128); }},
      {"tint",
       [&] {
         front_->setColor({255, 0, 0});
       }},
      {"z order", [&] { back_->setLocalZOrder(2); }},
      {"content size",
       [&] {
         group_->setContentSize({10, 10});
       }},
      {"texture", [&] { back_->setTexture("test/blue.png"); }},
      {"label text", [&] { label_->setString("!!"); }},
      {"button pressed", [&] { button_->setSelected(true); }},
      {"button released", [&] { button_->setSelected(false); }},
      {"child added",
       [&] {
         extra = Sprite::create("test/blue.png");
         extra->setPosition(4, 24);
         scene_->addChild(extra);
       }},
      {"child removed", [&] { extra->removeFromParent(); }},
      {"children removed", [&] { group_->removeAllChildren(); }},
      {"clear colour",
       [&] {
         director().setClearColor({0, 0, 80});
       }},
      {"an action moving a node",
       [&] {
         label_->runAction(MoveBy::create(1, {5, 0}));
       }},
  };
  for (const Change& change : changes) {
    change.apply();
    EXPECT_TRUE(drawsNextFrame()) << change.what;
    expectCanvasIsAFullRedraw(change.what);
    label_->stopAllActions();
    EXPECT_FALSE(drawsNextFrame()) << change.what << ": drawn once, then still";
  }
  EXPECT_EQ(director().getPresentedFrames(), director().getDrawnFrames());
}

TEST_F(UnchangedFrameTest, SettingTheValuesANodeAlreadyHasDrawsNothing) {
  // What an update or an action does every frame: the same position, scale, text and so on.
  scene_->schedule(
      [this](float) {
        back_->setPosition(back_->getPosition());
        back_->setScale(back_->getScaleX(), back_->getScaleY());
        back_->setRotation(back_->getRotation());
        back_->setVisible(true);
        back_->setOpacity(back_->getOpacity());
        back_->setColor(back_->getColor());
        back_->setLocalZOrder(back_->getLocalZOrder());
        back_->setAnchorPoint(back_->getAnchorPoint());
        back_->setTexture("test/red.png");
        label_->setString("! !");
        button_->setSelected(false);
        director().setClearColor(director().getClearColor());
      },
      0, "same");
  advance(1.0);
  EXPECT_EQ(director().getDrawnFrames(), 1u);
}

TEST_F(UnchangedFrameTest, EveryFrameOfASlideIsDrawnAndTheOldSceneGoesWithIt) {
  Scene* next = Scene::create();
  Sprite* sprite = Sprite::create("test/blue.png");
  sprite->setPosition(20, 16);
  next->addChild(sprite);
  const uint64_t before = director().getDrawnFrames();
  director().replaceScene(next, SlideFrom::Right, 0.25f);
  for (int i = 0; i < 15; ++i) {
    EXPECT_TRUE(drawsNextFrame()) << "slide frame " << i;
  }
  EXPECT_FALSE(director().isInTransition());
  expectCanvasIsAFullRedraw("after the slide");
  EXPECT_FALSE(drawsNextFrame());
  EXPECT_EQ(director().getDrawnFrames(), before + 16);

  // A scene put in place at once.
  director().replaceScene(Scene::create(), SlideFrom::Left, 0);
  EXPECT_TRUE(drawsNextFrame());
  EXPECT_FALSE(drawsNextFrame());
}

TEST_F(UnchangedFrameTest, ANewViewOrACaptureGetsADrawnFrame) {
  director().setView(std::make_unique<OffscreenView>(40, 30));
  EXPECT_TRUE(drawsNextFrame()) << "a new view";
  ASSERT_NE(director().getCanvas(), nullptr);
  EXPECT_EQ(director().getCanvas()->width(), 40);
  EXPECT_FALSE(drawsNextFrame());

  testsupport::TemporaryDir scratch;
  files::setWritableDir(scratch.path());
  bool written = false;
  director().captureScreen("still.png", [&written](bool ok, const std::string&) { written = ok; });
  EXPECT_TRUE(drawsNextFrame()) << "a capture";
  EXPECT_TRUE(written);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(scratch.path()) / "still.png"));
  EXPECT_FALSE(drawsNextFrame());
}

TEST_F(UnchangedFrameTest, DrawingEveryFrameIsThereForMeasuringAndAResetEndsIt) {
  director().setDrawsUnchangedFrames(true);
  EXPECT_TRUE(drawsNextFrame());
  EXPECT_TRUE(drawsNextFrame());
  director().reset();
  EXPECT_EQ(director().getDrawnFrames(), 0u);
  director().setView(std::make_unique<OffscreenView>(40, 30));
  runNewScene();
  EXPECT_TRUE(drawsNextFrame());
  EXPECT_FALSE(drawsNextFrame());
}

}  // namespace
