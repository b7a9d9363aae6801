#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

class GameApp;
class GameScene;

namespace bench {

// The real game offscreen for a benchmark: the generated assets of the build, a scratch
// writable directory (removed afterwards), a pinned wall clock, silent audio and the silent
// host. One rig at a time.
class GameRig {
 public:
  GameRig(int width, int height, bool drawFrames);
  ~GameRig();
  GameRig(const GameRig&) = delete;
  GameRig& operator=(const GameRig&) = delete;

  // The title scene runs.
  void launch();
  // From the title: a new game, stepped until its first fill has landed and been checked.
  GameScene* startPlayAndFill();
  GameScene* game() const;

  // Readies one frame of a player who taps a random cell of the play area every frame: the
  // busiest board a player makes. False once the clock has run out (the board is then no longer
  // played); restart() then begins a new game.
  bool franticTap();
  void restart();

  void step(double dt);
  void tapCell(int idx, int finger);
  const std::string& writableDir() const { return dir_; }

 private:
  std::unique_ptr<GameApp> app_;
  std::string dir_;
  std::mt19937 random_{12345};
  int width_;
  int height_;
  bool drawFrames_;
};

// A screen size in pixels.
struct Screen {
  int width;
  int height;
};

// The screens a benchmark draws on: the one QT_BENCH_SCREEN names ("1440x3200"), else a
// phone's three common sizes, the design page first. A value that is not two sizes from 1 to
// 8192 is reported and the three are used.
std::vector<Screen> benchScreens();

// The frame budget of 60 frames per second, in seconds.
constexpr double kFrameBudget = 1.0 / 60;

// Adds up the wall time of the timed part of each iteration, for the "budget" counter: the mean
// time of one iteration as a fraction of the frame budget (Google Benchmark prints 0.0002 as
// "200u").
class BudgetClock {
 public:
  class Lap {
   public:
    explicit Lap(BudgetClock& clock) : clock_(clock), start_(std::chrono::steady_clock::now()) {}
    ~Lap() {
      clock_.seconds_ +=
          std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    }

   private:
    BudgetClock& clock_;
    std::chrono::steady_clock::time_point start_;
  };
  Lap lap() { return Lap(*this); }
  double seconds() const { return seconds_; }

 private:
  double seconds_ = 0;
};

// The "budget" counter of a benchmark whose iterations were timed by `clock`.
void reportBudget(benchmark::State& state, const BudgetClock& clock);

}  // namespace bench
