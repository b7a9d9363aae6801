/*
 * Sets the asset root before it builds the offscreen environment for each test, and drops that
 * environment afterwards.
 */
#include "ToolsTest.h"

#include <filesystem>

#include "engine/Files.h"

namespace toolstest {

const std::string& assetFolder() {
  static const std::string folder = QT_ASSET_DIR;
  return folder;
}

void ToolsTest::SetUp() {
  engine::files::setAssetRoot(assetFolder());
  environment_ = std::make_unique<tools::OffscreenEnvironment>(false);
}

void ToolsTest::TearDown() { environment_.reset(); }

// Works only while a test is running, whose suite and name form the folder's name. Each call
// empties the folder, so a test should call it once and keep the path.
std::string ToolsTest::outputDir() const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) /
                                       "quarterturn-tools-tests" /
                                       (std::string(info->test_suite_name()) + "." + info->name());
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder.string();
}

}  // namespace toolstest
