/*
 * Runs the game inside an engine context of its own. The constructor makes the context current,
 * sets up clock, audio, host and store, and only then launches, so the game starts on prepared
 * ground. Launching creates a view and a GameApp; a relaunch drops the old application and goes
 * through the same launch again, while context, audio device and host carry on.
 */
#include "GameSession.h"

#include "ColourAid.h"
#include "GameApp.h"
#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Clock.h"
#include "engine/Files.h"
#include "engine/Scene.h"
#include "engine/Storage.h"
#include "engine/View.h"

namespace tools {

namespace {
// The game layer is taken to be the first child of the running scene. A null result passes through
// the dynamic_casts of title() and game() as null.
engine::Node* gameLayer(engine::Director& director) {
  engine::Scene* scene = director.getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) {
    return nullptr;
  }
  return scene->getChildren().front();
}
}  // namespace

GameSession::GameSession(const SessionSettings& settings) : settings_(settings) {
  engine::Context& caller = engine::Context::current();
  context_ = std::make_unique<engine::Context>(caller, engine::Context::Shares::TexturesAndStore);
  // Read while the caller's context is still current, and set again once the new one is, which
  // carries the folder across the switch.
  const std::string writableDir = engine::files::getWritableDir();
  context_->logSink() = caller.logSink();
  current_.emplace(*context_);
  engine::files::setWritableDir(writableDir);

  engine::pinWallClock(settings_.startSecond);
  auto audio = std::make_unique<engine::RecordingAudioDevice>();
  // The plain pointer is taken before ownership moves to the engine; the session never deletes the
  // device through it.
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
  for (const auto& [key, value] : settings_.records) {
    store.setInteger(key, value);
  }
  // Having a value is what counts, not the value: false is written as a choice, and an empty
  // optional leaves the stored one alone.
  if (settings_.colourAid) {
    setColourAidEnable(*settings_.colourAid);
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
  // Read before the director is reset, because the pinned clock advances with the virtual one. A
  // session started at second 1700000000 and run for 90 virtual seconds is pinned again at
  // 1700000090.
  const std::time_t now = engine::wallClockSeconds();
  director().reset();
  engine::KeyValueStore::closeShared();
  engine::Audio::shared().stopMusic();
  app_.reset();
  // A new process starts with the game's values as the module defines them.
  commonValues() = CommonValues();
  // The director's clock starts again from 0; the wall clock does not go back.
  engine::pinWallClock(now);
  launch();
  return launched_;
}

void GameSession::setDrawFrames(bool drawn) {
  const engine::View* view = director().getView();
  if (view != nullptr && view->drawsFrames() == drawn) {
    return;
  }
  director().setView(
      std::make_unique<engine::OffscreenView>(settings_.width, settings_.height, drawn));
}

void GameSession::enterBackground() { app_->onEnterBackground(); }

void GameSession::enterForeground() { app_->onEnterForeground(); }

GameSession::~GameSession() {
  director().reset();  // an input observer hears the run end while the game is still whole
  app_.reset();
  // The scope goes before the context it was made from; both outlast the director's reset and the
  // application.
  current_.reset();
  context_.reset();
}

TopScene* GameSession::title() const { return dynamic_cast<TopScene*>(gameLayer(director())); }

GameScene* GameSession::game() const { return dynamic_cast<GameScene*>(gameLayer(director())); }

}  // namespace tools
