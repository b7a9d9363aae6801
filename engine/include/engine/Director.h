#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Geometry.h"
#include "engine/InputObserver.h"
#include "engine/Touch.h"

namespace engine {

class Canvas;
class Context;
class Scene;
class View;
class Scheduler;
class ActionManager;

enum class SlideFrom { Left, Right };

// Runs the scenes of its context. One frame: timers and per-frame updates, then actions, then
// the scene transition, then drawing and screen capture, then the autorelease pool is drained.
// Everything happens on the thread that steps the frames. The director sits above the scene
// graph: it drives the services below it (scheduler, actions, touches) that nodes reach
// through their context, and nothing below calls back up into it.
class Director {
 public:
  using CaptureCallback = std::function<void(bool succeeded, const std::string& fullPath)>;

  // The director of the calling thread's current context.
  static Director* getInstance();

  View* getView() const;
  void setView(std::unique_ptr<View> view);
  Size getVisibleSize() const;

  void setAnimationInterval(double seconds);
  double getAnimationInterval() const { return interval_; }
  // While stopped, frames do nothing: no updates, no actions, no drawing.
  void stopAnimation() { animating_ = false; }
  void startAnimation() { animating_ = true; }
  bool isAnimating() const { return animating_; }

  void runWithScene(Scene* scene);
  // The new scene slides in over `duration` seconds from the given edge while the old one stays
  // still; input is refused during the slide and the old scene is destroyed after it. The new
  // scene runs (actions, updates) from the start of the slide.
  void replaceScene(Scene* scene, SlideFrom from, float duration);
  Scene* getRunningScene() const { return running_; }
  bool isInTransition() const { return outgoing_ != nullptr; }

  // Long frames, decided here and nowhere else:
  // - A frame time handed to stepFrame (tests, scripts, replays, the desktop loop) is game time
  //   as given. One that is negative or not finite counts as 0 s; one above kMaxFrameSeconds
  //   is cut to it (nothing the game does needs a longer step, and its arithmetic stays in
  //   range). Each is logged once.
  // - A frame measured on the real clock that took longer than kStallSeconds was a stall (a
  //   dragged window, a debugger, a sleeping laptop), not play: measuredFrame() makes it one
  //   ordinary frame of the animation interval, so the game does not jump ahead.
  static constexpr double kMaxFrameSeconds = 60.0;
  static constexpr double kStallSeconds = 0.25;
  double measuredFrame(double measuredSeconds) const;

  // One frame of dt seconds (see above for long and impossible ones).
  void stepFrame(double dt);
  // Whole frames of the animation interval covering `seconds` (the last frame is shortened).
  void advance(double seconds);
  double getTotalTime() const;
  uint64_t getFrameCount() const;

  // A frame is drawn and presented only when it would look different from the last one drawn:
  // a node changed a value it is drawn with, a tree changed, the scene or the slide moved, the
  // view's size or the clear colour changed, or a capture waits for it. Otherwise the frame
  // still runs (timers, updates, actions) but draws nothing and hands the view nothing, and the
  // view keeps showing the last frame.
  //
  // Drawing every frame anyway is for measuring the drawing itself (benchmarks, tests of what
  // a drawn frame costs); a reset turns it off.
  void setDrawsUnchangedFrames(bool always) { drawsUnchanged_ = always; }
  // Frames drawn, and frames handed to the view, since the last reset.
  uint64_t getDrawnFrames() const { return drawnFrames_; }
  uint64_t getPresentedFrames() const { return presentedFrames_; }
  // Hands the last drawn frame to the view again: a window whose contents were lost (uncovered,
  // restored) asks for it. False when no frame has been drawn yet.
  bool presentAgain();

  // The back key: offered to the running scene's nodes (Node::onBackKey), front-most first, while
  // the frame loop runs; returns whether one acted. Nothing takes it by default.
  bool pressBackKey();

  // Runs on the main thread at the start of the next frame (before input is used).
  void runOnNextFrame(std::function<void()> task);

  // Writes the next drawn frame as a PNG named `fileName` in the writable directory, then calls
  // `done` on the main thread with the outcome and the full path.
  void captureScreen(std::string_view fileName, CaptureCallback done);
  // A capture waits for the next drawn frame.
  bool hasPendingCaptures() const { return !captures_.empty(); }

  TouchDispatcher& getTouchDispatcher();
  // Hears the frames stepped and the touches delivered from outside (not owned; null for none).
  // A reset tells it the run ends, then forgets it.
  void setInputObserver(InputObserver* observer);
  InputObserver* getInputObserver() const { return observer_; }
  Scheduler& getScheduler();
  ActionManager& getActionManager();
  // The last drawn frame; null before the first frame is drawn or when the view draws nothing.
  const Canvas* getCanvas() const { return canvas_.get(); }
  Color3B getClearColor() const { return clearColor_; }
  void setClearColor(Color3B color);

  // Destroys every scene and pending task and forgets the view: the state of a new process, for
  // the end of a run and between tests. Textures stay cached.
  void reset();

  ~Director();

 private:
  friend class Context;
  explicit Director(Context& context);
  void setRunning(Scene* scene);
  void finishTransition();
  bool frameChanged() const;
  void drawFrame();
  void present();
  void performCaptures(bool drawn);

  struct PendingCapture {
    std::string fileName;
    CaptureCallback done;
  };

  Context& context_;
  std::unique_ptr<Canvas> canvas_;
  InputObserver* observer_ = nullptr;
  Scene* running_ = nullptr;
  Scene* outgoing_ = nullptr;
  SlideFrom slideFrom_ = SlideFrom::Left;
  double slideDuration_ = 0;
  double slideElapsed_ = 0;
  double interval_ = 1.0 / 60.0;
  bool animating_ = true;
  bool drawsUnchanged_ = false;
  uint64_t drawnChanges_ = 0;  // the context's change count when the canvas was drawn
  uint64_t drawnFrames_ = 0;
  uint64_t presentedFrames_ = 0;
  bool reportedBadDt_ = false;
  bool reportedHugeDt_ = false;
  bool sceneLeft_ = false;  // a scene was replaced during this frame
  Color3B clearColor_{0, 0, 0};
  std::vector<std::function<void()>> tasks_;
  std::vector<std::function<void()>> runningTasks_;
  std::vector<PendingCapture> captures_;
};

}  // namespace engine
