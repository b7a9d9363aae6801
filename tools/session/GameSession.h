#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "BoardRules.h"
#include "engine/Audio.h"
#include "engine/Context.h"
#include "engine/Director.h"
#include "host/RecordingHost.h"

class GameApp;
class GameScene;
class TopScene;

namespace tools {

// The stored records the game keeps, in the order tools print them.
inline constexpr const char* kRecordKeys[] = {kBestScoreKey, kLastScoreKey};

struct SessionSettings {
  int width = 640;
  int height = 1136;
  // The wall-clock second at the start: it seeds every board the game deals, and then advances
  // with the virtual clock.
  std::time_t startSecond = 1700000000;
  // Draw every frame (screenshots, a window); simulation and replays leave it off.
  bool drawFrames = false;
  // Written into the store before launch; keys not named keep what the store holds.
  std::map<std::string, int> records;
  // When set, the colour aid's stored choice, written before launch after the records.
  std::optional<bool> colourAid;
  // When set, the host answers each score request inside the request with this value, through
  // the game's native entry point, as a leaderboard that answers at once does.
  std::optional<int> answerBest;
  std::optional<int> answerLast;
};

// The real game run offscreen on the virtual clock, in an engine context of its own that is
// current on the calling thread while the session lives: an offscreen view, a pinned wall
// clock, a recording audio device and a recording host, the stored records as given, and the
// application launched (the title scene runs). The session takes the caller's writable
// directory, log, decoded images and store (which stays open after the session; the caller
// closes it). Sessions on several threads run side by side, each made from a context of its
// thread's own.
class GameSession {
 public:
  explicit GameSession(const SessionSettings& settings);
  ~GameSession();
  GameSession(const GameSession&) = delete;
  GameSession& operator=(const GameSession&) = delete;

  // False when the application refused to launch (logged by the engine).
  bool launched() const { return launched_; }
  // The program ends as the desktop platform ends it (scenes gone, the store's pending writes
  // committed and the file closed, the music stopped) and starts again as a new process on the
  // same store: fresh globals, a new application object, launched. The wall clock goes on from
  // the second it had reached; the audio device and the host stay, so their logs run on.
  // Returns whether the new launch succeeded.
  bool relaunch();
  // Whether frames are drawn from now on (a new offscreen view of the same size when it
  // changes; the last drawn frame is then forgotten).
  void setDrawFrames(bool drawn);
  // The platform's two notifications to the application.
  void enterBackground();
  void enterForeground();
  const SessionSettings& settings() const { return settings_; }

  engine::Context& context() const { return *context_; }
  engine::Director& director() const { return context_->director(); }
  engine::TouchDispatcher& touches() const { return context_->touchDispatcher(); }
  // The running scene's game layer, or null when another scene runs.
  TopScene* title() const;
  GameScene* game() const;

  engine::RecordingAudioDevice& audio() const { return *audio_; }
  host::RecordingHost& host() const { return *host_; }

 private:
  SessionSettings settings_;
  std::unique_ptr<engine::Context> context_;
  std::optional<engine::Context::Scope> current_;
  std::unique_ptr<GameApp> app_;
  engine::RecordingAudioDevice* audio_ = nullptr;
  host::RecordingHost* host_ = nullptr;
  bool launched_ = false;

  void launch();
};

}  // namespace tools
