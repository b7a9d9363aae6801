/*
 * Tests where a shared screenshot is saved, what it is called and how it is copied there. The
 * folder is the first usable one of three candidates, the name is built from the service and a
 * time, and the copy returns either the path it wrote or an error text, with the other left empty.
 * Every test works with real files in its own temporary directory. The name test relies on the
 * process running in UTC.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "host/SharedImage.h"
#include "support/LogCapture.h"
#include "support/TemporaryDir.h"

namespace {

using testing::HasSubstr;
namespace fs = std::filesystem;

// Reads in binary so the bytes compare exactly. A missing file reads as an empty string.
std::string contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

class PicturesFolderTest : public testing::Test {
 protected:
  // The data/ directory is deliberately left out: picturesFolder returns it as the last resort
  // without needing it to exist.
  void SetUp() override {
    fs::create_directories(xdg());
    fs::create_directories(homeWithPictures() + "Pictures");
    fs::create_directories(homeWithout());
  }
  std::string xdg() const { return dir_.path() + "xdg-pictures"; }
  // This path ends in a slash while the other home and the XDG folder do not, so the tests cover
  // both forms; the chosen folder must end in exactly one slash either way.
  std::string homeWithPictures() const { return dir_.path() + "home/"; }
  std::string homeWithout() const { return dir_.path() + "bare-home"; }
  std::string writable() const { return dir_.path() + "data/"; }

  testsupport::TemporaryDir dir_;
  testsupport::LogCapture log_;
};

TEST_F(PicturesFolderTest, PrefersTheXdgFolderThenHomePicturesThenTheWritableDirectory) {
  const std::string home = homeWithPictures();
  EXPECT_EQ(host::picturesFolder(xdg().c_str(), home.c_str(), writable()), xdg() + "/");
  EXPECT_EQ(host::picturesFolder(nullptr, home.c_str(), writable()), home + "Pictures/");
  // An empty variable counts as unset and, like a null one, is passed over without a log line.
  EXPECT_EQ(host::picturesFolder("", home.c_str(), writable()), home + "Pictures/");
  EXPECT_EQ(host::picturesFolder(nullptr, homeWithout().c_str(), writable()), writable());
  EXPECT_EQ(host::picturesFolder(nullptr, nullptr, writable()), writable());
  EXPECT_EQ(log_.dump(), "");
}

TEST_F(PicturesFolderTest, AnXdgFolderThatIsNotThereIsReportedAndPassedOver) {
  const std::string missing = dir_.path() + "gone";
  EXPECT_EQ(host::picturesFolder(missing.c_str(), homeWithPictures().c_str(), writable()),
            homeWithPictures() + "Pictures/");
  EXPECT_THAT(log_.dump(), HasSubstr("XDG_PICTURES_DIR '" + missing + "' is not a folder"));
}

// The XDG rules make a relative path invalid: it would name a folder under wherever the
// program happened to be started.
TEST_F(PicturesFolderTest, ARelativeXdgFolderIsIgnoredEvenWhenItExistsHere) {
  const fs::path started = fs::current_path();
  // Makes the relative name "xdg-pictures" point to the folder from SetUp, so that only its being
  // relative can rule it out.
  fs::current_path(dir_.path());
  const std::string chosen =
      host::picturesFolder("xdg-pictures", homeWithPictures().c_str(), writable());
  // The current directory belongs to the whole process, and this one is deleted with the fixture,
  // so it is restored before any expectation runs.
  fs::current_path(started);
  EXPECT_EQ(chosen, homeWithPictures() + "Pictures/");
  EXPECT_THAT(log_.dump(), HasSubstr("XDG_PICTURES_DIR 'xdg-pictures' is not an absolute path"));
}

TEST(SharedImageNameTest, CarriesTheServiceAndTheLocalDateAndTime) {
  EXPECT_EQ(host::sharedImageName("facebook", 1700000000),
            "quarterturn-facebook-20231114-221320.png");
  // Two hours past 22:13:20 is 00:13:20 on the next day, so the date and the time must come from
  // the same moment.
  EXPECT_EQ(host::sharedImageName("twitter", 1700000000 + 3600 * 2),
            "quarterturn-twitter-20231115-001320.png");
}

class CopySharedImageTest : public testing::Test {
 protected:
  std::string source() const { return dir_.path() + "screenshot.png"; }
  std::string folder() const { return dir_.path() + "Pictures/"; }
  // The target folder is made here because copySharedImage does not create it, as the test with a
  // missing folder shows.
  void SetUp() override { fs::create_directories(folder()); }

  testsupport::TemporaryDir dir_;
};

TEST_F(CopySharedImageTest, CopiesTheBytesAndNeverOverwritesAFileOfTheSameName) {
  write(source(), "first");
  const host::CopiedImage one = host::copySharedImage(source(), folder(), "shot.png");
  EXPECT_EQ(one.path, folder() + "shot.png");
  EXPECT_EQ(one.error, "");
  // New content under the same name shows which copy went where: the first file must still hold
  // "first". Numbering starts at 2 and goes before the extension.
  write(source(), "second");
  const host::CopiedImage two = host::copySharedImage(source(), folder(), "shot.png");
  EXPECT_EQ(two.path, folder() + "shot-2.png");
  const host::CopiedImage three = host::copySharedImage(source(), folder(), "shot.png");
  EXPECT_EQ(three.path, folder() + "shot-3.png");
  EXPECT_EQ(contents(folder() + "shot.png"), "first");
  EXPECT_EQ(contents(folder() + "shot-2.png"), "second");
}

TEST_F(CopySharedImageTest, AMissingScreenshotIsNamedAndNothingIsWritten) {
  const host::CopiedImage copied = host::copySharedImage(source(), folder(), "shot.png");
  EXPECT_EQ(copied.path, "");
  EXPECT_THAT(copied.error, HasSubstr("no screenshot at '" + source() + "'"));
  // A failed copy must not leave an empty or partial file behind.
  EXPECT_TRUE(fs::is_empty(folder()));
}

TEST_F(CopySharedImageTest, AFolderThatCannotBeWrittenIsReportedWithBothPaths) {
  write(source(), "image");
  const std::string missingFolder = dir_.path() + "no/such/folder/";
  const host::CopiedImage copied = host::copySharedImage(source(), missingFolder, "shot.png");
  EXPECT_EQ(copied.path, "");
  // The match stops after the folder, so the test does not depend on the file name or the system's
  // reason that may follow.
  EXPECT_THAT(copied.error, HasSubstr("cannot copy '" + source() + "' to '" + missingFolder));
}

}  // namespace
