/*
 * Runs one scene at a time and moves the game forward in stepFrame(): queued tasks, scheduler,
 * actions, the slide between scenes, drawing, captures and last the autorelease pool. A scene is
 * retained when it becomes running_ and released when it is dropped; during a slide the old one is
 * held in outgoing_ as well, and touches are refused until finishTransition(). advance() cuts a
 * span of time into such steps, and reset() returns the director to an empty state.
 */
#include "engine/Director.h"

#include <cmath>

#include "engine/Canvas.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Ref.h"
#include "engine/Scene.h"
#include "engine/Scheduler.h"
#include "engine/Texture.h"
#include "engine/View.h"

namespace engine {

Director* Director::getInstance() {
  static Director director;
  return &director;
}

Director::Director()
    : scheduler_(std::make_unique<Scheduler>()), actions_(std::make_unique<ActionManager>()) {}

Director::~Director() { reset(); }

void Director::setView(std::unique_ptr<View> view) {
  view_ = std::move(view);
  // drawFrame() makes a canvas of the new view's size when it next draws.
  canvas_.reset();
  touches_.setViewSize(getVisibleSize());
}

Size Director::getVisibleSize() const { return view_ ? view_->getFrameSize() : Size(); }

void Director::setAnimationInterval(double seconds) {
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
    // A duration of 0 completes the swap within this call.
    replaceScene(scene, SlideFrom::Left, 0);
    return;
  }
  scene->retain();
  running_ = scene;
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
  scene->retain();
  // Done before onExit(), because listeners hear a cancellation only while their node is running.
  touches_.cancelEveryTouch();
  outgoing_ = running_;
  outgoing_->onExit();  // the old scene stands still from now on
  running_ = scene;
  slideFrom_ = from;
  slideDuration_ = std::isfinite(duration) && duration > 0 ? duration : 0;
  slideElapsed_ = 0;
  const float width = getVisibleSize().width;
  // The new scene starts one full width off screen: with a width of 800 it begins at x = -800 from
  // the left, or 800 from the right.
  running_->setPosition(from == SlideFrom::Left ? -width : width, 0);
  running_->onEnter();
  if (slideDuration_ == 0) {
    finishTransition();
  } else {
    touches_.setEnabled(false);
  }
}

// Needs outgoing_ to be set. It is nulled before the release, so code run by the old scene's
// destruction finds no slide in progress.
void Director::finishTransition() {
  running_->setPosition(0, 0);
  Scene* old = outgoing_;
  outgoing_ = nullptr;
  touches_.setEnabled(true);
  old->release();
}

void Director::setInputObserver(InputObserver* observer) {
  observer_ = observer;
  touches_.setObserver(observer);
}

void Director::stepFrame(double dt) {
  if (!animating_) {
    return;
  }
  if (observer_ != nullptr) {
    // The observer hears dt as it was passed in, before the checks below correct it.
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
  ++frames_;
  totalTime_ += dt;

  // Tasks queued by a running task land in the emptied tasks_ and wait for the next frame, so the
  // vector being looped over does not grow.
  runningTasks_.swap(tasks_);
  for (std::function<void()>& task : runningTasks_) {
    task();
  }
  runningTasks_.clear();

  scheduler_->update(dt);
  actions_->update(dt);

  if (outgoing_ != nullptr) {
    slideElapsed_ += dt;
    const float width = getVisibleSize().width;
    // The slack spares an extra frame when the summed times fall just short of the duration.
    if (slideElapsed_ + 1e-6 >= slideDuration_) {
      finishTransition();
    } else {
      // The remaining share of the width: 0.125 s into a 0.5 s slide at width 800 leaves 0.75 *
      // 800 = 600, so a scene from the left stands at x = -600.
      const float left = static_cast<float>(1.0 - slideElapsed_ / slideDuration_) * width;
      running_->setPosition(slideFrom_ == SlideFrom::Left ? -left : left, 0);
    }
  }

  const bool drawn = view_ != nullptr && view_->drawsFrames() && running_ != nullptr;
  if (drawn) {
    drawFrame();
  }
  // Called even when nothing was drawn, so that waiting callbacks still get their answer, which is
  // then false.
  performCaptures(drawn);
  AutoreleasePool::drain();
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
  // For example, 0.06 s at 1/60 s is 3.6 frames: three whole steps, then one of 0.01 s. The slack
  // above can make the rest slightly negative, and then no step follows.
  const double rest = seconds - static_cast<double>(whole) * interval_;
  if (rest > 1e-9) {
    stepFrame(rest);
  }
}

void Director::drawFrame() {
  const Size size = view_->getFrameSize();
  const int width = static_cast<int>(size.width);
  const int height = static_cast<int>(size.height);
  if (width <= 0 || height <= 0) {
    return;
  }
  if (!canvas_ || canvas_->width() != width || canvas_->height() != height) {
    canvas_ = std::make_unique<Canvas>(width, height);
  }
  canvas_->clear(clearColor_);
  const Affine identity;
  // The old scene is drawn first, so the new one slides in over it.
  if (outgoing_ != nullptr) {
    outgoing_->visit(*canvas_, identity);
  }
  running_->visit(*canvas_, identity);
  canvas_->finish();
  view_->present(*canvas_);
}

void Director::runOnNextFrame(std::function<void()> task) { tasks_.push_back(std::move(task)); }

void Director::captureScreen(std::string_view fileName, CaptureCallback done) {
  captures_.push_back({std::string(fileName), std::move(done)});
}

void Director::performCaptures(bool drawn) {
  if (captures_.empty()) {
    return;
  }
  // A callback that asks for another capture adds to the emptied captures_, to be served after a
  // later frame.
  std::vector<PendingCapture> pending;
  pending.swap(captures_);
  for (PendingCapture& capture : pending) {
    const std::string path = files::getWritableDir() + capture.fileName;
    bool ok = false;
    // canvas_ is tested too, because drawFrame() returns without making one when the view has no
    // area.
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

void Director::reset() {
  if (observer_ != nullptr) {
    // Detached before it is told, so the teardown below no longer reports to it.
    InputObserver* observer = observer_;
    setInputObserver(nullptr);
    observer->runEnding();
  }
  // This scene had its onExit() when the slide began, so it is only released; the running one
  // still needs both.
  if (outgoing_ != nullptr) {
    Scene* old = outgoing_;
    outgoing_ = nullptr;
    old->release();
  }
  if (running_ != nullptr) {
    Scene* scene = running_;
    running_ = nullptr;
    scene->onExit();
    scene->release();
  }
  tasks_.clear();
  captures_.clear();
  touches_.clear();
  // A reset in mid-slide skips finishTransition(), which would otherwise have turned touches back
  // on.
  touches_.setEnabled(true);
  AutoreleasePool::drain();
  scheduler_->clear();
  actions_->clear();
  view_.reset();
  canvas_.reset();
  touches_.setViewSize(Size());
  totalTime_ = 0;
  frames_ = 0;
  animating_ = true;
  interval_ = 1.0 / 60.0;
  reportedBadDt_ = false;
  reportedHugeDt_ = false;
}

}  // namespace engine
