/*
 * Runs the program frame by frame and owns the change from one scene to the next. A frame advances
 * the clock, runs queued tasks, scheduled callbacks and actions, moves a sliding scene, draws if
 * something visible changed, serves captures and then drains the autorelease pool. One reference
 * is held on the running scene and, during a slide, one on the outgoing scene. Clock, view,
 * touches, scheduler and textures are shared through the Context, whose count of visible changes
 * tells whether a redraw is due.
 */
#include "engine/Director.h"

#include <cmath>

#include "engine/Canvas.h"
#include "engine/Context.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Texture.h"
#include "engine/View.h"

namespace engine {

Director* Director::getInstance() { return &Context::current().director(); }

Director::Director(Context& context) : context_(context) {}

Director::~Director() { reset(); }

View* Director::getView() const { return context_.view(); }

void Director::setView(std::unique_ptr<View> view) {
  context_.setView(std::move(view));
  // Without a canvas frameChanged() reports a change, so the new view gets a full drawing even if
  // the scene stood still.
  canvas_.reset();
  getTouchDispatcher().setViewSize(getVisibleSize());
}

Size Director::getVisibleSize() const { return context_.visibleSize(); }

TouchDispatcher& Director::getTouchDispatcher() { return context_.touchDispatcher(); }

Scheduler& Director::getScheduler() { return context_.scheduler(); }

ActionManager& Director::getActionManager() { return context_.actionManager(); }

double Director::getTotalTime() const { return context_.clock().totalSeconds; }

uint64_t Director::getFrameCount() const { return context_.clock().frames; }

double Director::measuredFrame(double measuredSeconds) const {
  // A measured time beyond the stall limit counts as one ordinary frame, so that animations do not
  // leap after a pause.
  return measuredSeconds > kStallSeconds ? interval_ : measuredSeconds;
}

// Takes and gives back no reference; the callers do that around it.
void Director::setRunning(Scene* scene) {
  running_ = scene;
  context_.noteVisibleChange();
  getTouchDispatcher().setRoot(scene);
}

void Director::setAnimationInterval(double seconds) {
  // advance() divides by the interval, so it has to stay finite and above 0.
  if (!std::isfinite(seconds) || seconds <= 0) {
    log(LogLevel::Error, "director", "frame interval %f is not a positive time; keeping %f",
        seconds, interval_);
    return;
  }
  interval_ = seconds;
}

void Director::runWithScene(Scene* scene) {
  if (scene == nullptr) {
    log(LogLevel::Error, "director", "runWithScene: no scene");
    return;
  }
  if (running_ != nullptr) {
    replaceScene(scene, SlideFrom::Left, 0);
    return;
  }
  scene->retain();
  setRunning(scene);
  running_->onEnter();
}

void Director::replaceScene(Scene* scene, SlideFrom from, float duration) {
  if (scene == nullptr) {
    log(LogLevel::Error, "director", "replaceScene: no scene");
    return;
  }
  if (running_ == nullptr) {
    runWithScene(scene);
    return;
  }
  if (outgoing_ != nullptr) {
    finishTransition();  // one slide at a time: the earlier one ends at once
  }
  // The new scene is held before the old one's onExit() runs any code. The old scene's reference
  // moves with its pointer to outgoing_ and is released in finishTransition().
  scene->retain();
  getTouchDispatcher().cancelEveryTouch();
  outgoing_ = running_;
  outgoing_->onExit();  // the old scene stands still from now on
  setRunning(scene);
  slideFrom_ = from;
  // NaN, infinite and negative durations become 0, which ends the change within this call.
  slideDuration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
  slideElapsed_ = 0;
  const float width = getVisibleSize().width;
  // The new scene starts one screen width aside: with a width of 480 and SlideFrom::Left it begins
  // at x = -480 and ends at 0.
  running_->setPosition(from == SlideFrom::Left ? -width : width, 0);
  running_->onEnter();
  if (slideDuration_ == 0) {
    finishTransition();
  } else {
    getTouchDispatcher().setEnabled(false);
  }
}

// Needs both running_ and outgoing_ to be set. The member is cleared before the release, so code
// run by the old scene's destruction finds no slide in progress. Unused textures are let go later,
// after the pool is drained.
void Director::finishTransition() {
  running_->setPosition(0, 0);
  Scene* old = outgoing_;
  outgoing_ = nullptr;
  context_.noteVisibleChange();  // the old scene is no longer drawn
  getTouchDispatcher().setEnabled(true);
  old->release();
  sceneLeft_ = true;
}

void Director::setInputObserver(InputObserver* observer) {
  observer_ = observer;
  getTouchDispatcher().setObserver(observer);
}

void Director::stepFrame(double dt) {
  if (!animating_) {
    return;
  }
  // The observer gets the frame time as it came in, before it is corrected below.
  if (observer_ != nullptr) {
    observer_->frameStarting(dt);
  }
  if (!std::isfinite(dt) || dt < 0) {
    if (!reportedBadDt_) {
      reportedBadDt_ = true;
      log(LogLevel::Error, "director", "frame time %f is not a time; the frame counts as 0 s", dt);
    }
    dt = 0;
  } else if (dt > kMaxFrameSeconds) {
    if (!reportedHugeDt_) {
      reportedHugeDt_ = true;
      log(LogLevel::Error, "director", "frame time %f s is too long; cut to %g s", dt,
          kMaxFrameSeconds);
    }
    dt = kMaxFrameSeconds;
  }
  FrameClock& clock = context_.clock();
  ++clock.frames;
  clock.totalSeconds += dt;
  clock.pinnedSeconds += dt;

  // Tasks queued by a running task land in the other vector and wait for the next frame, so the
  // loop neither grows nor loses its iterators.
  runningTasks_.swap(tasks_);
  for (std::function<void()>& task : runningTasks_) {
    task();
  }
  runningTasks_.clear();

  context_.scheduler().update(dt);
  context_.actionManager().update(dt);

  if (outgoing_ != nullptr) {
    slideElapsed_ += dt;
    const float width = getVisibleSize().width;
    // The slack absorbs rounding in the summed steps: thirty steps of 1/60 s may add up to
    // slightly less than 0.5 s, which would otherwise cost an extra frame.
    if (slideElapsed_ + 1e-6 >= slideDuration_) {
      finishTransition();
    } else {
      // The share of the slide still to go, times the width: 0.125 s into a 0.5 s slide over 480
      // leaves 0.75 * 480 = 360, so a scene from the left stands at -360.
      const float left = static_cast<float>(1.0 - slideElapsed_ / slideDuration_) * width;
      running_->setPosition(slideFrom_ == SlideFrom::Left ? -left : left, 0);
    }
  }

  View* view = context_.view();
  const bool drawable = view != nullptr && view->drawsFrames() && running_ != nullptr;
  if (drawable && frameChanged()) {
    drawFrame();
  }
  performCaptures(drawable);
  // Drained after drawing and captures, so objects autoreleased during the frame last until its
  // end.
  AutoreleasePool::drain();
  if (sceneLeft_) {
    // The scene that left is gone with the frame's pool: what only it drew is unused now.
    sceneLeft_ = false;
    context_.textureCache().letGoOfUnused();
  }
}

void Director::advance(double seconds) {
  if (!std::isfinite(seconds) || seconds <= 0) {
    return;
  }
  // Whole frames, compared with slack so that 1.0 s at 1/60 s is exactly 60 frames.
  const double frames = seconds / interval_;
  const auto whole = static_cast<long long>(std::floor(frames + 1e-6));
  for (long long i = 0; i < whole; ++i) {
    stepFrame(interval_);
  }
  // At 1/60 s, 0.11 s makes 6 whole frames and one short step of about 0.01 s. A tiny or negative
  // rest is only rounding and adds no frame.
  const double rest = seconds - static_cast<double>(whole) * interval_;
  if (rest > 1e-9) {
    stepFrame(rest);
  }
}

// Needs a view. A waiting capture forces a drawing, so the file shows the current state and not an
// older canvas; a changed frame size does too.
bool Director::frameChanged() const {
  if (drawsUnchanged_ || !captures_.empty() || !canvas_ ||
      context_.visibleChanges() != drawnChanges_) {
    return true;
  }
  const Size size = context_.view()->getFrameSize();
  return canvas_->width() != static_cast<int>(size.width) ||
         canvas_->height() != static_cast<int>(size.height);
}

void Director::drawFrame() {
  const Size size = context_.view()->getFrameSize();
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  if (width <= 0 || height <= 0) {
    return;
  }
  if (!canvas_ || canvas_->width() != width || canvas_->height() != height) {
    canvas_ = std::make_unique<Canvas>(width, height);
  }
  // The count is read before the scenes are visited, so a change made during drawing still differs
  // from it and brings another drawing next frame.
  drawnChanges_ = context_.visibleChanges();
  ++drawnFrames_;
  canvas_->clear(clearColor_);
  const Affine identity;
  // The outgoing scene goes first, so the new one slides over it.
  if (outgoing_ != nullptr) {
    outgoing_->visit(*canvas_, identity);
  }
  running_->visit(*canvas_, identity);
  canvas_->finish();
  present();
}

void Director::present() {
  context_.view()->present(*canvas_);
  ++presentedFrames_;
}

namespace {
// Front-most first: the children drawn last, each before its parent, which is drawn under it.
bool offerBackKey(Node* node) {
  if (!node->isRunning()) {
    return false;
  }
  // A copy, so that a handler which adds or removes children does not invalidate the iterators.
  const std::vector<Node*> children = node->getChildrenInDrawOrder();
  for (auto child = children.rbegin(); child != children.rend(); ++child) {
    if (offerBackKey(*child)) {
      return true;
    }
  }
  return node->onBackKey();
}
}  // namespace

bool Director::pressBackKey() {
  return animating_ && running_ != nullptr && offerBackKey(running_);
}

bool Director::presentAgain() {
  if (canvas_ == nullptr || context_.view() == nullptr) {
    return false;
  }
  present();
  return true;
}

void Director::setClearColor(Color3B color) {
  if (color != clearColor_) {
    clearColor_ = color;
    context_.noteVisibleChange();
  }
}

void Director::runOnNextFrame(std::function<void()> task) { tasks_.push_back(std::move(task)); }

void Director::captureScreen(std::string_view fileName, CaptureCallback done) {
  captures_.push_back({std::string(fileName), std::move(done)});
}

void Director::performCaptures(bool drawn) {
  if (captures_.empty()) {
    return;
  }
  std::vector<PendingCapture> pending;
  // The list is emptied first, so a capture requested from a callback waits for a later frame.
  // Each callback given is called, with false if nothing was written.
  pending.swap(captures_);
  for (PendingCapture& capture : pending) {
    const std::string path = files::getWritableDir() + capture.fileName;
    bool ok = false;
    if (!drawn || !canvas_) {
      log(LogLevel::Error, "capture", "no frame is drawn, so '%s' was not written", path.c_str());
    } else if (!files::writableDirIsSafe()) {
      log(LogLevel::Error, "capture", "'%s' was not written: the data directory is not safe",
          path.c_str());
    } else {
      std::string error;
      ok = encodePngFile(path, canvas_->width(), canvas_->height(), canvas_->pixels(), error);
      if (!ok) {
        log(LogLevel::Error, "capture", "cannot write '%s': %s", path.c_str(), error.c_str());
      }
    }
    if (capture.done) {
      capture.done(ok, path);
    }
  }
}

// Brings the director back to its starting state. The observer is detached before it hears of the
// end, and running_ is cleared before the scene's onExit() runs. The pool is drained before the
// scheduler and actions are cleared, so work added by those last destructors is dropped as well.
// The clock's pinnedSeconds is not set back.
void Director::reset() {
  if (observer_ != nullptr) {
    InputObserver* observer = observer_;
    setInputObserver(nullptr);
    observer->runEnding();
  }
  if (outgoing_ != nullptr) {
    Scene* old = outgoing_;
    outgoing_ = nullptr;
    old->release();
  }
  if (running_ != nullptr) {
    Scene* scene = running_;
    setRunning(nullptr);
    scene->onExit();
    scene->release();
  }
  tasks_.clear();
  captures_.clear();
  TouchDispatcher& touches = getTouchDispatcher();
  touches.clear();
  touches.setEnabled(true);
  AutoreleasePool::drain();
  context_.scheduler().clear();
  context_.actionManager().clear();
  context_.setView(nullptr);
  canvas_.reset();
  touches.setViewSize(Size());
  FrameClock& clock = context_.clock();
  clock.totalSeconds = 0;
  clock.frames = 0;
  clearColor_ = Color3B{0, 0, 0};
  drawsUnchanged_ = false;
  drawnFrames_ = 0;
  presentedFrames_ = 0;
  animating_ = true;
  interval_ = 1.0 / 60.0;
  reportedBadDt_ = false;
  reportedHugeDt_ = false;
  sceneLeft_ = false;
}

}  // namespace engine
