#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "GameApp.h"
#include "GameTypes.h"
#include "engine/Audio.h"
#include "engine/Context.h"
#include "engine/Director.h"
#include "gamesupport/RecordingHost.h"

class GameScene;
class TopScene;
namespace engine {
class Button;
class Sprite;
}  // namespace engine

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

  // Puts a piece in a cell for a fixture (visible, at the cell centre, idle, plain texture).
  void setCell(int idx, PIECE_COLOR color, PIECE_DIRECTION direction, bool occupied = true);
  // Sets every cell from eight rows written top (row 7) first, six cells each, separated by
  // spaces. A cell is a colour letter and a direction (^ > v <); ".." is an empty cell and "--"
  // a filler piece: fillers alternate between two colours that are neither among the game's
  // three nor used by the rows, so they connect to nothing and no new piece joins them.
  // Letters: K black, B blue, L right blue, G green, I right pink, A gray, R red, W white,
  // Y yellow, O orange, P pink, D dark yellow.
  void setBoard(const std::vector<std::string>& rowsTopFirst);
  // Fillers everywhere except the given cells, each written as in setBoard.
  void setBoardWith(const std::vector<std::pair<int, std::string>>& cells);
  // The colour setBoard gives a filler in cell `idx`.
  PIECE_COLOR fillerColor(int idx) const;

  // Steps frames of `dt` until `condition` holds (it is asked before the first frame too);
  // returns the seconds stepped, or -1 when it did not hold within `limit` seconds.
  double stepUntil(const std::function<bool()>& condition, double limit, double dt = 1.0 / 60.0);
  // Waits until the board rests: no check in progress, every cell of the play area occupied,
  // no piece turning, falling, blinking or vanishing, no action left on a piece or the scene.
  bool settleBoard(double limit = 30);
  // Starts play, waits for the first fill and its chains to end and for the board to rest.
  GameScene* startPlayAndSettle();

  // The name of a sprite's image, "" when it has none.
  static std::string textureName(const engine::Sprite* sprite);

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
  std::unique_ptr<engine::Context> context_;
  std::optional<engine::Context::Scope> current_;
  std::unique_ptr<GameApp> app_;
  engine::RecordingAudioDevice* audio_ = nullptr;
  RecordingHost* host_ = nullptr;
  std::vector<std::string> logLines_;
  std::string scratchRoot_;
  std::string writableDir_;
  PIECE_COLOR fillers_[2] = {PIECE_COLOR_DarkYellow, PIECE_COLOR_Black};
};

// A screen to run a parameterised game test on.
struct ScreenSize {
  const char* name;
  int width;
  int height;
};
// The design page, and a 4:3 screen on which the board is shifted up and scaled by 1.2.
inline constexpr ScreenSize kDesignPage{"DesignPage", 640, 1136};
inline constexpr ScreenSize kFourByThree{"FourByThree", 768, 1024};

// A GameTest on the screen of its parameter.
class GameScreenTest : public GameTest, public ::testing::WithParamInterface<ScreenSize> {
 protected:
  GameScreenTest() : GameTest(GetParam().width, GetParam().height) {}
};

// A game test that starts play first: `scene_` is the play scene, its banner just begun (no
// clock, no refill yet), or, settled, the board at rest after the first fill and its chains.
template <class Base, bool kSettled = false>
class StartedPlay : public Base {
 protected:
  using Base::Base;
  void SetUp() override {
    Base::SetUp();
    scene_ = kSettled ? this->startPlayAndSettle() : this->startPlay();
    ASSERT_NE(scene_, nullptr);
  }
  GameScene* scene_ = nullptr;
};
using PlaySceneTest = StartedPlay<GameTest>;
using PlaySceneScreenTest = StartedPlay<GameScreenTest>;
using SettledPlayTest = StartedPlay<GameTest, true>;
using SettledPlayScreenTest = StartedPlay<GameScreenTest, true>;

inline void PrintTo(const ScreenSize& screen, std::ostream* out) {
  *out << screen.name << " (" << screen.width << " x " << screen.height << ")";
}

// Names parameterised tests after their screen.
inline std::string screenName(const ::testing::TestParamInfo<ScreenSize>& info) {
  return info.param.name;
}

}  // namespace testsupport
