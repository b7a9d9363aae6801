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
class Scene;
class View;
class Scheduler;
class ActionManager;

enum class SlideFrom { Left, Right };

// Runs the scenes. One frame: timers and per-frame updates, then actions, then the scene
// transition, then drawing and screen capture, then the autorelease pool is drained. Everything
// happens on the thread that steps the frames.
class Director {
 public:
  using CaptureCallback = std::function<void(bool succeeded, const std::string& fullPath)>;

  static Director* getInstance();

  View* getView() const { return view_.get(); }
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

  // One frame of dt seconds. A dt that is negative or not finite is refused (treated as 0) and
  // one above kMaxFrameSeconds is cut to it; each is logged once.
  void stepFrame(double dt);
  static constexpr double kMaxFrameSeconds = 60.0;
  // Whole frames of the animation interval covering `seconds` (the last frame is shortened).
  void advance(double seconds);
  double getTotalTime() const { return totalTime_; }
  uint64_t getFrameCount() const { return frames_; }

  // Runs on the main thread at the start of the next frame (before input is used).
  void runOnNextFrame(std::function<void()> task);

  // Writes the next drawn frame as a PNG named `fileName` in the writable directory, then calls
  // `done` on the main thread with the outcome and the full path.
  void captureScreen(std::string_view fileName, CaptureCallback done);

  TouchDispatcher& getTouchDispatcher() { return touches_; }
  // Hears the frames stepped and the touches delivered from outside (not owned; null for none).
  // A reset tells it the run ends, then forgets it.
  void setInputObserver(InputObserver* observer);
  InputObserver* getInputObserver() const { return observer_; }
  Scheduler& getScheduler() { return *scheduler_; }
  ActionManager& getActionManager() { return *actions_; }
  // The last drawn frame; null before the first frame is drawn or when the view draws nothing.
  const Canvas* getCanvas() const { return canvas_.get(); }
  Color3B getClearColor() const { return clearColor_; }
  void setClearColor(Color3B color) { clearColor_ = color; }

  // Destroys every scene and pending task and forgets the view: the state of a new process, for
  // the end of a run and between tests. Textures stay cached.
  void reset();

  ~Director();

 private:
  Director();
  void finishTransition();
  void drawFrame();
  void performCaptures(bool drawn);

  struct PendingCapture {
    std::string fileName;
    CaptureCallback done;
  };

  std::unique_ptr<View> view_;
  std::unique_ptr<Canvas> canvas_;
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actions_;
  TouchDispatcher touches_;
  InputObserver* observer_ = nullptr;
  Scene* running_ = nullptr;
  Scene* outgoing_ = nullptr;
  SlideFrom slideFrom_ = SlideFrom::Left;
  double slideDuration_ = 0;
  double slideElapsed_ = 0;
  double interval_ = 1.0 / 60.0;
  double totalTime_ = 0;
  uint64_t frames_ = 0;
  bool animating_ = true;
  bool reportedBadDt_ = false;
  bool reportedHugeDt_ = false;
  Color3B clearColor_{0, 0, 0};
  std::vector<std::function<void()>> tasks_;
  std::vector<std::function<void()>> runningTasks_;
  std::vector<PendingCapture> captures_;
};

}  // namespace engine
