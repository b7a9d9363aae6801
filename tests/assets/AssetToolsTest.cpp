// The generator's own pieces: PNG files in and out, the font renderer's errors, and the sprite
// drawing the colour checks rely on.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "FontAtlas.h"
#include "RgbaImage.h"
#include "TintSheet.h"

namespace {

// Hands out temporary file names and removes the files after each test. A name is remembered
// before anything is written to it, so a test that stops early still cleans up, and removing a
// file that was never created is no error.
class TempFile : public ::testing::Test {
 protected:
  std::string path(const std::string& suffix) {
    paths_.push_back(std::filesystem::temp_directory_path() /
                     ("qt_assetgen_" + std::to_string(getpid()) + "_" + suffix));
    return paths_.back().string();
  }
  void TearDown() override {
    for (const auto& p : paths_) std::filesystem::remove(p);
  }
  std::vector<std::filesystem::path> paths_;
};

TEST_F(TempFile, PngKeepsEveryPixelAndItsAlpha) {
  assetgen::RgbaImage image(3, 2);
  // Six pixels of four bytes make 24 values, the last 23 * 11 = 253, so no value wraps or repeats
  // and a swapped channel or pixel shows. The alphas run from 33 to 253, so colours altered by
  // their alpha would show as well.
  for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = static_cast<uint8_t>(i * 11);
  const std::string file = path("round.png");
  std::string error;
  ASSERT_TRUE(assetgen::writePng(file, image, error)) << error;
  assetgen::RgbaImage back;
  assetgen::PngInfo info;
  ASSERT_TRUE(assetgen::readPng(file, back, info, error)) << error;
  EXPECT_EQ(info.width, 3);
  EXPECT_EQ(info.height, 2);
  EXPECT_EQ(back.pixels, image.pixels);
}

TEST_F(TempFile, ReadingSomethingElseNamesTheFile) {
  const std::string text = path("not.png");
  // The temporary stream is closed at the end of this statement, so the text is on disk before
  // readPng opens it.
  std::ofstream(text) << "hello, not a picture";
  const std::string truncated = path("cut.png");
  {
    assetgen::RgbaImage image(8, 8);
    std::string error;
    ASSERT_TRUE(assetgen::writePng(truncated, image, error));
    // A PNG's signature and header chunk take 8 + 25 = 33 bytes, so a cut at 40 leaves a valid
    // header with no pixel data behind it.
    std::filesystem::resize_file(truncated, 40);
  }
  for (const std::string& file : {text, truncated, std::string("/nonexistent/x.png")}) {
    assetgen::RgbaImage image;
    assetgen::PngInfo info;
    std::string error;
    EXPECT_FALSE(assetgen::readPng(file, image, info, error)) << file;
    EXPECT_NE(error.find(file), std::string::npos) << error;
  }
}

TEST_F(TempFile, WritingAnEmptyImageOrToNowhereFails) {
  std::string error;
  EXPECT_FALSE(assetgen::writePng(path("empty.png"), assetgen::RgbaImage(), error));
  EXPECT_FALSE(assetgen::writePng("/nonexistent/dir/x.png", assetgen::RgbaImage(2, 2), error));
  EXPECT_NE(error.find("/nonexistent/dir/x.png"), std::string::npos) << error;
}

TEST_F(TempFile, TheFontRendererNamesAFontItCannotRead) {
  const std::string notAFont = path("font.ttf");
  std::ofstream(notAFont) << "no glyphs here";
  for (const std::string& file : {notAFont, std::string("/nonexistent/font.ttf")}) {
    assetgen::FontAtlas atlas;
    std::string error;
    EXPECT_FALSE(atlas.loadFont(file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    assetgen::RgbaImage image;
    // After a failed load, render must fail as well, even when asked to draw nothing.
    EXPECT_FALSE(atlas.render({}, {}, image, error));
  }
}

TEST(SpriteDrawing, QuarterTurnsAreClockwiseAndTintsMultiply) {
  // A 2 x 1 sprite: red on the left, green on the right. Turned clockwise, red is on top.
  assetgen::RgbaImage sprite(2, 1);
  const uint8_t red[4] = {255, 0, 0, 255}, green[4] = {0, 255, 0, 255};
  std::copy_n(red, 4, sprite.at(0, 0));
  std::copy_n(green, 4, sprite.at(1, 0));
  assetgen::RgbaImage canvas(4, 4);
  // The last argument asks for one quarter turn, which stacks the two pixels: red at (1, 1) and
  // green below it at (1, 2).
  assetgen::drawSprite(canvas, sprite, 2, 2, 1.0, 1);
  EXPECT_EQ(canvas.at(1, 1)[0], 255);
  EXPECT_EQ(canvas.at(1, 2)[1], 255);
  const assetgen::Tint half = {"half", 128, 255, 255};
  assetgen::RgbaImage tinted(4, 4);
  assetgen::drawSprite(tinted, sprite, 2, 2, 1.0, 0, &half);
  // Red 255 times 128 / 255 is 128, give or take rounding. The corner outside the sprite must stay
  // transparent.
  EXPECT_NEAR(tinted.at(1, 1)[0], 128, 1);
  EXPECT_EQ(tinted.at(0, 0)[3], 0);
}

TEST(ColourDifference, MatchesKnownValues) {
  EXPECT_NEAR(assetgen::toLab(255, 255, 255).l, 100.0, 0.1);
  EXPECT_NEAR(assetgen::toLab(0, 0, 0).l, 0.0, 0.1);
  // White and black differ only in lightness, so their distance is the full 100.
  EXPECT_NEAR(assetgen::deltaE(assetgen::toLab(255, 255, 255), assetgen::toLab(0, 0, 0)), 100.0,
              0.1);
  const assetgen::Lab red = assetgen::toLab(255, 0, 0);  // CIE L*a*b* of sRGB red
  // Greys leave a and b near zero; a saturated red tests those two axes too.
  EXPECT_NEAR(red.l, 53.2, 0.3);
  EXPECT_NEAR(red.a, 80.1, 0.5);
  EXPECT_NEAR(red.b, 67.2, 0.5);
}

}  // namespace
