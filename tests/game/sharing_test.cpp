// Sharing the score panel: the capture of the drawn frame, the host call after it, replacing
// the previous capture, and a capture that fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "GameScene.h"
#include "common.h"
#include "engine/Canvas.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;
namespace fs = std::filesystem;

constexpr int kHostDelayFrames = 15;  // 0.25 s at 60 frames per second

class SharingTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    scene = startIdleGame();
    ASSERT_NE(scene, nullptr);
    setSoundEnable(true);
    finishGameWithScore(4200);
    startDrawingIfAsked();  // the long stretch of play ran undrawn
    advance(3.2);           // the buttons have grown
    hostCalls().calls.clear();
    audio().clear();
  }
  virtual void startDrawingIfAsked() { startDrawing(); }

  std::string screenshot() const { return writableDir() + "screenshot.png"; }
  std::vector<std::string> shares() const {
    std::vector<std::string> found;
    for (const std::string& method : hostCalls().methods()) {
      if (method == "shareToFacebook" || method == "shareToTwitter") {
        found.push_back(method);
      }
    }
    return found;
  }
  // Steps frames until a share reaches the host; true when the screenshot was on disk then.
  bool fileThereAtTheHostCall(size_t sharesBefore, int maxFrames, int* frames = nullptr) {
    for (int n = 1; n <= maxFrames; ++n) {
      step(1.0 / 60);
      if (shares().size() > sharesBefore) {
        if (frames != nullptr) {
          *frames = n;
        }
        return fs::exists(screenshot());
      }
    }
    ADD_FAILURE() << "no share reached the host";
    return false;
  }

  GameScene* scene = nullptr;
};

TEST_F(SharingTest, TheFirstShareCapturesTheDrawnFrameAndCallsTheHostAQuarterSecondLater) {
  {
    std::ofstream earlier(screenshot());  // left by an earlier game
    earlier << "old";
  }
  pressButton(scene->m_btn_fb);
  EXPECT_EQ(effects(), std::vector<std::string>{"sound/se_tap.wav"});
  EXPECT_EQ(scene->m_screen_num, 1);
  EXPECT_TRUE(fs::exists(screenshot())) << "nothing of this scene to delete yet";
  EXPECT_TRUE(scene->m_file_name.empty()) << "until the capture is done";

  step(1.0 / 60);  // drawn and captured
  EXPECT_EQ(scene->m_fb_file, screenshot());
  EXPECT_EQ(scene->m_file_name, scene->m_fb_file);
  engine::Image captured;
  std::string error;
  ASSERT_TRUE(engine::decodeImageFile(screenshot(), captured, error)) << error;
  const engine::Canvas* frame = director().getCanvas();
  ASSERT_EQ(captured.width, frame->width());
  ASSERT_EQ(captured.height, frame->height());
  EXPECT_TRUE(std::equal(captured.pixels.begin(), captured.pixels.end(), frame->pixels()))
      << "the capture is the frame as drawn";
  EXPECT_TRUE(shares().empty());

  int frames = 0;
  EXPECT_TRUE(fileThereAtTheHostCall(0, 30, &frames));
  EXPECT_EQ(frames, kHostDelayFrames);
  EXPECT_EQ(shares(), std::vector<std::string>{"shareToFacebook"});
  advance(1);
  EXPECT_EQ(shares().size(), 1u);
}

TEST_F(SharingTest, FacebookThenTwitterReplacesTheCapture) {
  pressButton(scene->m_btn_fb);
  ASSERT_TRUE(fileThereAtTheHostCall(0, 30));
  const std::string first = scene->m_fb_file;

  pressButton(scene->m_btn_tw);
  EXPECT_FALSE(fs::exists(first)) << "the previous capture is deleted first";
  EXPECT_EQ(scene->m_screen_num, 2);
  step(1.0 / 60);
  EXPECT_TRUE(fs::exists(screenshot()));
  int frames = 0;
  EXPECT_TRUE(fileThereAtTheHostCall(1, 30, &frames));
  EXPECT_EQ(frames, kHostDelayFrames);
  EXPECT_EQ(shares(), (std::vector<std::string>{"shareToFacebook", "shareToTwitter"}));
  EXPECT_EQ(scene->m_fb_file, scene->m_tw_file);
  EXPECT_EQ(scene->m_file_name, scene->m_tw_file);
}

TEST_F(SharingTest, SharingAgainAndAgainSharesEveryTime) {
  const engine::Button* buttons[] = {scene->m_btn_tw, scene->m_btn_tw, scene->m_btn_fb};
  for (const engine::Button* button : buttons) {
    pressButton(button);
    EXPECT_TRUE(fileThereAtTheHostCall(shares().size(), 30));
  }
  EXPECT_EQ(shares(),
            (std::vector<std::string>{"shareToTwitter", "shareToTwitter", "shareToFacebook"}));
  EXPECT_EQ(scene->m_screen_num, 3);
}

// The capture cannot be written (the writable folder has gone): the host is not asked to share,
// since it would find an old screenshot, maybe of another game, or none.
TEST_F(SharingTest, AFailedCaptureIsSaidOnceAndNotShared) {
  pressButton(scene->m_btn_fb);
  ASSERT_TRUE(fileThereAtTheHostCall(0, 30));
  pressButton(scene->m_btn_tw);
  {
    engine::KeyValueStore::shared().flush();
    const std::string folder = writableDir().substr(0, writableDir().size() - 1);
    fs::rename(folder, folder + ".away");
    step(1.0 / 60);  // the capture fails
    fs::rename(folder + ".away", folder);
  }
  EXPECT_EQ(logCount("capture: "), 1) << "the engine says why";
  EXPECT_FALSE(fs::exists(screenshot())) << "the earlier capture was deleted first";
  advance(1);
  EXPECT_EQ(shares(), std::vector<std::string>{"shareToFacebook"});
  EXPECT_EQ(logCount("share: "), 1) << "one line says the share was dropped";
  EXPECT_EQ(scene->m_tw_file, screenshot());
  EXPECT_EQ(scene->m_file_name, scene->m_tw_file);

  pressButton(scene->m_btn_tw);  // the disk has room again
  EXPECT_TRUE(fileThereAtTheHostCall(1, 30));
  EXPECT_EQ(shares(), (std::vector<std::string>{"shareToFacebook", "shareToTwitter"}));
  EXPECT_EQ(logCount("share: "), 1);
}

// Leaving for the title before the host call: the capture still answers (the scene is kept for
// it) and nothing is shared from a scene that is gone.
TEST_F(SharingTest, LeavingBeforeTheHostCallDropsTheShare) {
  pressButton(scene->m_btn_fb);
  pressButton(scene->m_btn_ok);
  advance(1);
  ASSERT_NE(title(), nullptr);
  EXPECT_TRUE(shares().empty());
  EXPECT_TRUE(fs::exists(screenshot()));
}

// A run that draws nothing cannot capture: the same outcome, by the engine's own failure.
class UndrawnSharingTest : public SharingTest {
 protected:
  void startDrawingIfAsked() override {}
};

TEST_F(UndrawnSharingTest, NoFrameNoShare) {
  pressButton(scene->m_btn_fb);
  advance(1);
  EXPECT_TRUE(shares().empty());
  EXPECT_EQ(logCount("share: "), 1);
  EXPECT_FALSE(fs::exists(screenshot()));
}

}  // namespace
