// Images in several densities: which one a screen's scale picks, where the cache finds it, and
// that sprites and labels keep their sizes in units while drawing the denser texels 1:1.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/Canvas.h"
#include "engine/Files.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "support/EngineTest.h"
#include "support/TemporaryDir.h"

namespace {

using engine::Affine;
using engine::Size;
using engine::TextureCache;
using engine::textureDensityForScale;
using engine::textureVariantName;

TEST(TextureDensity, IsTheLeastThatIsNotMagnifiedUpToThree) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  const struct {
    float scale;
    int density;
  } cases[] = {
      {nan, 1},     {-2.0f, 1},     {0.0f, 1},  {0.5f, 1},
      {1.0f, 1},    {1.00001f, 1},                           // float noise of 1 is 1
      {1.01f, 2},   {1.125f, 2},                             // 720 x 1152
      {1.2f, 2},                                             // 768 x 1024
      {1.6875f, 2}, {1.690141f, 2},                          // 1080 x 1920, by width and by height
      {2.0f, 2},    {2.00001f, 2},  {2.01f, 3}, {2.25f, 3},  // 1440 x 3200
      {2.8169f, 3}, {3.0f, 3},      {4.5f, 3},  {inf, 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textureDensityForScale(c.scale), c.density) << "scale " << c.scale;
  }
}

TEST(TextureDensity, VariantNamesCarryTheDensityBeforeTheExtension) {
  const struct {
    const char* name;
    int density;
    const char* variant;
  } cases[] = {
      {"skin/back_07.png", 2, "skin/back_07@2x.png"},
      {"font-hd.png", 3, "font-hd@3x.png"},
      {"font-hd.png", 1, "font-hd.png"},
      {"v1.2/plain", 2, "v1.2/plain@2x"},
      {"plain", 3, "plain@3x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(textureVariantName(c.name, c.density), c.variant) << c.name << " " << c.density;
  }
}

// One opaque colour per density, so the texel drawn tells which file was read.
constexpr uint32_t kByDensity[] = {0, 0xFFC02020u, 0xFF20C020u, 0xFF2020C0u};

class DensityFiles : public testsupport::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    previousRoot_ = engine::files::getAssetRoot();
    engine::files::setAssetRoot(dir_.path());
    TextureCache::shared().clear();
    TextureCache::shared().setDrawScale(1);
  }
  void TearDown() override {
    TextureCache::shared().clear();
    TextureCache::shared().setDrawScale(1);
    engine::files::setAssetRoot(previousRoot_);
    EngineTest::TearDown();
  }

  // Writes NAME at each density given, 6 x 4 units, in that density's colour.
  void write(const std::string& name, std::initializer_list<int> densities) {
    for (int density : densities) {
      writeImage(textureVariantName(name, density), 6 * density, 4 * density, kByDensity[density]);
    }
  }
  void writeImage(const std::string& file, int width, int height, uint32_t colour) {
    const engine::Image image = testsupport::solidImage(width, height, colour);
    std::string error;
    ASSERT_TRUE(
        engine::encodePngFile(dir_.path() + file, width, height, image.pixels.data(), error))
        << error;
  }
  static int densityDrawn(const engine::Texture& texture) {
    for (int density = 1; density <= 3; ++density) {
      if (texture.getImage().pixels.front() == kByDensity[density]) return density;
    }
    return 0;
  }

  testsupport::TemporaryDir dir_;
  std::string previousRoot_;
};

TEST_F(DensityFiles, EachScaleReadsItsVariantAndTheSpriteKeepsItsSizeInUnits) {
  write("art.png", {1, 2, 3});
  const struct {
    float scale;
    int density;
  } cases[] = {{1.0f, 1}, {0.8f, 1}, {1.6875f, 2}, {2.0f, 2}, {2.25f, 3}, {4.0f, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE("scale " + std::to_string(c.scale));
    TextureCache::shared().setDrawScale(c.scale);
    EXPECT_EQ(TextureCache::shared().getDensity(), c.density);
    engine::Sprite* sprite = engine::Sprite::create("art.png");
    ASSERT_NE(sprite->getTexture(), nullptr);
    EXPECT_EQ(sprite->getTexture()->getDensity(), c.density);
    EXPECT_EQ(densityDrawn(*sprite->getTexture()), c.density) << "read from the wrong file";
    EXPECT_EQ(sprite->getTexture()->getImage().width, 6 * c.density);
    EXPECT_EQ(sprite->getContentSize(), Size(6, 4));
    EXPECT_EQ(sprite->getTexture()->getWidth(), 6);
    EXPECT_EQ(sprite->getTexture()->getHeight(), 4);
  }
}

TEST_F(DensityFiles, AMissingVariantFallsToTheNearestAboveThenBelow) {
  write("above.png", {1, 3});
  write("below.png", {1, 2});
  write("plain.png", {1});
  TextureCache::shared().setDrawScale(1.5f);
  EXPECT_EQ(TextureCache::shared().get("above.png")->getDensity(), 3);
  EXPECT_EQ(TextureCache::shared().get("plain.png")->getDensity(), 1);
  TextureCache::shared().setDrawScale(2.25f);
  EXPECT_EQ(TextureCache::shared().get("below.png")->getDensity(), 2);
  EXPECT_EQ(densityDrawn(*TextureCache::shared().get("below.png")), 2);
  EXPECT_EQ(TextureCache::shared().get("plain.png")->getWidth(), 6);
  EXPECT_TRUE(logLines().empty()) << logLines().front();
}

TEST_F(DensityFiles, AVariantOfNoWholeNumberOfUnitsIsRefusedByName) {
  write("odd.png", {1});
  writeImage("odd@2x.png", 13, 8, kByDensity[2]);
  TextureCache::shared().setDrawScale(1.69f);
  const engine::Texture* texture = TextureCache::shared().get("odd.png");
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->getDensity(), 1);
  EXPECT_EQ(texture->getWidth(), 6);
  EXPECT_EQ(logCount("odd@2x.png"), 1);
  EXPECT_EQ(logCount("13 x 8"), 1);
}

TEST_F(DensityFiles, AMissingImageIsReportedOnceByTheNameAskedFor) {
  TextureCache::shared().setDrawScale(2.25f);
  EXPECT_EQ(TextureCache::shared().get("nowhere.png"), nullptr);
  EXPECT_EQ(TextureCache::shared().get("nowhere.png"), nullptr);
  EXPECT_EQ(logCount("nowhere.png"), 1);
}

TEST_F(DensityFiles, ANewScaleRereadsFilesButKeepsRegisteredImages) {
  write("art.png", {1, 2, 3});
  engine::Texture* made = testsupport::addTexture("made.png", 5, 5, 0xFFFFFFFFu);
  engine::Sprite* before = engine::Sprite::create("art.png");
  EXPECT_EQ(densityDrawn(*before->getTexture()), 1);
  TextureCache::shared().setDrawScale(2.25f);
  engine::Sprite* after = engine::Sprite::create("art.png");
  EXPECT_EQ(densityDrawn(*after->getTexture()), 3);
  EXPECT_EQ(densityDrawn(*before->getTexture()), 1) << "a node keeps the texture it holds";
  EXPECT_EQ(before->getContentSize(), after->getContentSize());
  EXPECT_EQ(TextureCache::shared().get("made.png"), made);

  // Every new title scene tells the scale again: the same density keeps what is loaded.
  engine::Texture* loaded = TextureCache::shared().get("art.png");
  TextureCache::shared().setDrawScale(2.9f);
  EXPECT_EQ(TextureCache::shared().get("art.png"), loaded);
}

// A character map of two 8 x 12 cells ('A', 'B'); at density 3 every texel has its own colour.
uint32_t atlasTexel(int x, int y) {
  return 0xFF000000u | (static_cast<uint32_t>(x * 5) << 16) | (static_cast<uint32_t>(y * 7) << 8) |
         (x < 24 ? 0x40u : 0xC0u);
}

TEST_F(DensityFiles, ALabelsCellsStayInUnitsAndDrawTheDenseTexelsOneToOne) {
  writeImage("cells.png", 16, 12, kByDensity[1]);
  engine::Image dense;
  dense.width = 48;
  dense.height = 36;
  for (int y = 0; y < dense.height; ++y) {
    for (int x = 0; x < dense.width; ++x) dense.pixels.push_back(atlasTexel(x, y));
  }
  std::string error;
  ASSERT_TRUE(engine::encodePngFile(dir_.path() + "cells@3x.png", dense.width, dense.height,
                                    dense.pixels.data(), error))
      << error;

  for (float scale : {1.0f, 3.0f}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    TextureCache::shared().setDrawScale(scale);
    engine::CharMapLabel* label = engine::CharMapLabel::create("BA", "cells.png", 8, 12, 'A');
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getContentSize(), Size(16, 12));
    int x = -1, y = -1;
    ASSERT_TRUE(label->glyphCell('B', x, y));
    EXPECT_EQ(x, 8);
    EXPECT_EQ(y, 0);
    EXPECT_FALSE(label->glyphCell('C', x, y)) << "the map holds two cells whatever its density";
  }

  // Three pixels per unit on screen: "BA" shows the texels of cell B, then of cell A, unfiltered.
  engine::CharMapLabel* label = engine::CharMapLabel::create("BA", "cells.png", 8, 12, 'A');
  engine::Canvas canvas(48, 36);
  canvas.clear({0, 0, 0});
  label->draw(canvas, Affine{3, 0, 0, 3, 0, 0});
  for (int y = 0; y < 36; ++y) {
    for (int x = 0; x < 48; ++x) {
      const int texelX = x < 24 ? x + 24 : x - 24;
      ASSERT_EQ(canvas.pixelAt(x, y), atlasTexel(texelX, y)) << "pixel " << x << ", " << y;
    }
  }
}

TEST_F(DensityFiles, ADenseImageCoversTheSamePixelsAsThePlainOne) {
  write("art.png", {1, 2});
  for (float scale : {1.0f, 2.0f}) {
    SCOPED_TRACE("scale " + std::to_string(scale));
    TextureCache::shared().setDrawScale(scale);
    const engine::Texture* texture = TextureCache::shared().get("art.png");
    engine::Canvas canvas(10, 10);
    canvas.clear({0, 0, 0});
    // 6 x 4 units at (2, 3), one pixel per unit.
    canvas.drawTexture(*texture, engine::Rect(0, 0, 6, 4), Affine{1, 0, 0, 1, 2, 3},
                       {255, 255, 255}, 255);
    int covered = 0;
    for (int y = 0; y < 10; ++y) {
      for (int x = 0; x < 10; ++x) {
        const bool inside = x >= 2 && x < 8 && y >= 3 && y < 7;
        const uint32_t pixel = canvas.pixelAt(x, 9 - y);
        covered += pixel != 0xFF000000u;
        if (inside) {
          EXPECT_EQ(pixel, kByDensity[texture->getDensity()]) << x << ", " << y;
        }
      }
    }
    EXPECT_EQ(covered, 24);
  }
}

}  // namespace
