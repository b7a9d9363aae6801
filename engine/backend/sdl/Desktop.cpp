// The desktop frame loop: SDL events in, director frames out.

#include "engine/Desktop.h"

#include <SDL.h>

#include <algorithm>
#include <array>

#include "WindowView.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Canvas.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "engine/Storage.h"
#include "engine/Touch.h"

namespace engine {

namespace {

constexpr const char* kTag = "desktop";
constexpr int kMouseTouchId = 0;

class FrameLoop {
 public:
  FrameLoop(Application& app, WindowView& view, std::function<bool(double&)> nextFrame)
      : app_(app), view_(view), nextFrame_(std::move(nextFrame)) {}

  void run() {
    Director* director = Director::getInstance();
    const double ticksPerSecond = static_cast<double>(SDL_GetPerformanceFrequency());
    Uint64 last = SDL_GetPerformanceCounter();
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
      double dt = director->measuredFrame(static_cast<double>(now - last) / ticksPerSecond);
      last = now;
      // A scripted frame is asked for only when it will run, so that none is lost to a pause.
      if (nextFrame_ && director->isAnimating() && !nextFrame_(dt)) {
        break;
      }
      director->stepFrame(dt);
      // A stopped loop draws nothing; the window still shows its last frame at every refresh.
      const bool shown = !background_ && director->presentIfNotDrawn();
      // Without vsync (or with nothing on screen) the loop paces itself to the frame interval.
      if (!shown || !displayPaces(dt)) {
        const double spent =
            static_cast<double>(SDL_GetPerformanceCounter() - now) / ticksPerSecond;
        const double left = director->getAnimationInterval() - spent;
        if (left > 0.001) {
          SDL_Delay(static_cast<Uint32>(left * 1000));
        }
      }
    }
  }

 private:
  TouchDispatcher& touches() { return Director::getInstance()->getTouchDispatcher(); }

  // Whether presenting waits for the display. Some drivers claim vsync and do not wait (virtual
  // displays, some remote sessions): frames that come far faster than the display's rate give
  // them away, and the loop then paces itself.
  bool displayPaces(double frameSeconds) {
    if (!view_.waitsForDisplay() || !vsyncTrusted_) {
      return false;
    }
    if (measuredFrames_ < kFramesToJudge) {
      measuredSeconds_ += frameSeconds;
      if (++measuredFrames_ == kFramesToJudge &&
          measuredSeconds_ / kFramesToJudge < kFastestPacedFrameSeconds) {
        vsyncTrusted_ = false;
        log(LogLevel::Info, kTag, "the display does not pace frames; pacing them here");
        return false;
      }
    }
    return true;
  }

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
      const int id = claimFinger(finger.fingerId);
      if (id > 0) {
        touches().touchBegan(id, p.x, p.y);
      }
      return;
    }
    const int id = findFinger(finger.fingerId);
    if (id <= 0) {
      return;
    }
    if (type == SDL_FINGERMOTION) {
      touches().touchMoved(id, p.x, p.y);
    } else {
      touches().touchEnded(id, p.x, p.y);
      fingerDown_[id] = false;
    }
  }

  int claimFinger(SDL_FingerID finger) {
    if (findFinger(finger) > 0) {
      return -1;  // already down: a repeated report
    }
    for (int id = kMouseTouchId + 1; id < TouchDispatcher::kMaxTouches; ++id) {
      if (!fingerDown_[id]) {
        fingerDown_[id] = true;
        fingers_[id] = finger;
        return id;
      }
    }
    return -1;  // more fingers than the game follows
  }

  int findFinger(SDL_FingerID finger) const {
    for (int id = kMouseTouchId + 1; id < TouchDispatcher::kMaxTouches; ++id) {
      if (fingerDown_[id] && fingers_[id] == finger) {
        return id;
      }
    }
    return -1;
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
    fingerDown_.fill(false);
    app_.onEnterBackground();
  }

  void enterForeground() {
    if (!background_) {
      return;
    }
    background_ = false;
    app_.onEnterForeground();
  }

  static constexpr int kFramesToJudge = 30;
  static constexpr double kFastestPacedFrameSeconds = 1.0 / 400;

  Application& app_;
  WindowView& view_;
  std::function<bool(double&)> nextFrame_;
  bool vsyncTrusted_ = true;
  int measuredFrames_ = 0;
  double measuredSeconds_ = 0;
  bool quit_ = false;
  bool background_ = false;
  bool mouseDown_ = false;
  std::array<bool, TouchDispatcher::kMaxTouches> fingerDown_{};
  std::array<SDL_FingerID, TouchDispatcher::kMaxTouches> fingers_{};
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
    FrameLoop(app, *window, options.nextFrame).run();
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
