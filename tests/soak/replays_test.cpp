// Every replay kept under tests/fixtures/replays/ plays to its end with every check holding.
// Each came from a violation the chaos soak found; it is the regression test of that fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "soak/support/ChaosSession.h"

namespace {

std::vector<std::string> replayFiles() {
  std::vector<std::string> files;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::string(QT_TEST_FIXTURES) + "/replays")) {
    if (entry.path().extension() == ".replay") {
      files.push_back(entry.path().stem().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

class KeptReplay : public testing::TestWithParam<std::string> {};

TEST_P(KeptReplay, PlaysToItsEndWithEveryCheckHolding) {
  const std::string file = std::string(QT_TEST_FIXTURES) + "/replays/" + GetParam() + ".replay";
  soak::SessionSetup setup;
  std::vector<tools::Input> inputs;
  std::string error;
  ASSERT_TRUE(soak::readReplay(file, setup, inputs, error)) << error;
  ASSERT_FALSE(inputs.empty());
  setup.assets = QT_ASSET_DIR;
  const soak::SessionResult result = soak::replaySession(setup, inputs);
  EXPECT_EQ(result.violation, "") << file;
  EXPECT_EQ(result.inputs.size(), inputs.size()) << "the replay stopped early";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, KeptReplay, testing::ValuesIn(replayFiles()),
                         [](const auto& info) {
                           std::string name = info.param;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

}  // namespace
