#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Texture.h"

namespace testsupport {

// A clean engine per test: an offscreen view of the given size, log lines captured, and the
// director reset afterwards so that no scene, action or timer leaks into the next test.
class EngineTest : public ::testing::Test {
 protected:
  explicit EngineTest(int width = 640, int height = 1136, bool drawFrames = false)
      : width_(width), height_(height), drawFrames_(drawFrames) {}

  void SetUp() override;
  void TearDown() override;

  engine::Director& director() { return *engine::Director::getInstance(); }
  // Runs a new empty scene and returns it (owned by the director).
  engine::Scene* runNewScene();
  void step(double dt) { director().stepFrame(dt); }
  void advance(double seconds) { director().advance(seconds); }

  const std::vector<std::string>& logLines() const { return logLines_; }
  // Number of captured log lines containing `text`.
  int logCount(std::string_view text) const;

 private:
  int width_;
  int height_;
  bool drawFrames_;
  std::vector<std::string> logLines_;
};

// An image of one colour (0xAARRGGBB, straight alpha; stored premultiplied as textures are).
engine::Image solidImage(int width, int height, uint32_t argb);
// Registers an image under an asset name so sprites can use it without a file.
engine::Texture* addTexture(std::string_view name, int width, int height, uint32_t argb);

}  // namespace testsupport
