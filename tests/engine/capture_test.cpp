#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/Canvas.h"
#include "engine/Files.h"
#include "engine/Label.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "support/EngineTest.h"
#include "support/TemporaryDir.h"

using namespace engine;

namespace {

class CaptureTest : public testsupport::EngineTest {
 protected:
  CaptureTest() : EngineTest(64, 48, true) {}

  void SetUp() override {
    EngineTest::SetUp();
    // A folder of its own: the tests of this file run side by side under ctest -j.
    dir_ = std::filesystem::path(scratch_.path()) / "capture";
    std::filesystem::create_directories(dir_);
    files::setWritableDir(dir_.string());
    director().setClearColor({0, 0, 255});
  }

  static uint32_t at(const Image& image, int x, int yFromTop) {
    return image.pixels[static_cast<size_t>(yFromTop) * static_cast<size_t>(image.width) +
                        static_cast<size_t>(x)];
  }

  testsupport::TemporaryDir scratch_;
  std::filesystem::path dir_;
};

TEST_F(CaptureTest, WritesThePngOfTheNextDrawnFrameAndCallsBack) {
  testsupport::addTexture("test/red.png", 10, 10, 0xFFFF0000);
  Scene* scene = runNewScene();
  Sprite* sprite = Sprite::create("test/red.png");
  sprite->setAnchorPoint({0, 0});
  sprite->setPosition(4, 6);  // bottom-left origin: rows 32..41 from the top of a 48-high frame
  scene->addChild(sprite);

  bool called = false;
  bool succeeded = false;
  std::string path;
  director().captureScreen("shot.png", [&](bool ok, const std::string& full) {
    called = true;
    succeeded = ok;
    path = full;
  });
  EXPECT_FALSE(called) << "nothing is drawn until the next frame";
  step(1.0 / 60.0);
  ASSERT_TRUE(called);
  EXPECT_TRUE(succeeded);
  EXPECT_EQ(path, (dir_ / "shot.png").string());

  Image written;
  std::string error;
  ASSERT_TRUE(decodeImageFile(path, written, error)) << error;
  ASSERT_EQ(written.width, 64);
  ASSERT_EQ(written.height, 48);
  EXPECT_EQ(at(written, 4, 41), 0xFFFF0000u);  // the sprite's bottom-left texel
  EXPECT_EQ(at(written, 13, 32), 0xFFFF0000u);
  EXPECT_EQ(at(written, 14, 32), 0xFF0000FFu);  // just right of it: the clear colour
  EXPECT_EQ(at(written, 4, 42), 0xFF0000FFu);   // just below it
}

TEST_F(CaptureTest, UnwritablePlaceCallsBackWithFailureAndSaysWhere) {
  runNewScene();
  // A folder that is a regular file cannot hold a screenshot, even for root.
  std::filesystem::path blocker = dir_ / "not-a-folder";
  {
    std::FILE* f = std::fopen(blocker.c_str(), "w");
    std::fclose(f);
  }
  files::setWritableDir(blocker.string());
  bool succeeded = true;
  std::string path;
  director().captureScreen("shot.png", [&](bool ok, const std::string& full) {
    succeeded = ok;
    path = full;
  });
  step(1.0 / 60.0);
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(logCount(path), 1);
}

// Another user could put a link where the screenshot goes, or swap it before it is shared.
TEST_F(CaptureTest, ADataDirectoryOtherUsersCanWriteInGetsNoScreenshot) {
  runNewScene();
  std::filesystem::permissions(dir_, std::filesystem::perms::all);
  bool called = false;
  bool succeeded = true;
  std::string path;
  director().captureScreen("shot.png", [&](bool ok, const std::string& full) {
    called = true;
    succeeded = ok;
    path = full;
  });
  step(1.0 / 60.0);
  ASSERT_TRUE(called);
  EXPECT_FALSE(succeeded);
  EXPECT_EQ(path, (dir_ / "shot.png").string());
  EXPECT_TRUE(std::filesystem::is_empty(dir_));
  EXPECT_EQ(logCount("other users can write in it (mode 0777)"), 1);
  EXPECT_EQ(logCount(path), 1);
}

TEST_F(CaptureTest, LabelDrawsEachCharacterFromItsCell) {
  // A two-row map: cell 0 (' ') clear, cell 1 ('!') green, cell 2 ('"') white, cell 3 red.
  Image atlas = testsupport::solidImage(8, 8, 0);
  auto fill = [&](int cellX, int cellY, uint32_t argb) {
    for (int y = 0; y < 4; ++y) {
      for (int x = 0; x < 4; ++x) {
        atlas.pixels[static_cast<size_t>((cellY * 4 + y) * 8 + cellX * 4 + x)] = argb;
      }
    }
  };
  fill(1, 0, 0xFF00FF00);
  fill(0, 1, 0xFFFFFFFF);
  fill(1, 1, 0xFFFF0000);
  TextureCache::shared().add("test/cells.png", atlas);
  Scene* scene = runNewScene();
  CharMapLabel* label = CharMapLabel::create("#! ", "test/cells.png", 4, 4, ' ');
  label->setAnchorPoint({0, 0});
  label->setPosition(0, 0);
  scene->addChild(label);
  step(1.0 / 60.0);
  const Canvas* canvas = director().getCanvas();
  ASSERT_NE(canvas, nullptr);
  const int bottomRow = 47;
  EXPECT_EQ(canvas->pixelAt(1, bottomRow), 0xFFFF0000u);      // '#': fourth cell, second row
  EXPECT_EQ(canvas->pixelAt(5, bottomRow), 0xFF00FF00u);      // '!'
  EXPECT_EQ(canvas->pixelAt(9, bottomRow), 0xFF0000FFu);      // ' ' is clear
  EXPECT_EQ(canvas->pixelAt(13, bottomRow), 0xFF0000FFu);     // past the text
  EXPECT_EQ(canvas->pixelAt(1, bottomRow - 4), 0xFF0000FFu);  // one cell high
}

}  // namespace
