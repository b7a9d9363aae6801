// Sharing a screenshot of the score panel, and the advertising hook.
#include <cstdio>

#include "GameScene.h"
#include "Sound.h"
#include "engine/Actions.h"
#include "engine/Director.h"
#include "engine/Log.h"
#include "host/Host.h"

namespace {
constexpr const char* kScreenshot = "screenshot.png";
}

void GameScene::shareToFaceBook() {
  playSoundEffect("sound/se_tap.wav");
  deleteScreenshot();
  // The scene stays alive until the capture has answered, even if it is being replaced.
  engine::Director::getInstance()->captureScreen(
      kScreenshot, [self = engine::RefPtr<GameScene>(this)](bool succeed, const std::string& path) {
        self->afterCapturedForFB(succeed, path);
      });
  ++m_screen_num;
}

void GameScene::shareToTwitter() {
  playSoundEffect("sound/se_tap.wav");
  deleteScreenshot();
  engine::Director::getInstance()->captureScreen(
      kScreenshot, [self = engine::RefPtr<GameScene>(this)](bool succeed, const std::string& path) {
        self->afterCapturedForTW(succeed, path);
      });
  ++m_screen_num;
}

void GameScene::afterCapturedForFB(bool succeed, const std::string& outputFile) {
  m_fb_file = outputFile;
  m_file_name = m_fb_file;
  if (!succeed) {
    // Sharing now would hand the host an old screenshot, perhaps of another game, or none.
    engine::log(engine::LogLevel::Error, "share", "the screenshot '%s' was not written; not shared",
                outputFile.c_str());
    return;
  }
  runAction(engine::Sequence::create(
      {engine::Wait::create(0.25f), engine::CallBack::create([this] { startShareFB(); })}));
}

void GameScene::afterCapturedForTW(bool succeed, const std::string& outputFile) {
  m_tw_file = outputFile;
  m_file_name = m_tw_file;
  if (!succeed) {
    engine::log(engine::LogLevel::Error, "share", "the screenshot '%s' was not written; not shared",
                outputFile.c_str());
    return;
  }
  runAction(engine::Sequence::create(
      {engine::Wait::create(0.25f), engine::CallBack::create([this] { startShareTW(); })}));
}

void GameScene::startShareFB() { host::activity().shareToFacebook(); }

void GameScene::startShareTW() { host::activity().shareToTwitter(); }

void GameScene::deleteScreenshot() {
  if (!m_file_name.empty()) {
    std::remove(m_file_name.c_str());
  }
}

void GameScene::loadFullAds() {}
