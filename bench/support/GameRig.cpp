/*
 * Runs the real game without a window so that benchmarks can drive it by method calls. The
 * constructor points the engine's process-wide state at a scratch directory and an offscreen view,
 * and the destructor undoes much of that. In between, launch() must come first, since the other
 * calls act on whatever scene the director is running. The game scene is looked up afresh on each
 * call rather than stored, so a scene change leaves no stale pointer here.
 */
#include "support/GameRig.h"

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BoardGeometry.h"
#include "GameApp.h"
#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Audio.h"
#include "engine/Button.h"
#include "engine/Clock.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "host/Host.h"

namespace bench {

namespace {
engine::Director& director() { return *engine::Director::getInstance(); }
}  // namespace

GameRig::GameRig(int width, int height, bool drawFrames)
    : width_(width), height_(height), drawFrames_(drawFrames) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quarterturn-bench-XXXXXX").string();
  // mkdtemp overwrites the X's in place, so pattern holds the real directory name afterwards.
  if (mkdtemp(pattern.data()) != nullptr) {
    dir_ = pattern + "/";
  }
  director().reset();
  engine::KeyValueStore::closeShared();
  engine::files::setWritableDir(dir_);
  engine::files::setAssetRoot(QT_ASSET_DIR);
  engine::setLogSink([](engine::LogLevel, const std::string&, const std::string&) {});
  director().setView(std::make_unique<engine::OffscreenView>(width_, height_, drawFrames_));
  // What a frame's drawing costs is measured, so an idle frame is drawn too, though the window
  // would skip it for looking like the last.
  director().setDrawsUnchangedFrames(true);
  engine::pinWallClock(1700000000);
  engine::Audio::shared().setDevice(nullptr);
  host::install(nullptr);
}

GameRig::~GameRig() {
  director().reset();
  engine::KeyValueStore::closeShared();
  // Members are destroyed only after this body, so without this reset the application would
  // outlive the directory removal below.
  app_.reset();
  engine::unpinWallClock();
  engine::setLogSink({});
  // With an error code, a failed removal is reported here instead of thrown, which in a destructor
  // would end the process.
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void GameRig::launch() {
  app_ = std::make_unique<GameApp>();
  engine::launchApplication(*app_);
}

GameScene* GameRig::game() const {
  engine::Scene* scene = director().getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) {
    return nullptr;
  }
  return dynamic_cast<GameScene*>(scene->getChildren().front());
}

// Without a title scene in front nothing is clicked, but the 6.9 s still pass; the result is null
// if no game scene runs by then.
GameScene* GameRig::startPlayAndFill() {
  engine::Scene* scene = director().getRunningScene();
  if (scene != nullptr && !scene->getChildren().empty()) {
    if (auto* title = dynamic_cast<TopScene*>(scene->getChildren().front())) {
      title->btnClickedStart();
    }
  }
  director().advance(0.3 + 2.7 + 3.9);
  return game();
}

void GameRig::step(double dt) { director().stepFrame(dt); }

void GameRig::tapCell(int idx, int finger) {
  GameScene* scene = game();
  if (scene == nullptr) {
    return;
  }
  const engine::Vec2 at = cellCentre(cellColumn(idx), cellRow(idx), scene->m_pos_y);
  engine::TouchDispatcher& touches = director().getTouchDispatcher();
  touches.touchBegan(finger, at.x, at.y);
  touches.touchEnded(finger, at.x, at.y);
}

bool GameRig::franticTap() {
  GameScene* scene = game();
  if (scene == nullptr || scene->m_gameover_state) {
    return false;
  }
  // The fixed seed gives every rig the same taps, cells 0 to 41; restart() doesn't reseed, so a
  // new game continues the sequence.
  tapCell(static_cast<int>(random_() % 42), 1);
  return true;
}

void GameRig::restart() {
  if (GameScene* scene = game()) {
    scene->clickedBtnOK();
  }
  // Virtual time must pass here, because startPlayAndFill() looks for the title as soon as it is
  // called.
  director().advance(0.4);
  startPlayAndFill();
}

std::vector<Screen> benchScreens() {
  const std::vector<Screen> phones{{640, 1136}, {1080, 1920}, {1440, 3200}};
  const char* text = std::getenv("QT_BENCH_SCREEN");
  if (text == nullptr || *text == '\0') {
    return phones;
  }
  constexpr long kLargest = 8192;
  char* end = nullptr;
  const long width = std::strtol(text, &end, 10);
  long height = 0;
  if (end != text && (*end == 'x' || *end == 'X')) {
    const char* rest = end + 1;
    height = std::strtol(rest, &end, 10);
    if (end == rest) {
      height = 0;
    }
  }
  // "1440" and "1440x" both leave height 0 and are refused; "1440x3200px" fails on the leftover
  // text.
  if (*end != '\0' || width < 1 || width > kLargest || height < 1 || height > kLargest) {
    std::fprintf(stderr,
                 "QT_BENCH_SCREEN='%s' is not a screen size like 1440x3200 (1 to %ld pixels a "
                 "side); using the three phone sizes\n",
                 text, kLargest);
    return phones;
  }
  return {{static_cast<int>(width), static_cast<int>(height)}};
}

void reportBudget(benchmark::State& state, const BudgetClock& clock) {
  // Half a second over 100 iterations is 30 budgets, averaged to 0.3 per iteration.
  state.counters["budget"] =
      benchmark::Counter(clock.seconds() / kFrameBudget, benchmark::Counter::kAvgIterations);
}

}  // namespace bench
