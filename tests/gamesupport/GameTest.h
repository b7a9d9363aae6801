#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "GameApp.h"
#include "GameTypes.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "gamesupport/RecordingHost.h"

class GameScene;
class TopScene;
namespace engine {
class Button;
}

namespace testsupport {

// Runs the real game offscreen on a virtual clock: generated assets, a fresh store in a
// temporary writable directory, a pinned wall clock (so boards repeat), a recording audio
// device and a recording host. Everything is torn down after each test.
class GameTest : public ::testing::Test {
 protected:
  explicit GameTest(int width = 640, int height = 1136, bool drawFrames = false)
      : width_(width), height_(height), drawFrames_(drawFrames) {}
  ~GameTest() override;

  void SetUp() override;
  void TearDown() override;

  static constexpr std::time_t kStartSecond = 1700000000;

  engine::Director& director() { return *engine::Director::getInstance(); }
  void advance(double seconds) { director().advance(seconds); }
  void step(double dt) { director().stepFrame(dt); }

  // Launches the application: the title scene runs.
  void launch();
  TopScene* title() const;
  // From the title scene: presses start and waits out the slide; the play scene runs and its
  // banner has begun.
  GameScene* startPlay();
  // Like startPlay, then waits until the first fill has landed and been checked (6.6 s).
  GameScene* startPlayAndFill();
  GameScene* game() const;

  // A touch that goes down and up on the centre of a board cell.
  void tapCell(int idx);
  void touchDown(int idx, int finger = 1);
  void touchMove(int idx, int finger = 1);
  void touchUp(int idx, int finger = 1);
  // Screen centre of a board cell of the running play scene.
  engine::Vec2 cellPoint(int idx) const;
  // Taps a button where it is drawn, through the real touch routing.
  void pressButton(const engine::Button* button);

  // Puts a piece in a cell for a fixture (visible, at the cell centre, idle).
  void setCell(int idx, PIECE_COLOR color, PIECE_DIRECTION direction, bool occupied = true);

  // Effects played so far (file names), and the audio log.
  std::vector<std::string> effects() const { return audio_->effects(); }
  engine::RecordingAudioDevice& audio() const { return *audio_; }
  RecordingHost& hostCalls() const { return *host_; }
  const std::vector<std::string>& logLines() const { return logLines_; }
  int logCount(const std::string& text) const;
  // Writes the last drawn frame as a PNG (the fixture must draw frames) into
  // $QT_SCREENSHOT_DIR, or the test's writable directory; returns the path, empty on failure.
  std::string saveScreenshot(const std::string& name) const;
  const std::string& writableDir() const { return writableDir_; }

 private:
  int width_;
  int height_;
  bool drawFrames_;
  std::unique_ptr<GameApp> app_;
  engine::RecordingAudioDevice* audio_ = nullptr;
  RecordingHost* host_ = nullptr;
  std::vector<std::string> logLines_;
  std::string writableDir_;
};

}  // namespace testsupport
