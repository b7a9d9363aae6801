// The manifest drives both the build and these tests; here: it is well formed and it holds the
// names the game builds from numbers (skins, overlay frames).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "AssetManifest.h"

namespace {

// A set keeps one copy of a name, so its size drops below the entry count as soon as a name is
// listed twice. Variants count too, since each is an entry with a file name of its own.
std::set<std::string> manifestFiles() {
  std::set<std::string> files;
  for (const auto& entry : buildManifest()) files.insert(entry.file);
  return files;
}

TEST(AssetManifest, ListsEveryFileOnceWithAnExistingSource) {
  const auto& entries = buildManifest();
  // An empty manifest would pass the size comparison and the loop below without checking anything,
  // so it has to fail here.
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(manifestFiles().size(), entries.size()) << "a file is listed twice";
  for (const auto& entry : entries) {
    if (entry.kind == "font") continue;  // a system font, found by the build
    // Sources are written relative to the asset source directory, so the path is completed before
    // the lookup and the result does not depend on where the test is started.
    EXPECT_TRUE(std::filesystem::exists(std::string(QT_ASSET_SOURCE_DIR) + "/" + entry.source))
        << "line " << entry.line << ": " << entry.file << " names a missing source "
        << entry.source;
  }
}

TEST(AssetManifest, HoldsTheFourImagesOfEverySkinNumber) {
  const auto files = manifestFiles();
  for (int skin = 0; skin <= 9; ++skin) {
    // One zero in front of the digit gives "00" to "09". This makes two digits only while skin
    // numbers stay below 10.
    const std::string number = std::string("0").append(std::to_string(skin));
    for (const char* stem : {"skin/back_", "skin/top_back_", "skin/pause_", "skin/pause_sel_"}) {
      EXPECT_TRUE(files.count(stem + number + ".png")) << stem << number << ".png";
    }
  }
}

TEST(AssetManifest, HoldsEveryOverlayFrameOfTheMatchAnimation) {
  const auto files = manifestFiles();
  // Frames count from 1, unlike skins, which count from 0.
  for (int frame = 1; frame <= 4; ++frame) {
    EXPECT_TRUE(files.count("piece_score" + std::to_string(frame) + ".png")) << frame;
  }
}

// The parser takes a path, so each text under test goes through a real file in the temporary
// directory.
class ManifestParsing : public ::testing::Test {
 protected:
  std::string write(const std::string& text) {
    // The process id keeps test processes that run side by side from overwriting each other's
    // manifest. Within one process each call reuses the same name and replaces the text before it,
    // so one removal at the end is enough.
    path_ = std::filesystem::temp_directory_path() /
            ("qt_manifest_" + std::to_string(getpid()) + ".txt");
    // The stream is a temporary: it is flushed and closed at the end of this statement, before the
    // caller hands the path to the parser.
    std::ofstream(path_) << text;
    return path_.string();
  }
  // A failed ASSERT only leaves the test body, so the file is removed then as well.
  void TearDown() override { std::filesystem::remove(path_); }
  std::filesystem::path path_;
};

TEST_F(ManifestParsing, ReadsEachKindWithItsFigures) {
  std::vector<AssetEntry> entries;
  std::string error;
  ASSERT_TRUE(readAssetManifest(write("# comment\n\n"
                                      "image  a.png  64x32  art/a.svg.in  STATE=up  ICON=x\n"
                                      "sound  sound/b.wav  8-30  sound/b.sh  LOOP=1\n"),
                                entries, error))
      << error;
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].width, 64);
  EXPECT_EQ(entries[0].height, 32);
  EXPECT_EQ(entries[0].parameters.at("ICON"), "x");
  EXPECT_EQ(entries[0].line, 3);
  EXPECT_DOUBLE_EQ(entries[1].minSeconds, 8.0);
  EXPECT_DOUBLE_EQ(entries[1].maxSeconds, 30.0);
  EXPECT_TRUE(entries[1].loops());
}

TEST_F(ManifestParsing, ADensityLineAddsAVariantOfEveryImageAndFontButNotOfSounds) {
  std::vector<AssetEntry> entries;
  std::string error;
  ASSERT_TRUE(readAssetManifest(write("image  skin/a.png  64x32  art/a.svg\n"
                                      "sound  sound/b.wav  8-30  sound/b.sh\n"
                                      "font   f-hd.png  512x336  F.ttf\n"
                                      "density  2 3\n"),
                                entries, error))
      << error;
  // The density line comes last in the text, yet each variant is expected right after its plain
  // image, with the suffix before the extension and both sides multiplied: 64x32 at density 3 is
  // 192x96. The sound keeps density 1 and has no size.
  const struct {
    const char* file;
    const char* plain;
    int density, width, height;
  } expected[] = {
      {"skin/a.png", "skin/a.png", 1, 64, 32},     {"skin/a@2x.png", "skin/a.png", 2, 128, 64},
      {"skin/a@3x.png", "skin/a.png", 3, 192, 96}, {"sound/b.wav", "sound/b.wav", 1, 0, 0},
      {"f-hd.png", "f-hd.png", 1, 512, 336},       {"f-hd@2x.png", "f-hd.png", 2, 1024, 672},
      {"f-hd@3x.png", "f-hd.png", 3, 1536, 1008},
  };
  // The loop indexes the expected rows by entry number, so a longer result must stop the test
  // here.
  ASSERT_EQ(entries.size(), std::size(expected));
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].file, expected[i].file);
    EXPECT_EQ(entries[i].plainFile, expected[i].plain);
    EXPECT_EQ(entries[i].density, expected[i].density) << expected[i].file;
    EXPECT_EQ(entries[i].width, expected[i].width) << expected[i].file;
    EXPECT_EQ(entries[i].height, expected[i].height) << expected[i].file;
  }
}

TEST(AssetManifest, MakesEveryImageAtOneTwoAndThreeTimesItsSize) {
  // Plain images and their variants share plainFile, which makes it the key for the group.
  std::map<std::string, std::set<int>> densities;
  for (const auto& entry : buildManifest()) {
    if (entry.isImage()) densities[entry.plainFile].insert(entry.density);
  }
  ASSERT_GT(densities.size(), 80u);
  for (const auto& [file, made] : densities) {
    // Comparing whole sets catches a missing density as well as an extra one.
    EXPECT_EQ(made, (std::set<int>{1, 2, 3})) << file;
  }
}

TEST_F(ManifestParsing, NamesTheLineAndTheValueAtFault) {
  // Each row is wrong in one way. Density 1 is refused because the plain image already has it, "2
  // 2" because of the repeat, and "12" is taken as one value, not as 1 and 2.
  const struct {
    const char* line;
    const char* fault;
  } cases[] = {
      {"image a.png 64by32 art/a.svg", "bad size '64by32'"},
      {"image a.png 0x32 art/a.svg", "bad size '0x32'"},
      {"sound a.wav 3-1 a.sh", "bad length range '3-1'"},
      {"movie a.mp4 1x1 a.sh", "unknown kind 'movie'"},
      {"image a.png 1x1 a.svg STATE", "bad parameter 'STATE'"},
      {"image a.png", "expected KIND FILE SIZE SOURCE"},
      {"density 1", "bad density '1'"},
      {"density 2 2", "bad density '2'"},
      {"density x", "bad density 'x'"},
      {"density 12", "bad density '12'"},
      {"density", "expected density N ..."},
  };
  for (const auto& c : cases) {
    std::vector<AssetEntry> entries;
    std::string error;
    // The comment line pushes the faulty line to 2, so a parser that reported 1 for everything, or
    // skipped comments when counting, would fail.
    const std::string path = write(std::string("# first line\n") + c.line + "\n");
    EXPECT_FALSE(readAssetManifest(path, entries, error)) << c.line;
    EXPECT_NE(error.find(path + ":2: "), std::string::npos) << error;
    EXPECT_NE(error.find(c.fault), std::string::npos) << error;
  }
}

TEST_F(ManifestParsing, AMissingFileIsNamed) {
  std::vector<AssetEntry> entries;
  std::string error;
  EXPECT_FALSE(readAssetManifest("/nonexistent/manifest.txt", entries, error));
  EXPECT_NE(error.find("/nonexistent/manifest.txt"), std::string::npos) << error;
}

}  // namespace
