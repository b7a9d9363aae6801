// The colour-vision table of assets/README.md is what the tool computes from the game's tints
// and palettes now: a change of either that moves a number shows here, not in a stale page.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/TargetProgram.h"

namespace {

TEST(ColourVisionTable, TheReadmeShowsWhatTheToolComputes) {
  const std::string command = testsupport::targetShellCommand(QT_COLOURVISION) + " --table";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string printed;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    printed.append(buffer, n);
  }
  ASSERT_EQ(pclose(pipe), 0) << printed;
  std::ifstream readme(QT_ASSETS_README);
  ASSERT_TRUE(readme) << QT_ASSETS_README;
  std::stringstream page;
  page << readme.rdbuf();
  std::istringstream lines(printed);
  std::string line;
  int rows = 0;
  while (std::getline(lines, line)) {
    EXPECT_NE(page.str().find("\n" + line + "\n"), std::string::npos)
        << "assets/README.md lacks the line\n"
        << line << "\n(remake it with assets/colour_vision.sh)";
    ++rows;
  }
  EXPECT_EQ(rows, 12);  // the header, its rule and the ten skins
}

}  // namespace
