/*
 * Checks the PNG writer and the image reader against real files in a temporary folder that each
 * test gets to itself. Pixels go out through encodePngFile and come back through decodeImageFile;
 * both return false on failure and put the reason in an error string. The writer takes straight
 * alpha while the reader gives premultiplied colour. The later tests plant links in the folder or
 * lower the process's file size limit, then look at which files remain.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/Texture.h"

namespace {

namespace fs = std::filesystem;
using engine::Image;

class ImageCodec : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "qt-codec-XXXXXX").string();
    // mkdtemp writes the chosen name over the six X's, so it needs the string's own buffer; the
    // filled-in pattern is then the folder's path.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string path(const std::string& name) const { return (dir_ / name).string(); }
  void writeFile(const std::string& name, const std::string& bytes) const {
    std::ofstream(path(name), std::ios::binary) << bytes;
  }

  fs::path dir_;
};

TEST_F(ImageCodec, PngRoundTripKeepsEveryPixel) {
  // All six are opaque, so premultiplying on the way in changes nothing and the values can be
  // compared as they were written.
  const std::vector<uint32_t> pixels = {0xFF000000u, 0xFFFFFFFFu, 0xFF123456u,
                                        0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu};
  std::string error;
  ASSERT_TRUE(engine::encodePngFile(path("shot.png"), 3, 2, pixels.data(), error)) << error;
  EXPECT_FALSE(fs::exists(path("shot.png.partial")));

  Image image;
  ASSERT_TRUE(engine::decodeImageFile(path("shot.png"), image, error)) << error;
  EXPECT_EQ(image.width, 3);
  EXPECT_EQ(image.height, 2);
  EXPECT_EQ(image.pixels, pixels);
}

TEST_F(ImageCodec, DecodingPremultipliesTheColour) {
  // Written as straight alpha: full red at half coverage, a clear pixel with colour in it.
  const std::vector<uint32_t> straight = {0x80FF0000u, 0x0000FF00u, 0xFF10FF80u, 0x40404040u};
  std::string error;
  ASSERT_TRUE(engine::encodePngFile(path("alpha.png"), 2, 2, straight.data(), error)) << error;
  Image image;
  ASSERT_TRUE(engine::decodeImageFile(path("alpha.png"), image, error)) << error;
  // Each colour channel becomes channel x alpha / 255, rounded: with alpha 0x80, 255 turns into
  // 128 (0x80); with alpha 0x40, 64 x 64 / 255 is 16.06, so 0x10. Alpha 0 clears the colour and
  // alpha 255 keeps it.
  EXPECT_EQ(image.pixels,
            (std::vector<uint32_t>{0x80800000u, 0x00000000u, 0xFF10FF80u, 0x40101010u}));
}

TEST_F(ImageCodec, UnreadableFilesFailNamingThePath) {
  writeFile("empty.png", "");
  writeFile("garbage.png", "this is not an image at all, just some words");
  {
    // A real PNG cut short after its header.
    const std::vector<uint32_t> pixels(64 * 64, 0xFF336699u);
    std::string error;
    ASSERT_TRUE(engine::encodePngFile(path("whole.png"), 64, 64, pixels.data(), error));
    std::ifstream in(path("whole.png"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    // Sixty bytes cover the 8-byte signature and the 25-byte header chunk, so the size can be read
    // but the pixel data is not complete.
    writeFile("cut.png", bytes.substr(0, 60));
  }
  fs::create_directory(path("folder.png"));

  for (const std::string name :
       {"missing.png", "empty.png", "garbage.png", "cut.png", "folder.png"}) {
    Image image;
    image.width = 7;  // left alone on failure
    std::string error;
    EXPECT_FALSE(engine::decodeImageFile(path(name), image, error)) << name;
    EXPECT_NE(error.find(path(name)), std::string::npos) << error;
    EXPECT_GT(error.size(), path(name).size() + 20) << "no reason given: " << error;
    EXPECT_EQ(image.width, 7) << name;
  }
}

TEST_F(ImageCodec, EncodingFailuresNameThePathAndLeaveNothingBehind) {
  const uint32_t pixel = 0xFF000000u;
  std::string error;
  const std::string nowhere = path("no/such/folder/shot.png");
  EXPECT_FALSE(engine::encodePngFile(nowhere, 1, 1, &pixel, error));
  EXPECT_NE(error.find(nowhere), std::string::npos) << error;

  // A zero or negative side is refused; the error is cleared each round so that an earlier message
  // cannot satisfy the check.
  for (auto [width, height] : {std::pair{0, 1}, std::pair{1, 0}, std::pair{-4, 4}}) {
    error.clear();
    EXPECT_FALSE(engine::encodePngFile(path("bad.png"), width, height, &pixel, error));
    EXPECT_NE(error.find(path("bad.png")), std::string::npos) << error;
  }
  EXPECT_FALSE(engine::encodePngFile(path("null.png"), 1, 1, nullptr, error));
  EXPECT_TRUE(fs::is_empty(dir_));
}

// Someone who can put links in the folder must not get the write sent through them: not at the
// target, and not at any name the writer might use on the way.
TEST_F(ImageCodec, ALinkInTheFolderIsNeverWrittenThrough) {
  writeFile("precious.txt", "the player's own file");
  writeFile("other.txt", "another file of the player");
  // Both links point at files whose contents can be compared afterwards: this one sits at the
  // target's name with .partial added, the next at the target itself.
  fs::create_symlink(path("precious.txt"), path("shot.png.partial"));
  fs::create_symlink(path("other.txt"), path("shot.png"));

  const std::vector<uint32_t> pixels = {0xFF000000u, 0xFFFFFFFFu};
  std::string error;
  ASSERT_TRUE(engine::encodePngFile(path("shot.png"), 2, 1, pixels.data(), error)) << error;

  std::ifstream precious(path("precious.txt"));
  std::string text;
  std::getline(precious, text);
  EXPECT_EQ(text, "the player's own file");
  std::ifstream other(path("other.txt"));
  std::getline(other, text);
  EXPECT_EQ(text, "another file of the player");
  EXPECT_EQ(fs::symlink_status(path("shot.png")).type(), fs::file_type::regular)
      << "the link at the target is replaced, not followed";
  Image image;
  ASSERT_TRUE(engine::decodeImageFile(path("shot.png"), image, error)) << error;
  EXPECT_EQ(image.width, 2);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The shot.png.partial listed here is the link planted above, still in place; a fifth name would
  // be the writer's own leftover.
  EXPECT_EQ(names,
            (std::vector<std::string>{"other.txt", "precious.txt", "shot.png", "shot.png.partial"}))
      << "no temporary file is left behind";
}

TEST_F(ImageCodec, AWriteCutShortByAFullDiskFailsAndKeepsTheOldFile) {
  // Noise compresses badly, so the PNG is far larger than the limit below.
  std::vector<uint32_t> pixels(256 * 256);
  uint32_t state = 12345;
  for (uint32_t& p : pixels) {
    // A fixed linear congruential sequence gives the same noise in each run; the top 24 bits of
    // the state fill the colour and alpha stays opaque.
    state = state * 1664525u + 1013904223u;
    p = 0xFF000000u | (state >> 8);
  }
  std::string error;
  const std::string target = path("shot.png");
  ASSERT_TRUE(engine::encodePngFile(target, 256, 256, pixels.data(), error)) << error;
  const auto before = fs::file_size(target);

  // The kernel cuts every write past the limit short, even for root: a disk that is full.
  struct sigaction ignore = {};
  struct sigaction previous = {};
  // Going over the limit raises SIGXFSZ, which by default ends the process; ignored, it lets the
  // write fail with an error the encoder can report.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &previous);
  rlimit saved = {};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit small = saved;
  // Only the soft limit is lowered, so the saved value can be put back without privileges.
  small.rlim_cur = 4096;
  setrlimit(RLIMIT_FSIZE, &small);
  pixels[0] = 0xFFFFFFFFu;
  const bool written = engine::encodePngFile(target, 256, 256, pixels.data(), error);
  // Limit and signal handling belong to the whole process, so both are restored before the checks,
  // which may themselves write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  sigaction(SIGXFSZ, &previous, nullptr);

  EXPECT_FALSE(written);
  EXPECT_NE(error.find(target), std::string::npos) << error;
  EXPECT_EQ(fs::file_size(target), before) << "the old screenshot must stay whole";
  EXPECT_FALSE(fs::exists(target + ".partial"));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1)
      << "the unfinished file is removed";
}

}  // namespace
