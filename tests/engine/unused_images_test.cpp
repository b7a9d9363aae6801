// Decoded images that nothing draws any more: kept for good without a budget; under one, a
// scene change lets go of the textures no node holds and of the least recently used images
// beyond the budget, and never of what is still drawn or was registered without a file.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "support/EngineTest.h"
#include "support/TemporaryDir.h"

namespace {

using engine::TextureCache;

constexpr size_t kNoBudget = std::numeric_limits<size_t>::max();
// Every image of these tests: 16 x 16 texels of 4 bytes.
constexpr size_t kImageBytes = 16 * 16 * 4;

class UnusedImages : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    previousRoot_ = engine::files::getAssetRoot();
    engine::files::setAssetRoot(dir_.path());
    TextureCache::shared().clear();
    TextureCache::shared().setDrawScale(1);
    // What earlier tests of this process left decoded and unused goes first.
    engine::setUnusedImageBudget(0);
    TextureCache::shared().letGoOfUnused();
    engine::setUnusedImageBudget(kNoBudget);
    baseline_ = engine::decodedImageBytes();
    for (const char* name : {"a.png", "b.png", "c.png", "d.png"}) {
      const engine::Image image = testsupport::solidImage(16, 16, 0xFF336699u);
      std::string error;
      ASSERT_TRUE(engine::encodePngFile(dir_.path() + name, 16, 16, image.pixels.data(), error))
          << error;
    }
  }
  void TearDown() override {
    engine::setUnusedImageBudget(kNoBudget);
    TextureCache::shared().clear();
    engine::files::setAssetRoot(previousRoot_);
    EngineTest::TearDown();
  }
  // The decoded images' bytes beyond those held before the test.
  size_t decoded() const { return engine::decodedImageBytes() - baseline_; }

  testsupport::TemporaryDir dir_;
  std::string previousRoot_;
  size_t baseline_ = 0;
};

TEST_F(UnusedImages, WithoutABudgetEveryImageStaysDecodedAndEveryTextureKept) {
  engine::Texture* a = TextureCache::shared().get("a.png");
  ASSERT_NE(a, nullptr);
  TextureCache::shared().get("b.png");
  EXPECT_EQ(decoded(), 2 * kImageBytes);
  TextureCache::shared().letGoOfUnused();
  EXPECT_EQ(decoded(), 2 * kImageBytes);
  EXPECT_EQ(TextureCache::shared().size(), 2u);
  EXPECT_EQ(TextureCache::shared().get("a.png"), a);
}

TEST_F(UnusedImages, UnderABudgetTheLeastRecentlyUsedBeyondItGoFirstAndDrawnOnesStay) {
  // d is drawn by a sprite; a, b and c are unused, asked for in that order.
  engine::Scene* scene = runNewScene();
  engine::Sprite* sprite = engine::Sprite::create("d.png");
  scene->addChild(sprite);
  for (const char* name : {"a.png", "b.png", "c.png"}) {
    ASSERT_NE(TextureCache::shared().get(name), nullptr) << name;
  }
  EXPECT_EQ(decoded(), 4 * kImageBytes);
  engine::Texture* drawn = sprite->getTexture();
  const engine::Image* bPixels = &TextureCache::shared().get("b.png")->getImage();
  const engine::Image* cPixels = &TextureCache::shared().get("c.png")->getImage();

  // Room for two unused images: a, the least recently used, goes.
  engine::setUnusedImageBudget(2 * kImageBytes);
  TextureCache::shared().letGoOfUnused();
  EXPECT_EQ(decoded(), 3 * kImageBytes);
  EXPECT_EQ(TextureCache::shared().size(), 1u) << "only the drawn texture stays in the cache";
  EXPECT_EQ(TextureCache::shared().get("d.png"), drawn);

  // b and c are still decoded: their textures come back over the same pixels; a is decoded
  // again.
  EXPECT_EQ(&TextureCache::shared().get("b.png")->getImage(), bPixels);
  EXPECT_EQ(&TextureCache::shared().get("c.png")->getImage(), cPixels);
  EXPECT_EQ(decoded(), 3 * kImageBytes);
  EXPECT_EQ(TextureCache::shared().get("a.png")->getImage().width, 16);
  EXPECT_EQ(decoded(), 4 * kImageBytes);

  // No room at all: every unused image goes; the drawn one stays, with the same texture.
  engine::setUnusedImageBudget(0);
  TextureCache::shared().letGoOfUnused();
  EXPECT_EQ(decoded(), kImageBytes);
  EXPECT_EQ(TextureCache::shared().get("d.png"), drawn);
  EXPECT_EQ(sprite->getTexture()->getImage().pixels.front(), 0xFF336699u);
}

TEST_F(UnusedImages, AnImageDrawnAtALetGoCountsAsUsedThen) {
  // a is asked for first but still drawn at the first let-go; b, asked for later, is not.
  engine::Scene* scene = runNewScene();
  engine::Sprite* sprite = engine::Sprite::create("a.png");
  scene->addChild(sprite);
  TextureCache::shared().get("b.png");
  engine::setUnusedImageBudget(kImageBytes * 8);
  TextureCache::shared().letGoOfUnused();
  EXPECT_EQ(decoded(), 2 * kImageBytes);
  const engine::Image* aPixels = &sprite->getTexture()->getImage();
  sprite->removeFromParent();
  step(1.0 / 60);  // the frame's pool lets go of the sprite

  // Both unused now, room for one: b goes.
  engine::setUnusedImageBudget(kImageBytes);
  TextureCache::shared().letGoOfUnused();
  EXPECT_EQ(decoded(), kImageBytes);
  EXPECT_EQ(&TextureCache::shared().get("a.png")->getImage(), aPixels);
  EXPECT_EQ(decoded(), kImageBytes);
}

TEST_F(UnusedImages, ImagesRegisteredWithoutAFileAreNeverLetGo) {
  engine::Texture* added =
      TextureCache::shared().add("made", testsupport::solidImage(4, 4, 0xFFFFFFFFu));
  engine::setUnusedImageBudget(0);
  TextureCache::shared().letGoOfUnused();
  EXPECT_EQ(TextureCache::shared().get("made"), added);
}

TEST_F(UnusedImages, AReplacedSceneLetsGoOfWhatOnlyItDrewAfterItsFrame) {
  engine::setUnusedImageBudget(0);
  engine::Scene* first = runNewScene();
  first->addChild(engine::Sprite::create("a.png"));
  first->addChild(engine::Sprite::create("b.png"));
  step(1.0 / 60);
  EXPECT_EQ(decoded(), 2 * kImageBytes);

  // The next scene draws b again and c; a is drawn by nobody once the first scene is gone.
  engine::Scene* second = engine::Scene::create();
  second->addChild(engine::Sprite::create("b.png"));
  second->addChild(engine::Sprite::create("c.png"));
  director().replaceScene(second, engine::SlideFrom::Right, 0.5f);
  step(1.0 / 60);
  EXPECT_EQ(decoded(), 3 * kImageBytes) << "nothing goes while the first scene slides out";
  advance(0.5);
  EXPECT_EQ(decoded(), 2 * kImageBytes);
  EXPECT_EQ(TextureCache::shared().size(), 2u);
}

}  // namespace
