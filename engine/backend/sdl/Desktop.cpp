// The desktop frame loop: SDL events in, director frames out.

#include "engine/Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include "FramePacer.h"
#include "WindowView.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Canvas.h"
#include "engine/Director.h"
#include "engine/FingerIds.h"
#include "engine/Log.h"
#include "engine/Storage.h"
#include "engine/Touch.h"

namespace engine {

namespace {

constexpr const char* kTag = "desktop";
constexpr int kMouseTouchId = FingerIds::kMouse;

class FrameLoop {
 public:
  FrameLoop(Application& app, WindowView& view, const DesktopOptions& options)
      : app_(app), view_(view), nextFrame_(options.nextFrame), stats_(options.stats) {}

  void run() {
    Director* director = Director::getInstance();
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    const auto seconds = [ticksPerSecond](Uint64 ticks) {
      return static_cast<double>(ticks) / ticksPerSecond;
    };
    Uint64 last = SDL_GetPerformanceCounter();
    FramePacer pacer(seconds(last));
    FrameStats stats(director, seconds(last), stats_);
    while (!quit_) {
      SDL_Event event;
      if (background_ && SDL_WaitEventTimeout(&event, 100) != 0) {
        handle(event);
      }
      while (SDL_PollEvent(&event) != 0) {
        handle(event);
      }
      if (quit_) {
        break;
      }
      const Uint64 now = SDL_GetPerformanceCounter();
      double dt = director->measuredFrame(seconds(now - last));
      last = now;
      // A scripted frame is asked for only when it will run, so that none is lost to a pause.
      if (nextFrame_ && director->isAnimating() && !nextFrame_(dt)) {
        break;
      }
      // Draws and presents only when the frame looks different; the window keeps the last one.
      director->stepFrame(dt);
      const double done = seconds(SDL_GetPerformanceCounter());
      stats.frameDone(done);
      const double wait = pacer.waitAfterFrame(done, director->getAnimationInterval());
      if (wait > 0) {
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
      }
    }
  }

 private:
  // With --stats: once a second, how many frames ran, were drawn and were handed to the window.
  class FrameStats {
   public:
    FrameStats(Director* director, double now, bool on)
        : director_(director), on_(on), since_(now) {}

    void frameDone(double now) {
      if (!on_) {
        return;
      }
      ++frames_;
      if (now - since_ < 1.0) {
        return;
      }
      const uint64_t drawn = director_->getDrawnFrames();
      const uint64_t presented = director_->getPresentedFrames();
      log(LogLevel::Info, "stats", "%.2f s: %llu frames, %llu drawn, %llu presented", now - since_,
          static_cast<unsigned long long>(frames_), static_cast<unsigned long long>(drawn - drawn_),
          static_cast<unsigned long long>(presented - presented_));
      since_ = now;
      frames_ = 0;
      drawn_ = drawn;
      presented_ = presented;
    }

   private:
    Director* director_;
    bool on_;
    double since_;
    uint64_t frames_ = 0;
    uint64_t drawn_ = 0;
    uint64_t presented_ = 0;
  };

  TouchDispatcher& touches() { return Director::getInstance()->getTouchDispatcher(); }

  void handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        quit_ = true;
        break;
      case SDL_APP_WILLENTERBACKGROUND:
        enterBackground();
        break;
      case SDL_APP_DIDENTERFOREGROUND:
        enterForeground();
        break;
      case SDL_WINDOWEVENT:
        if (event.window.windowID == view_.windowId()) {
          handleWindow(event.window);
        }
        break;
      case SDL_KEYDOWN:
        handleKey(event.key);
        break;
      case SDL_MOUSEBUTTONDOWN:
      case SDL_MOUSEBUTTONUP:
      case SDL_MOUSEMOTION:
        handleMouse(event);
        break;
      case SDL_FINGERDOWN:
      case SDL_FINGERMOTION:
      case SDL_FINGERUP:
        handleFinger(event.tfinger, event.type);
        break;
      default:
        break;
    }
  }

  void handleWindow(const SDL_WindowEvent& window) {
    switch (window.event) {
      case SDL_WINDOWEVENT_CLOSE:
        quit_ = true;
        break;
      case SDL_WINDOWEVENT_MINIMIZED:
      case SDL_WINDOWEVENT_HIDDEN:
        enterBackground();
        break;
      case SDL_WINDOWEVENT_RESTORED:
      case SDL_WINDOWEVENT_SHOWN:
      case SDL_WINDOWEVENT_MAXIMIZED:
        enterForeground();
        view_.outputResized();
        break;
      case SDL_WINDOWEVENT_SIZE_CHANGED:
        view_.outputResized();
        break;
      case SDL_WINDOWEVENT_EXPOSED:
        // Frames are presented only when they change; a window that lost its contents (it was
        // covered, or the display dropped them) gets the last one again.
        Director::getInstance()->presentAgain();
        break;
      default:
        break;
    }
  }

  void handleKey(const SDL_KeyboardEvent& key) {
    if (key.repeat != 0 || key.windowID != view_.windowId()) {
      return;
    }
    if (key.keysym.sym == SDLK_F11) {
      view_.toggleFullScreen();
      return;
    }
    // A replay makes its own input; a stopped game takes none.
    if (key.keysym.sym == SDLK_ESCAPE && !background_ && !nextFrame_) {
      Director::getInstance()->pressBackKey();
    }
  }

  // The mouse is finger 0 while its left button is down. Mouse events that SDL makes up from
  // touches are dropped: the touch itself arrives as a finger event.
  void handleMouse(const SDL_Event& event) {
    if (background_ || nextFrame_) {
      return;
    }
    if (event.type == SDL_MOUSEMOTION) {
      if (event.motion.which == SDL_TOUCH_MOUSEID || !mouseDown_) {
        return;
      }
      const Vec2 p = view_.windowToFrame(static_cast<float>(event.motion.x),
                                         static_cast<float>(event.motion.y));
      touches().touchMoved(kMouseTouchId, p.x, p.y);
      return;
    }
    const SDL_MouseButtonEvent& button = event.button;
    if (button.which == SDL_TOUCH_MOUSEID || button.button != SDL_BUTTON_LEFT) {
      return;
    }
    const Vec2 p = view_.windowToFrame(static_cast<float>(button.x), static_cast<float>(button.y));
    if (event.type == SDL_MOUSEBUTTONDOWN && !mouseDown_) {
      mouseDown_ = true;
      touches().touchBegan(kMouseTouchId, p.x, p.y);
    } else if (event.type == SDL_MOUSEBUTTONUP && mouseDown_) {
      mouseDown_ = false;
      touches().touchEnded(kMouseTouchId, p.x, p.y);
    }
  }

  // Real touches take the ids after the mouse's, for as long as they are down.
  void handleFinger(const SDL_TouchFingerEvent& finger, Uint32 type) {
    if (background_ || nextFrame_) {
      return;
    }
    const Vec2 p = view_.normalisedToFrame(finger.x, finger.y);
    if (type == SDL_FINGERDOWN) {
      fingers_.began(touches(), finger.fingerId, p);
    } else if (type == SDL_FINGERMOTION) {
      fingers_.moved(touches(), finger.fingerId, p);
    } else {
      fingers_.ended(touches(), finger.fingerId, p);
    }
  }

  void enterBackground() {
    if (background_) {
      return;
    }
    background_ = true;
    // Fingers lifted while the window was away would never end. A script's touches are its own.
    if (!nextFrame_) {
      touches().cancelAll();
    }
    mouseDown_ = false;
    fingers_.liftAll();
    app_.onEnterBackground();
  }

  void enterForeground() {
    if (!background_) {
      return;
    }
    background_ = false;
    app_.onEnterForeground();
  }

  Application& app_;
  WindowView& view_;
  std::function<bool(double&)> nextFrame_;
  bool stats_;
  bool quit_ = false;
  bool background_ = false;
  bool mouseDown_ = false;
  FingerIds fingers_;
};

}  // namespace

int runDesktop(Application& app, const DesktopOptions& options) {
  // Touches come as touches and the mouse as the mouse; neither is turned into the other.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (!installWindowViewFactory(options)) {
    return 1;
  }
  Audio::shared().setDevice(createPlatformAudioDevice());

  int status = 0;
  Director* director = Director::getInstance();
  if (!launchApplication(app)) {
    log(LogLevel::Error, kTag, "the application failed to launch");
    status = 1;
  } else if (auto* window = dynamic_cast<WindowView*>(director->getView())) {
    FrameLoop(app, *window, options).run();
    window->rememberSettings();
  } else {
    log(LogLevel::Error, kTag, "the application opened no window; nothing to show");
    status = 1;
  }

  director->reset();
  KeyValueStore::closeShared();
  Audio::shared().setDevice(nullptr);
  SDL_Quit();
  return status;
}

}  // namespace engine
