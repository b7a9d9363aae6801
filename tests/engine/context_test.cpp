#include "engine/Context.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Texture.h"
#include "engine/View.h"

using namespace engine;

namespace {

std::vector<long> draws(int count) {
  std::vector<long> values;
  for (int i = 0; i < count; ++i) {
    values.push_back(nextRandom());
  }
  return values;
}

// A context's generator is the C library's lrand48 after srand48, seed for seed, including
// seeds that srand48 cuts to their low 32 bits.
TEST(ContextRandom, GivesTheLibrarySequenceForEverySeed) {
  for (const long seed : {0L, 1L, 1700000000L, -1L, 0x7FFFFFFFL, 0x123456789ABL}) {
    SCOPED_TRACE(seed);
    Context context;
    Context::Scope current(context);
    seedRandom(seed);
    const std::vector<long> ours = draws(50);
    srand48(seed);
    std::vector<long> library;
    for (int i = 0; i < 50; ++i) {
      library.push_back(lrand48());
    }
    EXPECT_EQ(ours, library);
  }
}

TEST(ContextRandom, EachContextDrawsFromItsOwnState) {
  Context first;
  Context second;
  {
    Context::Scope current(first);
    seedRandom(42);
  }
  {
    Context::Scope current(second);
    seedRandom(42);
    draws(7);  // drawing here moves nothing in the first context
  }
  Context::Scope current(first);
  const std::vector<long> fromFirst = draws(5);
  Context fresh;
  Context::Scope again(fresh);
  seedRandom(42);
  EXPECT_EQ(fromFirst, draws(5));
}

// What a context owns is its own: a scope switches everything the getters answer with, and
// leaving it brings the earlier context back.
TEST(ContextScope, GettersAnswerForTheCurrentContext) {
  Context& outer = Context::current();
  Director* outerDirector = Director::getInstance();
  TextureCache* outerTextures = &TextureCache::shared();
  {
    Context inner;
    Context::Scope current(inner);
    EXPECT_EQ(&Context::current(), &inner);
    EXPECT_NE(Director::getInstance(), outerDirector);
    EXPECT_EQ(Director::getInstance(), &inner.director());
    EXPECT_NE(&TextureCache::shared(), outerTextures);
    Director::getInstance()->setView(std::make_unique<OffscreenView>(30, 20));
    Scene* scene = Scene::create();
    EXPECT_EQ(&scene->getContext(), &inner);
    EXPECT_EQ(scene->getContentSize().width, 30);
    Director::getInstance()->runWithScene(scene);
    pinWallClock(1000);
    Director::getInstance()->advance(2.0);
    EXPECT_EQ(wallClockSeconds(), 1002);
  }
  EXPECT_EQ(&Context::current(), &outer);
  EXPECT_EQ(Director::getInstance(), outerDirector);
  EXPECT_FALSE(isWallClockPinned());
}

// A game recorded from a title left open for minutes is replayed from a launch: the clock pinned
// late must read the same seconds, frame by frame, as one pinned at the first frame. At the
// frames that land on a whole second the two differ by rounding alone, and a refill reseeds from
// that second. Twenty minutes of 60 Hz frames once made them differ.
TEST(ContextClock, AClockPinnedLateCountsTheSameSecondsAsOnePinnedAtTheStart) {
  constexpr std::time_t kStart = 1790000000;
  constexpr double kFrame = 1.0 / 60.0;
  Context live;
  Context replay;
  for (Context* context : {&live, &replay}) {
    Context::Scope current(*context);
    Director::getInstance()->setView(std::make_unique<OffscreenView>(8, 8, false));
    Director::getInstance()->runWithScene(Scene::create());
  }
  {
    Context::Scope current(live);
    Director::getInstance()->advance(300.0);  // five minutes on the title
    pinWallClock(kStart);
  }
  {
    Context::Scope current(replay);
    pinWallClock(kStart);
  }
  int differing = 0;
  long firstDiffering = -1;
  for (long frame = 1; frame <= 25 * 60 * 60; ++frame) {
    std::time_t seen[2];
    int i = 0;
    for (Context* context : {&live, &replay}) {
      Context::Scope current(*context);
      Director::getInstance()->stepFrame(kFrame);
      seen[i++] = wallClockSeconds();
    }
    if (seen[0] != seen[1] && differing++ == 0) {
      firstDiffering = frame;
    }
  }
  EXPECT_EQ(differing, 0) << "first at frame " << firstDiffering;
  // Both follow the frames: a sum of 90 000 frame times may fall short of a whole second by
  // rounding, and then both read the second before.
  Context::Scope current(live);
  EXPECT_NEAR(static_cast<double>(wallClockSeconds() - kStart), 25 * 60, 1);
}

// Two contexts on two threads step frames, schedule timers and log at the same time; each sees
// only its own.
TEST(ContextThreads, TwoContextsOnTwoThreadsDoNotSeeEachOther) {
  struct Seen {
    int ticks = 0;
    double total = 0;
    std::vector<std::string> lines;
    long firstDraw = 0;
  };
  auto run = [](double dt, long seed, Seen& seen) {
    Context context;
    Context::Scope current(context);
    setLogSink([&seen](LogLevel, const std::string&, const std::string& line) {
      seen.lines.push_back(line);
    });
    Director& director = *Director::getInstance();
    director.setView(std::make_unique<OffscreenView>(64, 64, false));
    Scene* scene = Scene::create();
    director.runWithScene(scene);
    scene->schedule([&seen](float) { ++seen.ticks; }, 0.1f, "tick");
    seedRandom(seed);
    seen.firstDraw = nextRandom();
    for (int i = 0; i < 600; ++i) {
      director.stepFrame(dt);
    }
    seen.total = director.getTotalTime();
    log(LogLevel::Info, "test", "%s", dt < 0.02 ? "slow" : "fast");
  };
  Seen slow;
  Seen fast;
  std::thread a([&] { run(1.0 / 60, 1, slow); });
  std::thread b([&] { run(1.0 / 30, 2, fast); });
  a.join();
  b.join();
  EXPECT_NEAR(slow.total, 10.0, 1e-9);
  EXPECT_NEAR(fast.total, 20.0, 1e-9);
  EXPECT_EQ(slow.ticks, 100);
  EXPECT_EQ(fast.ticks, 200);
  EXPECT_EQ(slow.lines, std::vector<std::string>{"slow"});
  EXPECT_EQ(fast.lines, std::vector<std::string>{"fast"});
  srand48(1);
  EXPECT_EQ(slow.firstDraw, lrand48());
  srand48(2);
  EXPECT_EQ(fast.firstDraw, lrand48());
}

}  // namespace
