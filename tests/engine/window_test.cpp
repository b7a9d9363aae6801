// The desktop window on SDL's offscreen video driver: the game's screen stays the size it was
// measured at while the window changes, the pointer maps through the letterbox, F11 goes to full
// screen and back, and the window is remembered for the next launch.
#include <SDL.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "WindowView.h"
#include "engine/Application.h"
#include "engine/Desktop.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Scene.h"
#include "engine/Storage.h"
#include "support/InChild.h"
#include "support/ScopedEnvironment.h"
#include "support/TemporaryDir.h"

using namespace engine;

namespace {

using testsupport::ScopedEnvironment;

class WindowApp final : public Application {
 public:
  bool onLaunch() override {
    std::unique_ptr<View> view = View::createWithName("My Game");
    if (view == nullptr) {
      return false;
    }
    Director::getInstance()->setView(std::move(view));
    Director::getInstance()->runWithScene(Scene::create());
    return true;
  }
  void onEnterBackground() override {}
  void onEnterForeground() override {}
};

using testsupport::inChild;

std::string sizeOf(Size size) {
  return std::to_string(static_cast<int>(size.width)) + "x" +
         std::to_string(static_cast<int>(size.height));
}

std::string pointText(Vec2 p) {
  char text[64];
  std::snprintf(text, sizeof text, "(%.1f,%.1f)", p.x, p.y);
  return text;
}

class Window : public testing::Test {
 protected:
  ScopedEnvironment video_{"SDL_VIDEODRIVER", "offscreen"};
  ScopedEnvironment audio_{"SDL_AUDIODRIVER", "dummy"};
  testsupport::TemporaryDir data_;
};

TEST_F(Window, AResizedWindowKeepsTheGamesScreenAndMapsTheMouseThroughTheBars) {
  const std::string text = inChild([] {
    DesktopOptions options;
    options.width = 64;
    options.height = 114;
    if (!installWindowViewFactory(options)) {
      return std::string("no window");
    }
    std::unique_ptr<View> created = View::createWithName("My Game");
    auto* view = dynamic_cast<WindowView*>(created.get());
    if (view == nullptr) {
      return std::string("not a window");
    }
    std::string out = sizeOf(view->getFrameSize());
    SDL_Window* window = SDL_GetWindowFromID(view->windowId());
    out += std::string(" ") + SDL_GetWindowTitle(window);
    out += (SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE) != 0 ? " resizable" : " fixed";
    SDL_SetWindowSize(window, 228, 114);
    view->outputResized();
    // The picture, 64 wide, stands in the middle of 228: bars of 82 at either side.
    out += " | " + sizeOf(view->getFrameSize()) + " " + pointText(view->windowToFrame(82, 0)) +
           " " + pointText(view->windowToFrame(145, 113)) + " " +
           pointText(view->windowToFrame(10, 57)) + " " +
           pointText(view->normalisedToFrame(0.5f, 0.5f));
    SDL_SetWindowSize(window, 128, 456);
    view->outputResized();
    // Twice the size, with bars above and below of 114; the second point is on the top bar.
    out += " | " + sizeOf(view->getFrameSize()) + " " + pointText(view->windowToFrame(1, 114)) +
           " " + pointText(view->windowToFrame(64, 50));
    created.reset();
    SDL_Quit();
    return out;
  });
  EXPECT_EQ(text,
            "64x114 My Game resizable"
            " | 64x114 (0.5,113.5) (63.5,0.5) (-71.5,56.5) (32.0,57.0)"
            " | 64x114 (0.8,113.8) (32.2,145.8)");
}

// Launches the window app on the data folder for a few frames; `during` runs at the second
// frame, with the window, and says what it sees.
std::string launch(const std::string& dataDir,
                   const std::function<std::string(WindowView&)>& during,
                   const std::function<void()>& before = nullptr) {
  return inChild([&] {
    files::setWritableDir(dataDir);
    if (before) {
      before();
    }
    DesktopOptions options;
    options.rememberWindow = true;
    std::string out;
    int frames = 0;
    options.nextFrame = [&](double& dt) {
      dt = 1.0 / 60;
      if (++frames == 2) {
        auto* view = dynamic_cast<WindowView*>(Director::getInstance()->getView());
        out += view != nullptr ? during(*view) : "no window";
      }
      return frames < 5;
    };
    WindowApp app;
    const int status = runDesktop(app, options);
    KeyValueStore& store = KeyValueStore::shared();
    out += " | " + std::to_string(status) + " stored " +
           std::to_string(store.getInteger("WINDOW_WIDTH")) + "x" +
           std::to_string(store.getInteger("WINDOW_HEIGHT")) + " full " +
           std::to_string(store.getInteger("WINDOW_FULL_SCREEN"));
    KeyValueStore::closeShared();
    return out;
  });
}

std::string windowState(WindowView& view) {
  int width = 0, height = 0;
  SDL_GetWindowSize(SDL_GetWindowFromID(view.windowId()), &width, &height);
  return "window " + std::to_string(width) + "x" + std::to_string(height) + " screen " +
         sizeOf(view.getFrameSize()) + (view.isFullScreen() ? " full" : " windowed");
}

void pressF11(WindowView& view) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = view.windowId();
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_F11;
  event.key.keysym.sym = SDLK_F11;
  SDL_PushEvent(&event);
}

TEST_F(Window, F11GoesToFullScreenAndBackAndTheNextLaunchOpensAsTheLastEnded) {
  // The offscreen display is 1024 x 768: the first window is the largest page that fits it.
  const std::string first = launch(data_.path(), [](WindowView& view) {
    const std::string before = windowState(view);
    SDL_SetWindowSize(SDL_GetWindowFromID(view.windowId()), 500, 600);
    view.outputResized();
    pressF11(view);
    return before;
  });
  EXPECT_EQ(first, "window 405x720 screen 405x720 windowed | 0 stored 500x600 full 1");

  // Full screen again, its screen measured in it; F11 brings back the window of before.
  const std::string second = launch(data_.path(), [](WindowView& view) {
    const std::string state = windowState(view);
    view.toggleFullScreen();
    return state + ", then " + windowState(view);
  });
  EXPECT_EQ(second,
            "window 1024x768 screen 433x768 full, then window 500x600 screen 433x768 windowed | "
            "0 stored 500x600 full 0");

  const std::string third =
      launch(data_.path(), [](WindowView& view) { return windowState(view); });
  EXPECT_EQ(third, "window 500x600 screen 338x600 windowed | 0 stored 500x600 full 0");
}

TEST_F(Window, ARememberedWindowOutOfRangeOpensTheDefaultOne) {
  struct {
    int width, height, fullScreen;
  } const cases[] = {{5, 600, 0}, {500, 100000, 0}, {500, 600, 7}, {-500, 600, 1}};
  for (const auto& c : cases) {
    testsupport::TemporaryDir data;
    const std::string text = launch(
        data.path(), [](WindowView& view) { return windowState(view); },
        [&] {
          KeyValueStore& store = KeyValueStore::shared();
          store.setInteger("WINDOW_WIDTH", c.width);
          store.setInteger("WINDOW_HEIGHT", c.height);
          store.setInteger("WINDOW_FULL_SCREEN", c.fullScreen);
        });
    EXPECT_EQ(text, "window 405x720 screen 405x720 windowed | 0 stored 405x720 full 0")
        << c.width << "x" << c.height << " full " << c.fullScreen;
  }
}

}  // namespace
