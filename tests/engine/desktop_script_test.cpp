// The desktop loop fed by a script (a replay in a window), on SDL's offscreen video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/Application.h"
#include "engine/Desktop.h"
#include "engine/Director.h"
#include "engine/InputObserver.h"
#include "engine/Scene.h"
#include "engine/View.h"

using namespace engine;

namespace {

class Environment {
 public:
  Environment(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) {
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~Environment() {
    if (old_) {
      setenv(name_.c_str(), old_->c_str(), 1);
    } else {
      unsetenv(name_.c_str());
    }
  }

 private:
  std::string name_;
  std::optional<std::string> old_;
};

class WindowApp final : public Application {
 public:
  bool onLaunch() override {
    Director* director = Director::getInstance();
    std::unique_ptr<View> view = View::createWithName("scripted");
    if (view == nullptr) {
      return false;
    }
    director->setView(std::move(view));
    director->runWithScene(Scene::create());
    return true;
  }
  void onEnterBackground() override {}
  void onEnterForeground() override {}
};

class Heard final : public InputObserver {
 public:
  void touchArrived(TouchPhase phase, int id, float, float) override {
    lines.push_back((phase == TouchPhase::Began ? "began " : "other ") + std::to_string(id));
  }
  void frameStarting(double dt) override { lines.push_back("frame " + std::to_string(dt)); }
  void runEnding() override { lines.push_back("end"); }
  std::vector<std::string> lines;
};

TEST(DesktopScript, RunsTheScriptsFramesAndTouchesInOrderAndEndsWithIt) {
  Environment video("SDL_VIDEODRIVER", "offscreen");
  Environment audio("SDL_AUDIODRIVER", "dummy");
  Director::getInstance()->reset();
  Heard heard;
  Director::getInstance()->setInputObserver(&heard);
  DesktopOptions options;
  options.width = 64;
  options.height = 96;
  int asked = 0;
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
  WindowApp app;
  ASSERT_EQ(runDesktop(app, options), 0);
  EXPECT_EQ(heard.lines, (std::vector<std::string>{"frame 0.250000", "frame 0.250000", "began 5",
                                                   "frame 0.250000", "frame 0.250000", "end"}));
}

}  // namespace
