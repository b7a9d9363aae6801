/*
 * Runs the game for the tools from a known starting state: pinned wall clock, recording audio
 * device and host, preset records and an offscreen view. The constructor clears what an earlier
 * game left, installs these and launches. relaunch starts a new app with the same audio device and
 * host, and the destructor takes everything down again.
 */
#include "GameSession.h"

#include "GameApp.h"
#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/Scene.h"
#include "engine/Storage.h"
#include "engine/View.h"

namespace tools {

namespace {
// The game's layer is taken to be the running scene's first child. Null means that no scene runs
// or that it is empty, and title() and game() then give null too.
engine::Node* gameLayer() {
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) {
    return nullptr;
  }
  return scene->getChildren().front();
}
}  // namespace

void resetGameGlobals() {
  g_scale_X = 0;
  g_scale_Y = 0;
  g_screen_width = 0;
  g_screenHeight = 0;
  g_sound_enable = false;
  g_music_enable = false;
  g_GCAvailable = false;
  g_press_state = false;
  g_sel_num = 0;
  g_topscene = nullptr;
}

GameSession::GameSession(const SessionSettings& settings) : settings_(settings) {
  engine::Director& d = director();
  d.reset();
  resetGameGlobals();
  engine::pinWallClock(settings_.startSecond);
  auto audio = std::make_unique<engine::RecordingAudioDevice>();
  // setDevice takes ownership; the raw pointer kept here is good until the destructor removes the
  // device.
  audio_ = audio.get();
  engine::Audio::shared().setDevice(std::move(audio));
  auto recorder = std::make_unique<host::RecordingHost>();
  host_ = recorder.get();
  if (const std::optional<int> best = settings_.answerBest) {
    recorder->answerBest = [score = *best] { setBestScoreFromLeaderboard(score); };
  }
  if (const std::optional<int> last = settings_.answerLast) {
    recorder->answerLast = [score = *last] { setLastScoreFromLeaderboard(score); };
  }
  host::install(std::move(recorder));
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  // Stored before launch, so that the game can find these values as it starts. relaunch does not
  // write them again.
  for (const auto& [key, value] : settings_.records) {
    store.setInteger(key, value);
  }
  launch();
}

void GameSession::launch() {
  director().setView(std::make_unique<engine::OffscreenView>(settings_.width, settings_.height,
                                                             settings_.drawFrames));
  app_ = std::make_unique<GameApp>();
  launched_ = engine::launchApplication(*app_);
}

bool GameSession::relaunch() {
  // Read before the reset, so that the new start continues from the time the game had reached.
  const std::time_t now = engine::wallClockSeconds();
  director().reset();
  engine::KeyValueStore::closeShared();
  engine::Audio::shared().stopMusic();
  app_.reset();
  resetGameGlobals();
  // The director's clock starts again from 0; the wall clock does not go back.
  engine::pinWallClock(now);
  launch();
  return launched_;
}

void GameSession::enterBackground() { app_->onEnterBackground(); }

void GameSession::enterForeground() { app_->onEnterForeground(); }

GameSession::~GameSession() {
  // The director lets go of its scenes first, while the app, host and audio device still exist.
  director().reset();
  app_.reset();
  host::install(nullptr);
  engine::Audio::shared().setDevice(nullptr);
  engine::unpinWallClock();
  resetGameGlobals();
}

TopScene* GameSession::title() const { return dynamic_cast<TopScene*>(gameLayer()); }

GameScene* GameSession::game() const { return dynamic_cast<GameScene*>(gameLayer()); }

}  // namespace tools
