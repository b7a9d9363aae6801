/*
 * Gives each test a director that has been reset and a log sink that stores lines in the fixture,
 * and undoes both afterwards. The image helpers build textures of one colour in memory.
 */
#include "support/EngineTest.h"

#include <memory>

#include "engine/Ref.h"
#include "engine/View.h"

namespace testsupport {

void EngineTest::SetUp() {
  director().reset();
  engine::TextureCache::shared().setDrawScale(1);  // as a new process starts
  director().setView(std::make_unique<engine::OffscreenView>(width_, height_, drawFrames_));
  engine::setLogSink([this](engine::LogLevel, const std::string& tag, const std::string& line) {
    logLines_.push_back(tag + ": " + line);
  });
}

void EngineTest::TearDown() {
  director().reset();
  engine::AutoreleasePool::drain();
  // The sink from SetUp captures this fixture, so it must be gone before the fixture is.
  engine::setLogSink({});
}

engine::Scene* EngineTest::runNewScene() {
  engine::Scene* scene = engine::Scene::create();
  director().runWithScene(scene);
  return scene;
}

// Counts lines, not occurrences: a line that holds the text twice adds 1.
int EngineTest::logCount(std::string_view text) const {
  int n = 0;
  for (const std::string& line : logLines_) {
    n += line.find(text) != std::string::npos ? 1 : 0;
  }
  return n;
}

engine::Image solidImage(int width, int height, uint32_t argb) {
  const uint32_t a = argb >> 24;
  // Adding 127 rounds to the nearest value. For 0x80FF0000, alpha is 128 and red becomes (255 *
  // 128 + 127) / 255 = 128, which gives the pixel 0x80800000.
  auto premultiply = [a](uint32_t channel) { return (channel * a + 127) / 255; };
  const uint32_t pixel = (a << 24) | (premultiply((argb >> 16) & 0xFF) << 16) |
                         (premultiply((argb >> 8) & 0xFF) << 8) | premultiply(argb & 0xFF);
  engine::Image image;
  image.width = width;
  image.height = height;
  image.pixels.assign(static_cast<size_t>(width) * static_cast<size_t>(height), pixel);
  return image;
}

engine::Texture* addTexture(std::string_view name, int width, int height, uint32_t argb) {
  return engine::TextureCache::shared().add(name, solidImage(width, height, argb));
}

}  // namespace testsupport
