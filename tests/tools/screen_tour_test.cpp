// The tours the contact sheets of the screens are made from (assets/screens/*.json) run to
// their end on every screen size of the sheets, and each screenshot they take is a PNG of the
// whole screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScenarioRunner.h"
#include "ScenarioScript.h"
#include "ToolsTest.h"

using namespace tools;

namespace {

struct Screen {
  int width;
  int height;
};

// Width and height from a PNG's header, or 0 x 0 when the file is not a PNG.
Screen pngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char header[24] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // A file shorter than 24 bytes, or one that cannot be opened, leaves the stream failed, so it
  // also counts as no PNG.
  if (!in || !std::equal(signature, signature + 8, header)) {
    return {0, 0};
  }
  // PNG numbers have their highest byte first: 00 00 04 70 is 4 * 256 + 112 = 1136. The casts come
  // before the shifts because a byte of 0x80 or more, moved up by 24, does not fit a signed int.
  const auto word = [&](int at) {
    return static_cast<int>(static_cast<std::uint32_t>(header[at]) << 24 |
                            static_cast<std::uint32_t>(header[at + 1]) << 16 |
                            static_cast<std::uint32_t>(header[at + 2]) << 8 | header[at + 3]);
  };
  // The 8-byte signature is followed by the length and type of the first chunk, 4 bytes each, so
  // the width starts at 16 and the height at 20.
  return {word(16), word(20)};
}

class ScreenTourTest : public toolstest::ToolsTest, public testing::WithParamInterface<Screen> {};

TEST_P(ScreenTourTest, EveryTourRunsToItsEndAndTakesItsScreenshots) {
  std::vector<std::filesystem::path> tours;
  for (const auto& entry : std::filesystem::directory_iterator(QT_SCREEN_TOURS)) {
    if (entry.path().extension() == ".json") {
      tours.push_back(entry.path());
    }
  }
  // Without this an empty folder would pass, as the loop below would check nothing.
  ASSERT_FALSE(tours.empty()) << "no tours in " << QT_SCREEN_TOURS;
  for (const std::filesystem::path& tour : tours) {
    SCOPED_TRACE(tour.filename().string());
    ScenarioScript script = readScenarioFile(tour.string());
    // The size under test replaces the one in the file, so the same tour serves every screen.
    script.width = GetParam().width;
    script.height = GetParam().height;
    const auto shots = std::count_if(script.steps.begin(), script.steps.end(), [](const auto& s) {
      return s.kind == ScenarioStep::Kind::Screenshot;
    });
    if (tour.filename() == "tour.json") {
      EXPECT_EQ(shots, 6) << "title, rules, promotion, play, pause and score panel";
    } else {
      EXPECT_GE(shots, 1) << "a tour for the sheets takes screenshots";
    }
    ScenarioRun run;
    run.outputDir = outputDir();
    const ScenarioResult result = runScenario(script, tour.string(), run);
    // A tour that stopped early may lack screenshots, so the files are looked at only after a full
    // run.
    ASSERT_TRUE(result.passed) << result.failure;
    for (const ScenarioStep& step : script.steps) {
      if (step.kind == ScenarioStep::Kind::Screenshot) {
        // A screenshot that was never written reads as 0 x 0 and fails both comparisons.
        const Screen size = pngSize(std::filesystem::path(run.outputDir) / step.name);
        EXPECT_EQ(size.width, GetParam().width) << step.name;
        EXPECT_EQ(size.height, GetParam().height) << step.name;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, ScreenTourTest,
                         testing::Values(Screen{640, 1136}, Screen{768, 1024}, Screen{720, 1152},
                                         Screen{1080, 1920}, Screen{1440, 3200}),
                         [](const testing::TestParamInfo<Screen>& info) {
                           // gtest allows only letters, digits and underscores in these names,
                           // hence 640x1136 with a plain x.
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
