/*
 * Changes a node over time, one frame's seconds at a step. Each step returns the time it did not
 * use, which Sequence hands to its next action, so a chain does not lose part of a frame at every
 * joint. Interval actions turn elapsed time into a fraction and apply it to values read from the
 * target in startWithTarget, which therefore has to come before step or apply. Sequence, Together
 * and Eased retain the actions they hold and release them when destroyed.
 */
#include "engine/Actions.h"

#include <algorithm>
#include <cmath>

#include "engine/Node.h"

namespace engine {

namespace {
// Frame times are binary fractions of the intended durations; without some slack, six frames
// of 1/60 s could fall a hair short of 0.1 s and cost a whole extra frame.
constexpr double kEpsilon = 1e-6;
constexpr float kPi = 3.14159265358979323846f;

template <class T>
T* retainedStep(T* step) {
  if (step != nullptr) {
    step->retain();
  }
  return step;
}
}  // namespace

// --- Action -------------------------------------------------------------------------------

void Action::startWithTarget(Node* target) {
  // Both flags are cleared, so an action that has finished or been stopped can be started again.
  target_ = target;
  done_ = false;
  stopped_ = false;
}

void Action::stop() { stopped_ = true; }

// --- IntervalAction -----------------------------------------------------------------------

IntervalAction::IntervalAction(double duration) : duration_(duration > 0 ? duration : 0) {}

void IntervalAction::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  elapsed_ = 0;
}

// With a duration of 0.1 and two frames of 0.06, the first applies 0.6 and returns 0; the second
// applies exactly 1 and returns 0.02. A duration of 0 finishes on the first step, before the
// division below.
double IntervalAction::step(double dt) {
  elapsed_ += dt;
  if (elapsed_ + kEpsilon >= duration_) {
    apply(1.0f);
    finish();
    // Within the slack the elapsed time may still be short of the duration, and the time left over
    // must not turn negative.
    return std::max(0.0, elapsed_ - duration_);
  }
  apply(static_cast<float>(elapsed_ / duration_));
  return 0;
}

// --- movement, scale, rotation, fades -----------------------------------------------------

MoveTo* MoveTo::create(float duration, Vec2 destination) {
  return finishCreate(new (std::nothrow) MoveTo(duration, destination));
}

void MoveTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  // Read at the start, not on creation, so a move later in a Sequence sets out from where the
  // earlier steps left the node.
  start_ = target->getPosition();
}

void MoveTo::apply(float t) {
  getTarget()->setPosition(start_.x + (end_.x - start_.x) * t, start_.y + (end_.y - start_.y) * t);
}

MoveBy* MoveBy::create(float duration, Vec2 delta) {
  return finishCreate(new (std::nothrow) MoveBy(duration, delta));
}

void MoveBy::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  start_ = target->getPosition();
}

void MoveBy::apply(float t) {
  // Worked out from the start each time, so rounding does not build up over the frames; a position
  // set by other code meanwhile is overwritten.
  getTarget()->setPosition(start_.x + delta_.x * t, start_.y + delta_.y * t);
}

ScaleTo* ScaleTo::create(float duration, float scale) { return create(duration, scale, scale); }

ScaleTo* ScaleTo::create(float duration, float scaleX, float scaleY) {
  return finishCreate(new (std::nothrow) ScaleTo(duration, scaleX, scaleY));
}

void ScaleTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  startX_ = target->getScaleX();
  startY_ = target->getScaleY();
}

void ScaleTo::apply(float t) {
  getTarget()->setScale(startX_ + (endX_ - startX_) * t, startY_ + (endY_ - startY_) * t);
}

RotateBy* RotateBy::create(float duration, float degreesClockwise) {
  return finishCreate(new (std::nothrow) RotateBy(duration, degreesClockwise));
}

void RotateBy::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  start_ = target->getRotation();
}

void RotateBy::apply(float t) { getTarget()->setRotation(start_ + angle_ * t); }

FadeTo* FadeTo::create(float duration, uint8_t opacity) {
  return finishCreate(new (std::nothrow) FadeTo(duration, opacity));
}

void FadeTo::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  start_ = target->getOpacity();
}

void FadeTo::apply(float t) {
  const float value = start_ + (static_cast<float>(end_) - start_) * t;
  // An easing curve can push t outside 0 to 1: a fade from 0 to 255 at t = 1.1 comes to about 280,
  // which would wrap in a byte without the clamp.
  getTarget()->setOpacity(static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L)));
}

Wait* Wait::create(float duration) { return finishCreate(new (std::nothrow) Wait(duration)); }

// --- CallBack -----------------------------------------------------------------------------

CallBack* CallBack::create(std::function<void()> function) {
  return createWithSender([call = std::move(function)](Node*) { call(); });
}

CallBack* CallBack::createWithSender(std::function<void(Node*)> function) {
  return finishCreate(new (std::nothrow) CallBack(std::move(function)));
}

double CallBack::step(double dt) {
  // Marked done before the call, so this does not undo what the function does to the action, such
  // as starting it again.
  finish();
  if (function_) {
    function_(getTarget());
  }
  // Takes no time: the next step of a Sequence gets the whole of dt.
  return dt;
}

// --- Sequence -----------------------------------------------------------------------------

Sequence* Sequence::create(std::initializer_list<Action*> steps) {
  Sequence* sequence = finishCreate(new (std::nothrow) Sequence());
  if (sequence != nullptr) {
    sequence->steps_.reserve(steps.size());
    for (Action* step : steps) {
      if (step != nullptr) {
        sequence->steps_.push_back(retainedStep(step));
      }
    }
  }
  return sequence;
}

Sequence::~Sequence() {
  for (Action* step : steps_) {
    step->release();
  }
}

void Sequence::startWithTarget(Node* target) {
  Action::startWithTarget(target);
  current_ = 0;
  if (!steps_.empty()) {
    // Only the first step starts here. The others start when their turn comes, so that they read
    // the target as the steps before them left it.
    steps_[0]->startWithTarget(target);
  }
}

// One frame can run through several steps: with two waits of 0.05 and a dt of 0.08, the first
// returns 0.03 and the second starts and uses it at once. An empty sequence finishes immediately
// and returns all of dt.
double Sequence::step(double dt) {
  double left = dt;
  while (current_ < steps_.size()) {
    Action* step = steps_[current_];
    left = step->step(left);
    if (isStopped()) {
      return 0;  // a callback stopped us; nothing further may run
    }
    if (!step->isDone()) {
      return 0;
    }
    ++current_;
    if (current_ < steps_.size()) {
      steps_[current_]->startWithTarget(getTarget());
    }
  }
  finish();
  return left;
}

void Sequence::stop() {
  Action::stop();
  if (current_ < steps_.size()) {
    // Passed on so that a nested Sequence breaks off too, even when one of its own callbacks
    // stopped the outer one.
    steps_[current_]->stop();
  }
}

double Sequence::getDuration() const {
  double total = 0;
  for (const Action* step : steps_) {
    total += step->getDuration();
  }
  return total;
}

// --- Together -----------------------------------------------------------------------------

Together* Together::create(std::initializer_list<IntervalAction*> actions) {
  // The longest action sets the duration of the whole; with none it is 0.
  double longest = 0;
  for (const IntervalAction* action : actions) {
    if (action != nullptr) {
      longest = std::max(longest, action->getDuration());
    }
  }
  Together* together = finishCreate(new (std::nothrow) Together(longest));
  if (together != nullptr) {
    together->actions_.reserve(actions.size());
    for (IntervalAction* action : actions) {
      if (action != nullptr) {
        together->actions_.push_back(retainedStep(action));
      }
    }
  }
  return together;
}

Together::~Together() {
  for (IntervalAction* action : actions_) {
    action->release();
  }
}

void Together::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  for (IntervalAction* action : actions_) {
    action->startWithTarget(target);
  }
}

// The actions are applied, not stepped, so their own clocks stand still and this one counts for
// all. With lengths 1 and 2, t = 0.75 means 1.5 seconds: the first is held at 1, the second gets
// 0.75.
void Together::apply(float t) {
  const double at = t * getDuration();
  for (IntervalAction* action : actions_) {
    const double length = action->getDuration();
    action->apply(length > 0 ? static_cast<float>(std::min(1.0, at / length)) : 1.0f);
  }
}

// --- easing -------------------------------------------------------------------------------

float easeValue(Ease curve, float t) {
  switch (curve) {
    case Ease::Linear:
      return t;
    case Ease::ExponentialOut:
      // The power alone would end 1/1024 short of 1.
      return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::SineInOut:
      return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Ease::SineOut:
      return std::sin(t * kPi * 0.5f);
    case Ease::BackInOut: {
      // Overshoots by about 10 % at both ends.
      constexpr float kOvershoot = 1.70158f * 1.525f;
      // Each half of the time gets its own cubic, and they meet at 0.5 when t = 0.5. At t = 0.25,
      // u is 0.5 and the result is about -0.1, so callers must accept values outside 0 to 1.
      float u = t * 2.0f;
      if (u < 1.0f) {
        return 0.5f * (u * u * ((kOvershoot + 1.0f) * u - kOvershoot));
      }
      u -= 2.0f;
      return 0.5f * (u * u * ((kOvershoot + 1.0f) * u + kOvershoot)) + 1.0f;
    }
  }
  return t;
}

Eased* Eased::create(Ease curve, IntervalAction* inner) {
  // The constructor reads the inner action's duration, so null has to be turned away first.
  if (inner == nullptr) {
    return nullptr;
  }
  return finishCreate(new (std::nothrow) Eased(curve, inner));
}

Eased::Eased(Ease curve, IntervalAction* inner)
    : IntervalAction(inner->getDuration()), curve_(curve), inner_(retainedStep(inner)) {}

Eased::~Eased() { inner_->release(); }

void Eased::startWithTarget(Node* target) {
  IntervalAction::startWithTarget(target);
  inner_->startWithTarget(target);
}

// The end bypasses the curve, so the inner action gets exactly 1 whatever the curve's rounding.
void Eased::apply(float t) { inner_->apply(t >= 1.0f ? 1.0f : easeValue(curve_, t)); }

}  // namespace engine
