// The page's frame loop: the browser's animation frames step the director, and the canvas's
// touch and mouse events, the page's keys and its visibility become the engine's touches, the
// back key and the application's background / foreground notifications.

#include <emscripten/emscripten.h>
#include <emscripten/html5.h>
#include <malloc.h>

#include <cstring>
#include <memory>

#include "WebView.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/FingerIds.h"
#include "engine/Log.h"
#include "engine/Texture.h"
#include "engine/Touch.h"
#include "engine/Web.h"

namespace engine {

namespace {

constexpr const char* kTag = "web";
constexpr const char* kCanvas = "#canvas";
constexpr int kMouseTouchId = FingerIds::kMouse;
constexpr size_t kUnusedImageBudget = 16u << 20;

// What the page reads of each frame: the milliseconds spent stepping it (and drawing it, when
// it changed).
// clang-format off
EM_JS(void, qt_frame_done, (double milliseconds), {
  var frames = Module["qtFrameTimes"] || (Module["qtFrameTimes"] = []);
  frames.push(milliseconds);
  if (frames.length > 600) {
    frames.shift();
  }
  Module["qtFrames"] = (Module["qtFrames"] || 0) + 1;
  if (Module["qtFrames"] === 1 && Module["onFirstFrame"]) {
    Module["onFirstFrame"]();
  }
});
// clang-format on

class PageLoop {
 public:
  PageLoop(Application& app, WebView& view, const WebOptions& options)
      : app_(app), view_(view), options_(options) {}

  void start() {
    emscripten_set_touchstart_callback(kCanvas, this, false, &PageLoop::onTouch);
    emscripten_set_touchmove_callback(kCanvas, this, false, &PageLoop::onTouch);
    emscripten_set_touchend_callback(kCanvas, this, false, &PageLoop::onTouch);
    emscripten_set_touchcancel_callback(kCanvas, this, false, &PageLoop::onTouch);
    emscripten_set_mousedown_callback(kCanvas, this, false, &PageLoop::onMouse);
    emscripten_set_mousemove_callback(kCanvas, this, false, &PageLoop::onMouse);
    emscripten_set_mouseup_callback(kCanvas, this, false, &PageLoop::onMouse);
    emscripten_set_mouseleave_callback(kCanvas, this, false, &PageLoop::onMouse);
    // Keys go to the page as a whole: the canvas never holds the focus.
    emscripten_set_keydown_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, false, &PageLoop::onKey);
    emscripten_set_visibilitychange_callback(this, false, &PageLoop::onVisibility);
    last_ = emscripten_get_now();
    if (options_.steppedByPage) {
      options_.fixedFrames = true;
      return;
    }
    // The browser's animation frames pace the loop: the display's rate, none while hidden.
    emscripten_set_main_loop_arg(&PageLoop::frame, this, 0, false);
  }

  static void frame(void* self) { static_cast<PageLoop*>(self)->step(); }

 private:
  void step() {
    Director* director = Director::getInstance();
    const double now = emscripten_get_now();
    const double dt = options_.fixedFrames ? director->getAnimationInterval()
                                           : director->measuredFrame((now - last_) / 1000.0);
    last_ = now;
    if (background_) {
      return;
    }
    director->stepFrame(dt);
    qt_frame_done(emscripten_get_now() - now);
  }

  static TouchDispatcher& touches() { return Director::getInstance()->getTouchDispatcher(); }

  static EM_BOOL onTouch(int type, const EmscriptenTouchEvent* event, void* self) {
    static_cast<PageLoop*>(self)->handleTouch(type, *event);
    return true;  // no mouse events made up from touches, no scrolling, no zoom
  }

  void handleTouch(int type, const EmscriptenTouchEvent& event) {
    if (background_) {
      return;
    }
    const int count = event.numTouches < 0 ? 0 : event.numTouches;
    for (int i = 0; i < count && i < 32; ++i) {
      const EmscriptenTouchPoint& point = event.touches[i];
      if (!point.isChanged) {
        continue;
      }
      const Vec2 p = view_.pageToFrame(point.targetX, point.targetY);
      if (type == EMSCRIPTEN_EVENT_TOUCHSTART) {
        fingers_.began(touches(), point.identifier, p);
      } else if (type == EMSCRIPTEN_EVENT_TOUCHMOVE) {
        fingers_.moved(touches(), point.identifier, p);
      } else if (type == EMSCRIPTEN_EVENT_TOUCHEND) {
        fingers_.ended(touches(), point.identifier, p);
      } else {
        fingers_.cancelled(touches(), point.identifier);
      }
    }
  }

  static EM_BOOL onMouse(int type, const EmscriptenMouseEvent* event, void* self) {
    static_cast<PageLoop*>(self)->handleMouse(type, *event);
    return true;
  }

  // The mouse is finger 0 while its main button is down; leaving the canvas lifts it there.
  void handleMouse(int type, const EmscriptenMouseEvent& event) {
    if (background_) {
      return;
    }
    const Vec2 p = view_.pageToFrame(event.targetX, event.targetY);
    if (type == EMSCRIPTEN_EVENT_MOUSEDOWN) {
      if (event.button == 0 && !mouseDown_) {
        mouseDown_ = true;
        touches().touchBegan(kMouseTouchId, p.x, p.y);
      }
    } else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE) {
      if (mouseDown_) {
        touches().touchMoved(kMouseTouchId, p.x, p.y);
      }
    } else if (mouseDown_ && (event.button == 0 || type == EMSCRIPTEN_EVENT_MOUSELEAVE)) {
      mouseDown_ = false;
      touches().touchEnded(kMouseTouchId, p.x, p.y);
    }
  }

  static EM_BOOL onKey(int, const EmscriptenKeyboardEvent* event, void* self) {
    return static_cast<PageLoop*>(self)->handleKey(*event);
  }

  // As in the desktop window: Escape is the back key, once per press (a held key's repeats
  // would tap the pause and the resume buttons in turn). Every other key stays the browser's.
  bool handleKey(const EmscriptenKeyboardEvent& event) {
    if (std::strcmp(event.key, "Escape") != 0 || event.ctrlKey || event.altKey || event.metaKey) {
      return false;
    }
    if (!event.repeat && !background_) {
      Director::getInstance()->pressBackKey();
    }
    return true;
  }

  static EM_BOOL onVisibility(int, const EmscriptenVisibilityChangeEvent* event, void* self) {
    auto* loop = static_cast<PageLoop*>(self);
    if (event->hidden) {
      loop->enterBackground();
    } else {
      loop->enterForeground();
    }
    return false;
  }

  void enterBackground() {
    if (background_) {
      return;
    }
    background_ = true;
    // Fingers lifted while the page was away would never end.
    touches().cancelAll();
    mouseDown_ = false;
    fingers_.liftAll();
    app_.onEnterBackground();
  }

  void enterForeground() {
    if (!background_) {
      return;
    }
    background_ = false;
    last_ = emscripten_get_now();
    app_.onEnterForeground();
  }

  Application& app_;
  WebView& view_;
  WebOptions options_;
  double last_ = 0;
  bool background_ = false;
  bool mouseDown_ = false;
  FingerIds fingers_;
};

PageLoop* pageLoop = nullptr;

}  // namespace

bool runWeb(Application& app, const WebOptions& options) {
  View::setFactory(
      [](const std::string& name) -> std::unique_ptr<View> { return WebView::open(name); });
  Audio::shared().setDevice(createPlatformAudioDevice());
  // A phone's tab has little memory, and every skin the game deals would otherwise stay decoded:
  // keep about one scene's images unused (the play scene's come to some 14 MB at density 1, the
  // title's to 9.5 MB), so that going to play and back decodes nothing again.
  setUnusedImageBudget(kUnusedImageBudget);
  if (!launchApplication(app)) {
    log(LogLevel::Error, kTag, "the application failed to launch");
    return false;
  }
  auto* view = dynamic_cast<WebView*>(Director::getInstance()->getView());
  if (view == nullptr) {
    log(LogLevel::Error, kTag, "the application opened no view; nothing to show");
    return false;
  }
  // Lives as long as the page.
  pageLoop = new PageLoop(app, *view, options);
  pageLoop->start();
  return true;
}

extern "C" {
// The page's stepping of a test (WebOptions::steppedByPage): `count` frames, one after another.
EMSCRIPTEN_KEEPALIVE void qt_step_frames(int count) {
  for (int i = 0; pageLoop != nullptr && i < count; ++i) {
    PageLoop::frame(pageLoop);
  }
}

// The bytes the program holds on its heap now, for the page's watch on leaks.
EMSCRIPTEN_KEEPALIVE double qt_heap_in_use() {
  const struct mallinfo info = mallinfo();
  return static_cast<double>(info.uordblks);
}
}

}  // namespace engine
