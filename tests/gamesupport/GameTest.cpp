/*
 * Gives each test a fresh engine context with its own writable folder, pinned clock, recording
 * audio device and recording host, and provides the helpers that tests use to drive the game.
 * SetUp builds this environment, launch() starts the application in it and TearDown takes it apart
 * in a fixed order. Touch helpers send their events through the director's dispatcher, so they
 * meet whatever is in front, as a finger would. Board helpers write cells directly into the
 * running GameScene, so they need a game to have been started. Waiting is done by stepping frames,
 * never by sleeping.
 */
#include "gamesupport/GameTest.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "BoardFixture.h"
#include "BoardGeometry.h"
#include "GameApp.h"
#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Canvas.h"
#include "engine/Clock.h"
#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Scheduler.h"
#include "engine/Sprite.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "host/Host.h"

namespace testsupport {

// Defined here because deleting the objects behind the smart pointer members requires their
// complete types, which this file includes.
GameTest::~GameTest() = default;

void GameTest::SetUp() {
  // Every test is a new program: an engine context of its own, current on this thread. Only
  // the decoded images are kept from test to test.
  context_ = std::make_unique<engine::Context>(engine::Context::current(),
                                               engine::Context::Shares::Textures);
  // From here on the shared engine objects used below belong to the new context, so this has to
  // come before any of them is touched.
  current_.emplace(*context_);
  engine::TextureCache::shared().setDrawScale(1);  // as a new process starts
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // The process id keeps runs of the same test from several build trees at once apart.
  scratchRoot_ = (std::filesystem::path(::testing::TempDir()) /
                  ("quarterturn-tests-" + std::to_string(getpid())))
                     .string();
  // The closing slash matters: saveScreenshot appends a file name directly. Names of parameterised
  // tests contain slashes too, which create_directories turns into nested folders.
  writableDir_ = (std::filesystem::path(scratchRoot_) /
                  (std::string(info->test_suite_name()) + "." + info->name()))
                     .string() +
                 "/";
  // Files left by an earlier run with the same process id would otherwise be read as this test's
  // stored data.
  std::filesystem::remove_all(writableDir_);
  std::filesystem::create_directories(writableDir_);
  engine::files::setWritableDir(writableDir_);
  engine::files::setAssetRoot(QT_ASSET_DIR);
  // The sink holds a pointer to this fixture, so TearDown has to remove it before the fixture
  // goes.
  engine::setLogSink([this](engine::LogLevel, const std::string& tag, const std::string& line) {
    logLines_.push_back(tag + ": " + line);
  });
  director().setView(std::make_unique<engine::OffscreenView>(width_, height_, drawFrames_));
  engine::pinWallClock(kStartSecond);
  auto audio = std::make_unique<engine::RecordingAudioDevice>();
  // The plain pointer is taken before ownership moves to the engine. It stays usable until
  // TearDown replaces the device; host_ below works the same way.
  audio_ = audio.get();
  engine::Audio::shared().setDevice(std::move(audio));
  auto host = std::make_unique<RecordingHost>();
  host_ = host.get();
  host::install(std::move(host));
}

// The order follows who uses whom. Scenes go first, while the application, host and audio device
// still exist, and the context goes last, after current_ has stopped referring to it.
void GameTest::TearDown() {
  director().reset();
  engine::KeyValueStore::closeShared();
  app_.reset();
  host::install(nullptr);
  engine::Audio::shared().setDevice(nullptr);
  engine::unpinWallClock();
  engine::setLogSink({});
  current_.reset();
  context_.reset();
  std::error_code ignored;
  // The error code overload does not throw, so a folder that cannot be removed does not fail the
  // test.
  std::filesystem::remove_all(scratchRoot_, ignored);
}

void GameTest::launch() {
  app_ = std::make_unique<GameApp>();
  // A failed assertion leaves only this function, not the test that called it, so callers that
  // need the title have to check for it.
  ASSERT_TRUE(engine::launchApplication(*app_));
}

// Looks at the first child of the running scene. Any other type there, such as the game, gives
// null, so this also tells which of the two is showing.
TopScene* GameTest::title() const {
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) {
    return nullptr;
  }
  return dynamic_cast<TopScene*>(scene->getChildren().front());
}

GameScene* GameTest::game() const {
  engine::Scene* scene = engine::Director::getInstance()->getRunningScene();
  if (scene == nullptr || scene->getChildren().empty()) {
    return nullptr;
  }
  return dynamic_cast<GameScene*>(scene->getChildren().front());
}

// Can be called with or without a title on screen. The 0.3 s is the slide to the game; the result
// is null if no game is running after it.
GameScene* GameTest::startPlay() {
  if (title() == nullptr) {
    launch();
  }
  title()->btnClickedStart();
  advance(0.3);
  return game();
}

GameScene* GameTest::startPlayAndFill() {
  GameScene* scene = startPlay();
  advance(2.7 + 3.9);  // banner, then the first fill's releases and its check
  return scene;
}

engine::Vec2 GameTest::cellPoint(int idx) const {
  // The board's vertical offset belongs to the scene, so without a game the point is computed for
  // an offset of 0.
  return cellCentre(cellColumn(idx), cellRow(idx), game() != nullptr ? game()->m_pos_y : 0);
}

void GameTest::touchDown(int idx, int finger) {
  const engine::Vec2 at = cellPoint(idx);
  director().getTouchDispatcher().touchBegan(finger, at.x, at.y);
}

void GameTest::touchMove(int idx, int finger) {
  const engine::Vec2 at = cellPoint(idx);
  director().getTouchDispatcher().touchMoved(finger, at.x, at.y);
}

void GameTest::touchUp(int idx, int finger) {
  const engine::Vec2 at = cellPoint(idx);
  director().getTouchDispatcher().touchEnded(finger, at.x, at.y);
}

// Press and release come with no frame between them. Tests that need time to pass in between use
// touchDown and touchUp themselves.
void GameTest::tapCell(int idx) {
  touchDown(idx);
  touchUp(idx);
}

// Presses the centre of the button as a touch on the screen, not as a call to the button. A panel
// in front of that point therefore takes the press instead.
void GameTest::pressButton(const engine::Button* button) {
  ASSERT_NE(button, nullptr);
  const engine::Size size = button->getContentSize();
  const engine::Vec2 at = button->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
  // A finger can only press what is on the screen.
  const engine::Size screen = director().getVisibleSize();
  // The far edges are excluded: on a screen 640 wide, x = 639.5 can be pressed and x = 640 cannot.
  if (!(at.x >= 0 && at.x < screen.width && at.y >= 0 && at.y < screen.height)) {
    ADD_FAILURE() << "the button is off screen, at (" << at.x << ", " << at.y << ")";
    return;
  }
  director().getTouchDispatcher().touchBegan(99, at.x, at.y);
  director().getTouchDispatcher().touchEnded(99, at.x, at.y);
}

void GameTest::setCell(int idx, PIECE_COLOR color, PIECE_DIRECTION direction, bool occupied) {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  tools::setBoardCell(*scene, idx, color, direction, occupied);
}

namespace {
bool colorOfLetter(char letter, PIECE_COLOR& color) {
  // The position of a letter is the PIECE_COLOR value it stands for, B being 1 for instance, so
  // the order must follow the enum.
  static constexpr char kLetters[] = "KBLGIARWYOPD";
  for (int i = 0; i < 12; ++i) {
    if (kLetters[i] == letter) {
      color = static_cast<PIECE_COLOR>(i);
      return true;
    }
  }
  return false;
}

bool directionOfMark(char mark, PIECE_DIRECTION& direction) {
  switch (mark) {
    case '^':
      direction = PIECE_DIRECTION_UP;
      return true;
    case '>':
      direction = PIECE_DIRECTION_RIGHT;
      return true;
    case 'v':
      direction = PIECE_DIRECTION_DOWN;
      return true;
    case '<':
      direction = PIECE_DIRECTION_LEFT;
      return true;
  }
  return false;
}

// Splits at spaces and drops the empty tokens between repeated ones, so rows may be padded to line
// up: "K^  .." gives two cells.
std::vector<std::string> cellsOfRow(const std::string& row) {
  std::vector<std::string> cells;
  size_t at = 0;
  while (at < row.size()) {
    const size_t end = row.find(' ', at);
    const std::string token = row.substr(at, end == std::string::npos ? end : end - at);
    if (!token.empty()) {
      cells.push_back(token);
    }
    if (end == std::string::npos) {
      break;
    }
    at = end + 1;
  }
  return cells;
}
}  // namespace

PIECE_COLOR GameTest::fillerColor(int idx) const {
  // A checkerboard: cell 0 takes the first filler, cells 1 and 6 the second. Cells that share a
  // side therefore never have the same filler colour.
  return fillers_[(cellColumn(idx) + cellRow(idx)) % 2];
}

// Works in two passes. All rows are read first, because the fillers may use only colours found
// nowhere else, and so a malformed row ends the call before any cell has changed.
void GameTest::setBoard(const std::vector<std::string>& rowsTopFirst) {
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(rowsTopFirst.size(), 8u) << "a board has eight rows";
  struct Planned {
    PIECE_COLOR color = PIECE_COLOR_Black;
    PIECE_DIRECTION direction = PIECE_DIRECTION_UP;
    enum { Piece, Empty, Filler } kind = Piece;
  };
  Planned planned[48];
  bool used[12] = {};
  for (int i = 0; i < 3; ++i) {
    used[scene->m_ary_colors[i]] = true;
  }
  for (int r = 0; r < 8; ++r) {
    const std::vector<std::string> cells = cellsOfRow(rowsTopFirst[r]);
    ASSERT_EQ(cells.size(), 6u) << "row " << 7 - r << " is \"" << rowsTopFirst[r] << "\"";
    for (int c = 0; c < 6; ++c) {
      // The first string is the top row: r = 0 fills cells 42 to 47, r = 7 fills cells 0 to 5.
      Planned& cell = planned[(7 - r) * 6 + c];
      const std::string& token = cells[c];
      if (token == "..") {
        // An empty cell is later written with Black but does not mark it as used, so Black stays
        // available as a filler.
        cell.kind = Planned::Empty;
      } else if (token == "--") {
        cell.kind = Planned::Filler;
      } else {
        ASSERT_TRUE(token.size() == 2 && colorOfLetter(token[0], cell.color) &&
                    directionOfMark(token[1], cell.direction))
            << "bad cell \"" << token << "\" in row " << 7 - r;
        used[cell.color] = true;
      }
    }
  }
  // Fillers take the first two colours nothing else on the board or in the refills uses.
  constexpr PIECE_COLOR kPreferred[12] = {
      PIECE_COLOR_DarkYellow, PIECE_COLOR_RightPink, PIECE_COLOR_Black, PIECE_COLOR_RightBlue,
      PIECE_COLOR_Green,      PIECE_COLOR_Orange,    PIECE_COLOR_Pink,  PIECE_COLOR_Yellow,
      PIECE_COLOR_Gray,       PIECE_COLOR_White,     PIECE_COLOR_Blue,  PIECE_COLOR_Red};
  int found = 0;
  for (PIECE_COLOR color : kPreferred) {
    // The order of kPreferred decides between free colours, and the limit of two keeps the index
    // inside fillers_.
    if (found < 2 && !used[color]) {
      fillers_[found++] = color;
    }
  }
  ASSERT_EQ(found, 2) << "no two colours are left for the fillers";
  for (int idx = 0; idx < 48; ++idx) {
    const Planned& cell = planned[idx];
    switch (cell.kind) {
      case Planned::Empty:
        setCell(idx, PIECE_COLOR_Black, PIECE_DIRECTION_UP, false);
        break;
      case Planned::Filler:
        setCell(idx, fillerColor(idx), PIECE_DIRECTION_UP);
        break;
      case Planned::Piece:
        setCell(idx, cell.color, cell.direction);
        break;
    }
  }
}

// Everything not listed becomes a filler, so a test names just the cells it cares about. If an
// index appears twice, the later entry wins.
void GameTest::setBoardWith(const std::vector<std::pair<int, std::string>>& cells) {
  std::string tokens[48];
  for (std::string& token : tokens) {
    token = "--";
  }
  for (const auto& [idx, token] : cells) {
    ASSERT_TRUE(idx >= 0 && idx < 48) << "no cell " << idx;
    tokens[idx] = token;
  }
  std::vector<std::string> rows;
  // Rows are joined from 7 down to 0 because setBoard expects the top row first.
  for (int row = 7; row >= 0; --row) {
    std::string line;
    for (int column = 0; column < 6; ++column) {
      line += (column > 0 ? " " : "") + tokens[row * 6 + column];
    }
    rows.push_back(line);
  }
  setBoard(rows);
}

// Returns the time stepped, or -1 if the limit passes first. The condition is checked before the
// first step, so one that already holds gives 0 and no frame runs.
double GameTest::stepUntil(const std::function<bool()>& condition, double limit, double dt) {
  double elapsed = 0;
  while (!condition()) {
    // The small margin absorbs rounding: ten steps of 0.1 add up to slightly less than 1 and would
    // otherwise allow an eleventh under a limit of 1.
    if (elapsed >= limit - 1e-9) {
      return -1;
    }
    step(dt);
    elapsed += dt;
  }
  return elapsed;
}

bool GameTest::settleBoard(double limit) {
  GameScene* scene = game();
  if (scene == nullptr) {
    return false;
  }
  engine::ActionManager& actions = director().getActionManager();
  // At rest means no open groups, no action on the scene, and no flag or action on any piece a
  // cell shows, including its blink and animation sprites.
  auto resting = [scene, &actions] {
    if (scene->m_group_cnt != 0 || actions.count(scene) != 0) {
      return false;
    }
    for (int idx = 0; idx < 48; ++idx) {
      const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
      const Piece* piece = scene->m_ary_pieces[cell.piece_idx];
      // The first seven rows, cells 0 to 41, must be occupied; the top row may have gaps, but its
      // pieces must be still as well.
      if ((idx < 42 && !cell.piece_state) || piece->rotation_state || piece->m_move_state ||
          piece->m_action_state || piece->m_score_animation_state || actions.count(piece) != 0 ||
          actions.count(piece->m_spr_blink) != 0 || actions.count(piece->m_spr_animate) != 0) {
        return false;
      }
    }
    return true;
  };
  // The answer is compared with 0 because a board already at rest gives exactly 0, which would
  // read as false.
  return stepUntil(resting, limit) >= 0;
}

GameScene* GameTest::startPlayAndSettle() {
  GameScene* scene = startPlayAndFill();
  // The fatal ASSERT macros work only in functions returning void, so this records the failure and
  // still returns the scene.
  EXPECT_TRUE(settleBoard()) << "the board did not come to rest after the first fill";
  return scene;
}

// A missing sprite and a sprite without a texture both give an empty string, so tests can compare
// names without checking for null.
std::string GameTest::textureName(const engine::Sprite* sprite) {
  return sprite != nullptr && sprite->getTexture() != nullptr ? sprite->getTexture()->getName()
                                                              : std::string();
}

// Counts matching lines, not matches: a line that contains the text twice adds 1. The stored lines
// begin with their tag, so the text may include it.
int GameTest::logCount(const std::string& text) const {
  int n = 0;
  for (const std::string& line : logLines_) {
    n += line.find(text) != std::string::npos ? 1 : 0;
  }
  return n;
}

std::string GameTest::saveScreenshot(const std::string& name) const {
  const engine::Canvas* canvas = engine::Director::getInstance()->getCanvas();
  if (canvas == nullptr) {
    ADD_FAILURE() << "no frame was drawn; construct the fixture with drawFrames = true";
    return {};
  }
  const char* folder = std::getenv("QT_SCREENSHOT_DIR");
  // An absolute name is used as it is; otherwise the folder from the environment goes in front, or
  // the test's own folder if the variable is unset or empty. Pictures in the test's folder
  // disappear in TearDown. The name must not be empty, since its first character is read.
  const std::string path =
      name.front() == '/'
          ? name
          : (folder != nullptr && *folder != '\0' ? std::string(folder) + "/" : writableDir_) +
                name;
  std::string error;
  if (!engine::encodePngFile(path, canvas->width(), canvas->height(), canvas->pixels(), error)) {
    ADD_FAILURE() << "cannot write " << path << ": " << error;
    return {};
  }
  return path;
}

}  // namespace testsupport
