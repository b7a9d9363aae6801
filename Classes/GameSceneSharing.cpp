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

using CaptureDone = void (GameScene::*)(bool, const std::string&);
using ShareStep = void (GameScene::*)();

// The two services share alike; they differ only in the steps that follow the capture.
void captureForSharing(GameScene& scene, CaptureDone done) {
  playSoundEffect("sound/se_tap.wav");
  scene.deleteScreenshot();
  // The scene stays alive until the capture has answered, even if it is being replaced.
  engine::Director::getInstance()->captureScreen(
      kScreenshot,
      [self = engine::RefPtr<GameScene>(&scene), done](bool succeed, const std::string& path) {
        (self.get()->*done)(succeed, path);
      });
  ++scene.m_screen_num;
}

void shareAfterCapture(GameScene& scene, bool succeed, const std::string& outputFile,
                       ShareStep share) {
  if (!succeed) {
    // Sharing now would hand the host an old screenshot, perhaps of another game, or none.
    engine::log(engine::LogLevel::Error, "share", "the screenshot '%s' was not written; not shared",
                outputFile.c_str());
    return;
  }
  GameScene* self = &scene;
  scene.runAction(
      engine::Sequence::create({engine::Wait::create(0.25f),
                                engine::CallBack::create([self, share] { (self->*share)(); })}));
}
}  // namespace

void GameScene::shareToFaceBook() { captureForSharing(*this, &GameScene::afterCapturedForFB); }

void GameScene::shareToTwitter() { captureForSharing(*this, &GameScene::afterCapturedForTW); }

void GameScene::afterCapturedForFB(bool succeed, const std::string& outputFile) {
  m_fb_file = outputFile;
  m_file_name = m_fb_file;
  shareAfterCapture(*this, succeed, outputFile, &GameScene::startShareFB);
}

void GameScene::afterCapturedForTW(bool succeed, const std::string& outputFile) {
  m_tw_file = outputFile;
  m_file_name = m_tw_file;
  shareAfterCapture(*this, succeed, outputFile, &GameScene::startShareTW);
}

void GameScene::startShareFB() { host::activity().shareToFacebook(); }

void GameScene::startShareTW() { host::activity().shareToTwitter(); }

void GameScene::deleteScreenshot() {
  if (!m_file_name.empty()) {
    std::remove(m_file_name.c_str());
  }
}

void GameScene::loadFullAds() {}
