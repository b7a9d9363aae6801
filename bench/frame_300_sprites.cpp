// One frame of stepping and drawing 300 sprites with running actions, offscreen at 640 x 1136.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Scene.h"
#include "engine/Sprite.h"
#include "engine/Texture.h"
#include "engine/View.h"

namespace {

// Builds a hard-edged disc by comparing squared integer distances from pixel 55, without square
// roots. The limit is strict: along the middle row dx runs from -49 to 49, 99 pixels.
engine::Image pieceImage() {
  engine::Image image;
  image.width = 110;
  image.height = 110;
  image.pixels.resize(110 * 110);
  for (int y = 0; y < 110; ++y) {
    for (int x = 0; x < 110; ++x) {
      const int dx = x - 55;
      const int dy = y - 55;
      const bool inside = dx * dx + dy * dy < 50 * 50;
      image.pixels[y * 110 + x] = inside ? 0xFFE0E0E0u : 0u;  // premultiplied: clear is 0
    }
  }
  return image;
}

void frameOf300Sprites(benchmark::State& state) {
  engine::Director* director = engine::Director::getInstance();
  // The library may call this function several times while it settles the iteration count, so each
  // call starts from a fresh director.
  director->reset();
  director->setView(std::make_unique<engine::OffscreenView>(640, 1136, true));
  // Must come before the sprites are created, as they ask for the image by this name.
  engine::TextureCache::shared().add("bench/piece.png", pieceImage());
  engine::Scene* scene = engine::Scene::create();
  director->runWithScene(scene);
  for (int i = 0; i < 300; ++i) {
    engine::Sprite* sprite = engine::Sprite::create("bench/piece.png");
    sprite->setPosition(static_cast<float>(i % 15) * 43 + 20, static_cast<float>(i / 15) * 55 + 30);
    // The cast wraps at 256: i = 40 gives 280, stored as 24.
    sprite->setColor({static_cast<uint8_t>(i * 7), 160, 220});
    scene->addChild(sprite);
    if (i % 2 == 0) {
      // Lasting a million seconds, the actions outlive the run. This one turns 90 degrees a
      // second, 1.5 per frame; the move below covers one unit a second.
      sprite->runAction(engine::RotateBy::create(1e6f, 9e7f));
    } else {
      sprite->runAction(engine::MoveBy::create(1e6f, {1e6f, 0}));
    }
  }
  director->advance(0.1);
  for (auto _ : state) {
    director->stepFrame(1.0 / 60.0);
  }
  director->reset();
}

}  // namespace

BENCHMARK(frameOf300Sprites)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
