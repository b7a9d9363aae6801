#include "gamesupport/GameTest.h"

#include <cstdlib>
#include <filesystem>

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
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "engine/View.h"
#include "host/Host.h"

namespace testsupport {

namespace {
void resetGlobals() {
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
}  // namespace

GameTest::~GameTest() = default;

void GameTest::SetUp() {
  director().reset();
  engine::KeyValueStore::closeShared();
  resetGlobals();
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  writableDir_ = (std::filesystem::path(::testing::TempDir()) / "quarterturn-tests" /
                  (std::string(info->test_suite_name()) + "." + info->name()))
                     .string() +
                 "/";
  std::filesystem::remove_all(writableDir_);
  std::filesystem::create_directories(writableDir_);
  engine::files::setWritableDir(writableDir_);
  engine::files::setAssetRoot(QT_ASSET_DIR);
  engine::setLogSink([this](engine::LogLevel, const std::string& tag, const std::string& line) {
    logLines_.push_back(tag + ": " + line);
  });
  director().setView(std::make_unique<engine::OffscreenView>(width_, height_, drawFrames_));
  engine::pinWallClock(kStartSecond);
  auto audio = std::make_unique<engine::RecordingAudioDevice>();
  audio_ = audio.get();
  engine::Audio::shared().setDevice(std::move(audio));
  auto host = std::make_unique<RecordingHost>();
  host_ = host.get();
  host::install(std::move(host));
}

void GameTest::TearDown() {
  director().reset();
  engine::KeyValueStore::closeShared();
  app_.reset();
  host::install(nullptr);
  engine::Audio::shared().setDevice(nullptr);
  engine::unpinWallClock();
  engine::setLogSink({});
  resetGlobals();
}

void GameTest::launch() {
  app_ = std::make_unique<GameApp>();
  ASSERT_TRUE(engine::launchApplication(*app_));
}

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

void GameTest::tapCell(int idx) {
  touchDown(idx);
  touchUp(idx);
}

void GameTest::pressButton(const engine::Button* button) {
  ASSERT_NE(button, nullptr);
  const engine::Size size = button->getContentSize();
  const engine::Vec2 at = button->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
  // A finger can only press what is on the screen.
  const engine::Size screen = director().getVisibleSize();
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
  PIECE_INFO& cell = scene->m_ary_piece_info[idx];
  cell.color = color;
  cell.direction = direction;
  cell.piece_state = occupied;
  Piece* piece = scene->m_ary_pieces[cell.piece_idx];
  piece->stopAllActions();
  piece->setPieceColor(color);
  piece->setPieceDirection(direction);
  piece->setPieceRotation();
  piece->setVisible(occupied);
  piece->setOpacity(255);
  piece->setScale(getScaleValX());
  piece->setPosition(cellPoint(idx));
  piece->rotation_state = false;
  piece->m_move_state = false;
  piece->m_action_state = false;
  piece->m_score_animation_state = false;
}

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
