#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "OffscreenEnvironment.h"

namespace toolstest {

// The asset folder the tools tests run on: the build's generated assets.
const std::string& assetFolder();

// Each test gets the asset folder and a fresh offscreen environment (writable directory,
// store, quiet log).
class ToolsTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  const std::string& writableDir() const { return environment_->writableDir(); }
  // A fresh folder for files a test writes (dumps, replays, screenshots).
  std::string outputDir() const;

 private:
  std::unique_ptr<tools::OffscreenEnvironment> environment_;
};

}  // namespace toolstest
