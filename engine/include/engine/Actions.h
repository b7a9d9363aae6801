#pragma once

#include <functional>
#include <initializer_list>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Ref.h"

namespace engine {

class Node;

// Something that happens to a node over time, stepped once per frame with the frame's dt.
// An action is started by Node::runAction and released when it is done or stopped.
class Action : public Ref {
 public:
  bool init() { return true; }

  Node* getTarget() const { return target_; }
  bool isDone() const { return done_; }

  // Called when the action begins on `target` (for a step of a sequence: when that step begins).
  virtual void startWithTarget(Node* target);
  // Advances the action by dt seconds. Returns the part of dt that the action did not need:
  // 0 while it is still running, the leftover once it has finished (then isDone() is true).
  virtual double step(double dt) = 0;
  // Stops the action where it is; a stopped action makes none of its pending callbacks.
  virtual void stop();
  bool isStopped() const { return stopped_; }

  // Total length in seconds; 0 for instant actions.
  virtual double getDuration() const { return 0; }

 protected:
  Action() = default;
  void finish() { done_ = true; }

 private:
  Node* target_ = nullptr;
  bool done_ = false;
  bool stopped_ = false;
};

// An action with a duration whose effect is a function of its progress t in [0, 1].
class IntervalAction : public Action {
 public:
  void startWithTarget(Node* target) override;
  double step(double dt) override;
  double getDuration() const override { return duration_; }
  // Applies the state at progress t (0 = start, 1 = end); easing feeds it eased values.
  virtual void apply(float t) = 0;

 protected:
  explicit IntervalAction(double duration);
  double elapsed_ = 0;

 private:
  double duration_ = 0;
};

class MoveTo final : public IntervalAction {
 public:
  static MoveTo* create(float duration, Vec2 destination);
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  MoveTo(float duration, Vec2 destination) : IntervalAction(duration), end_(destination) {}
  Vec2 start_;
  Vec2 end_;
};

class MoveBy final : public IntervalAction {
 public:
  static MoveBy* create(float duration, Vec2 delta);
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  MoveBy(float duration, Vec2 delta) : IntervalAction(duration), delta_(delta) {}
  Vec2 start_;
  Vec2 delta_;
};

class ScaleTo final : public IntervalAction {
 public:
  static ScaleTo* create(float duration, float scale);
  static ScaleTo* create(float duration, float scaleX, float scaleY);
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  ScaleTo(float duration, float sx, float sy) : IntervalAction(duration), endX_(sx), endY_(sy) {}
  float startX_ = 0, startY_ = 0, endX_, endY_;
};

// Adds the angle to the node's rotation; turns add up and are never wrapped to 0..360.
class RotateBy final : public IntervalAction {
 public:
  static RotateBy* create(float duration, float degreesClockwise);
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  RotateBy(float duration, float angle) : IntervalAction(duration), angle_(angle) {}
  float start_ = 0;
  float angle_;
};

// Fades from the node's current opacity to 255 (FadeIn) or to 0 (FadeOut).
class FadeTo final : public IntervalAction {
 public:
  static FadeTo* create(float duration, uint8_t opacity);
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  FadeTo(float duration, uint8_t opacity) : IntervalAction(duration), end_(opacity) {}
  float start_ = 0;
  uint8_t end_;
};

struct FadeIn {
  static FadeTo* create(float duration) { return FadeTo::create(duration, 255); }
};
struct FadeOut {
  static FadeTo* create(float duration) { return FadeTo::create(duration, 0); }
};

class Wait final : public IntervalAction {
 public:
  static Wait* create(float duration);
  void apply(float) override {}

 private:
  explicit Wait(float duration) : IntervalAction(duration) {}
};

// Calls a function once, taking no time. Bind the arguments the callee needs into it.
class CallBack final : public Action {
 public:
  static CallBack* create(std::function<void()> function);
  // The callee receives the node that runs the action.
  static CallBack* createWithSender(std::function<void(Node*)> function);
  double step(double dt) override;

 private:
  explicit CallBack(std::function<void(Node*)> function) : function_(std::move(function)) {}
  std::function<void(Node*)> function_;
};

// Runs its steps one after the other. Time one step did not need goes to the next step in the
// same frame, so long chains do not drift.
class Sequence final : public Action {
 public:
  static Sequence* create(std::initializer_list<Action*> steps);
  ~Sequence() override;
  void startWithTarget(Node* target) override;
  double step(double dt) override;
  void stop() override;
  double getDuration() const override;

 private:
  Sequence() = default;
  std::vector<Action*> steps_;
  size_t current_ = 0;
};

// Runs timed actions at the same time; lasts as long as the longest.
class Together final : public IntervalAction {
 public:
  static Together* create(std::initializer_list<IntervalAction*> actions);
  ~Together() override;
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  explicit Together(double duration) : IntervalAction(duration) {}
  std::vector<IntervalAction*> actions_;
};

// Easing: runs the inner timed action with its progress bent by a curve.
enum class Ease { Linear, ExponentialOut, SineInOut, SineOut, BackInOut };
float easeValue(Ease curve, float t);

class Eased final : public IntervalAction {
 public:
  static Eased* create(Ease curve, IntervalAction* inner);
  ~Eased() override;
  void startWithTarget(Node* target) override;
  void apply(float t) override;

 private:
  Eased(Ease curve, IntervalAction* inner);
  Ease curve_;
  IntervalAction* inner_;
};

}  // namespace engine
