// The desktop loop fed by a script (a replay in a window), on SDL's offscreen video driver.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Desktop.h"
#include "engine/Director.h"
#include "engine/InputObserver.h"
#include "engine/Scene.h"
#include "engine/View.h"
#include "support/InChild.h"
#include "support/ScopedEnvironment.h"

using namespace engine;

namespace {

using testsupport::ScopedEnvironment;

// The least an application needs for these runs: a view and an empty scene. Launch returns false
// when no view could be made, so the director is never handed a null one.
class WindowApp final : public Application {
 public:
  bool onLaunch() override {
    Director* director = Director::getInstance();
    std::unique_ptr<View> view = View::createWithName("scripted");
    if (view == nullptr) {
      return false;
    }
    // The view goes in before the scene is created, because a scene takes its size from the
    // current view.
    director->setView(std::move(view));
    director->runWithScene(Scene::create());
    return true;
  }
  void onEnterBackground() override {}
  void onEnterForeground() override {}
};

// Turns what the observer hears into text lines in order of arrival, so one string comparison
// checks both content and order. Touch positions are dropped, and any phase but Began reads as
// "other".
class Heard final : public InputObserver {
 public:
  void touchArrived(TouchPhase phase, int id, float, float) override {
    lines.push_back((phase == TouchPhase::Began ? "began " : "other ") + std::to_string(id));
  }
  void frameStarting(double dt) override { lines.push_back("frame " + std::to_string(dt)); }
  void runEnding() override { lines.push_back("end"); }
  std::vector<std::string> lines;
};

using testsupport::inChild;

TEST(DesktopScript, RunsTheScriptsFramesAndTouchesInOrderAndEndsWithIt) {
  ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
  ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
  Director::getInstance()->reset();
  Heard heard;
  DesktopOptions options;
  options.width = 64;
  options.height = 96;
  int asked = 0;
  // Each call grants one frame or ends the run. The third call finds asked at 2 and sends the
  // touch before granting its frame, so "began 5" falls between the second and third frames; the
  // fifth call finds 4 and returns false.
  options.nextFrame = [&](double& dt) {
    if (asked == 2) {
      Director::getInstance()->getTouchDispatcher().touchBegan(5, 10, 10);
    }
    if (asked == 4) {
      return false;
    }
    ++asked;
    dt = 0.25;
    return true;
  };
  const std::string text = inChild([&] {
    Director::getInstance()->setInputObserver(&heard);
    WindowApp app;
    std::string lines = std::to_string(runDesktop(app, options));
    for (const std::string& line : heard.lines) {
      lines += "|" + line;
    }
    return lines;
  });
  EXPECT_EQ(text, "0|frame 0.250000|frame 0.250000|began 5|frame 0.250000|frame 0.250000|end");
}

TEST(DesktopScript, AStillWindowIsPresentedOnceAndItsFramesKeepTheIntervalOnTheClock) {
  // SDL's offscreen renderer returns from a present at once, and a still scene presents
  // nothing after its first frame: the loop alone keeps frames an interval apart.
  ScopedEnvironment video("SDL_VIDEODRIVER", "offscreen");
  ScopedEnvironment audio("SDL_AUDIODRIVER", "dummy");
  Director::getInstance()->reset();
  constexpr int kFrames = 30;
  DesktopOptions options;
  options.width = 64;
  options.height = 96;
  int asked = 0;
  uint64_t drawn = 0;
  uint64_t presented = 0;
  // The post-increment grants frames while asked is 0 to 29, and the 31st call refuses. That last
  // call still refreshes both counters, so they cover all 30 frames.
  options.nextFrame = [&](double& dt) {
    dt = 1.0 / 60;
    // Read before the run ends: its end resets the director.
    drawn = Director::getInstance()->getDrawnFrames();
    presented = Director::getInstance()->getPresentedFrames();
    return asked++ < kFrames;
  };
  const std::string text = inChild([&] {
    WindowApp app;
    const auto start = std::chrono::steady_clock::now();
    const int status = runDesktop(app, options);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    // Thirty frames have 29 gaps between them, so the run must take at least 29/60, about 0.483
    // seconds. A run that is too short puts its measured time in the text.
    return std::to_string(status) + " drawn " + std::to_string(drawn) + " presented " +
           std::to_string(presented) + " paced " +
           (took.count() >= (kFrames - 1) / 60.0 ? "yes" : "no: " + std::to_string(took.count()));
  });
  EXPECT_EQ(text, "0 drawn 1 presented 1 paced yes");
}

}  // namespace
