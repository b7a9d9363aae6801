// Pausing and resuming: what freezes, what plays on, the greyed board and the menu's slide.
#include <gtest/gtest.h>

#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Audio.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;
using Kind = engine::RecordingAudioDevice::Kind;

constexpr const char* kTap = "sound/se_tap.wav";

class PauseTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    scene = startIdleGame();
    ASSERT_NE(scene, nullptr);
    setSoundEnable(true);
  }

  // Cells 0 and 1 share a colour; turning cell 0 once (UP to RIGHT) closes a group of two.
  void prepareGroupOfTwo() {
    makeQuietBoard();
    setCell(1, scene->m_ary_colors[0], PIECE_DIRECTION_LEFT);
  }

  bool everyPieceGrey() const {
    for (const Piece* p : scene->m_ary_pieces) {
      if (p->getColor() != pieceTint(PIECE_COLOR_Shadow) || p->getOpacity() != 128) {
        return false;
      }
    }
    return true;
  }

  // The pieces of cells 2 to 47, which no group animates (cells 0 and 1 form the group).
  bool quietPiecesGrey() const {
    for (int idx = 2; idx < 48; ++idx) {
      const Piece* p = scene->m_ary_pieces[scene->m_ary_piece_info[idx].piece_idx];
      if (p->getColor() != pieceTint(PIECE_COLOR_Shadow) || p->getOpacity() != 128) {
        return false;
      }
    }
    return true;
  }

  GameScene* scene = nullptr;
};

TEST_F(PauseTest, PausingGreysTheBoardSlidesTheMenuInAndStopsTheMusic) {
  makeQuietBoard();
  audio().clear();
  pressButton(scene->m_btn_pause);
  ASSERT_TRUE(scene->m_pause_state);

  EXPECT_TRUE(everyPieceGrey());
  for (int idx = 0; idx < 48; ++idx) {
    EXPECT_NE(scene->m_ary_pieces[scene->m_ary_piece_info[idx].piece_idx]->m_color,
              PIECE_COLOR_Shadow)
        << "a piece keeps its own colour under the grey, cell " << idx;
  }
  EXPECT_FALSE(scene->m_btn_pause->isVisible());
  const auto& requests = audio().requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].kind, Kind::Effect);
  EXPECT_EQ(requests[0].file, kTap);
  EXPECT_EQ(requests[1].kind, Kind::StopMusic);

  const float W = static_cast<float>(getScreenWidth());
  EXPECT_EQ(scene->m_pause_menu->getPosition().x, -W);
  EXPECT_TRUE(scene->m_pause_menu->isVisible());
  advance(0.5);
  EXPECT_NEAR(scene->m_pause_menu->getPosition().x, getScaleRateX(80), 0.01);
  advance(0.1);
  EXPECT_NEAR(scene->m_pause_menu->getPosition().x, 0, 0.01);
  EXPECT_EQ(scene->m_pause_menu->getPosition().y, 0);
}

TEST_F(PauseTest, PausingTwiceIsOnePause) {
  scene->clickedBtnPause();
  advance(0.3);
  const engine::Vec2 sliding = scene->m_pause_menu->getPosition();
  audio().clear();
  scene->clickedBtnPause();
  EXPECT_TRUE(audio().requests().empty()) << "no second tap sound, the music is not stopped again";
  EXPECT_EQ(scene->m_pause_menu->getPosition().x, sliding.x) << "the slide is not restarted";
  // The pause button is hidden, so a real second press cannot reach it.
  pressButton(scene->m_btn_pause);
  EXPECT_TRUE(audio().requests().empty());
  advance(0.3);
  EXPECT_NEAR(scene->m_pause_menu->getPosition().x, 0, 0.01);
  EXPECT_TRUE(scene->m_pause_state);
}

TEST_F(PauseTest, PauseFreezesTheClockAndTheRefreshButNotAnimations) {
  prepareGroupOfTwo();
  tapCell(0);
  ASSERT_TRUE(advanceUntil(
      [this] { return scene->m_ary_pieces[scene->m_ary_piece_info[0].piece_idx]->m_action_state; },
      1))
      << "the turn closed no group";
  const int scoreBefore = scene->m_score;
  scene->clickedBtnPause();
  const float gameTm = scene->m_game_tm;
  const float refreshTm = scene->m_refresh_tm;
  const std::string shown = scene->lbl_tm->getString();
  const int restTm = scene->m_rest_tm;

  advance(6);  // the group blinks, scores and vanishes meanwhile
  EXPECT_EQ(scene->m_game_tm, gameTm);
  EXPECT_EQ(scene->m_refresh_tm, refreshTm);
  EXPECT_EQ(scene->m_rest_tm, restTm);
  EXPECT_EQ(scene->lbl_tm->getString(), shown);
  EXPECT_EQ(scene->m_score, scoreBefore + 100) << "the group's score still arrives";
  EXPECT_FALSE(scene->m_ary_piece_info[0].piece_state) << "the group has vanished";
  EXPECT_FALSE(scene->m_ary_piece_info[1].piece_state);
  EXPECT_EQ(occupiedCells(), 46) << "the refill is held back while paused";

  scene->clickedBtnResume();
  EXPECT_EQ(occupiedCells(), 48) << "resuming deals the refill that was due";
  advance(1);
  EXPECT_GT(scene->m_game_tm, gameTm + 0.9f) << "the clock runs again";
}

TEST_F(PauseTest, ResumingRestoresEveryColourAndRestartsTheGameMusic) {
  makeQuietBoard();
  scene->clickedBtnPause();
  advance(0.6);
  audio().clear();
  pressButton(scene->m_btn_resume);
  ASSERT_FALSE(scene->m_pause_state);

  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    const Piece* p = scene->m_ary_pieces[cell.piece_idx];
    EXPECT_EQ(p->getColor(), pieceTint(cell.color)) << "cell " << idx;
    EXPECT_EQ(p->getOpacity(), 255) << "cell " << idx;
  }
  EXPECT_TRUE(scene->m_btn_pause->isVisible());
  const auto& requests = audio().requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].file, kTap);
  EXPECT_EQ(requests[1].kind, Kind::StopMusic) << "the music starts again from its beginning";
  EXPECT_EQ(requests[2].kind, Kind::Music);
  EXPECT_EQ(requests[2].file, "sound/bgm_game.wav");
  EXPECT_TRUE(requests[2].loop);

  EXPECT_EQ(scene->m_pause_menu->getPosition().x, 0);
  advance(0.1);
  EXPECT_NEAR(scene->m_pause_menu->getPosition().x, -80, 0.01) << "80 pixels, not scaled";
  advance(0.5);
  EXPECT_NEAR(scene->m_pause_menu->getPosition().x, static_cast<float>(getScreenWidth()), 0.01);
}

TEST_F(PauseTest, ResumeWhileNotPausedDoesNothing) {
  makeQuietBoard();
  scene->clickedBtnPause();
  advance(0.6);
  scene->clickedBtnResume();
  advance(0.05);  // the menu is sliding away and its resume button can still be hit
  const engine::Vec2 sliding = scene->m_pause_menu->getPosition();
  setCell(47, scene->m_ary_colors[0], PIECE_DIRECTION_UP, false);  // a hole a refill would fill
  audio().clear();
  pressButton(scene->m_btn_resume);
  EXPECT_TRUE(audio().requests().empty()) << "no tap, the music is not restarted";
  EXPECT_EQ(scene->m_pause_menu->getPosition().x, sliding.x);
  EXPECT_FALSE(scene->m_ary_piece_info[47].piece_state) << "no refill";
  advance(0.55);
  EXPECT_NEAR(scene->m_pause_menu->getPosition().x, static_cast<float>(getScreenWidth()), 0.01);
}

TEST_F(PauseTest, PausingDuringTheGracePeriodFreezesIt) {
  prepareGroupOfTwo();
  ASSERT_TRUE(advanceUntil([this] { return scene->m_game_tm >= 59.5f; }, 60));
  tapCell(0);  // its group blinks past the end of the clock and holds up the end
  playOutClock();
  ASSERT_FALSE(scene->m_gameover_animation) << "a group is in progress";
  advance(1.5);
  scene->clickedBtnPause();
  const float endTm = scene->m_end_tm;
  advance(10);
  EXPECT_EQ(scene->m_end_tm, endTm);
  EXPECT_FALSE(scene->m_gameover_animation) << "the end waits while paused";
  EXPECT_TRUE(quietPiecesGrey());
  EXPECT_EQ(hostCalls().count("submitLastScore"), 0);
}

// The last check after the clock ran out can end while the game is paused (checks and scoring
// are animations and play on). Starting the end then would run the sweep and the panel under
// the pause menu, and resuming would show the pause button again and refill over the panel.
// The end waits for the resume instead.
TEST_F(PauseTest, TheEndOfTheGameWaitsForTheResume) {
  prepareGroupOfTwo();
  ASSERT_TRUE(advanceUntil([this] { return scene->m_game_tm >= 58.0f; }, 60));
  tapCell(0);
  playOutClock();
  ASSERT_GT(scene->m_group_cnt, 0) << "the group holds up the end";
  // Its pieces vanish and the refill comes (the grace period starts again); the check follows
  // 1.05 s later.
  float lastEndTm = scene->m_end_tm;
  ASSERT_TRUE(advanceUntil(
      [&] {
        const bool restarted = scene->m_end_tm < lastEndTm;
        lastEndTm = scene->m_end_tm;
        return restarted;
      },
      5));
  ASSERT_FALSE(scene->m_gameover_animation);
  scene->clickedBtnPause();
  advance(3);  // the check runs and finds nothing: the board asks for the end
  EXPECT_FALSE(scene->m_gameover_animation);
  EXPECT_EQ(hostCalls().count("submitLastScore"), 0);
  EXPECT_TRUE(quietPiecesGrey());

  EXPECT_EQ(scene->m_group_cnt, 0) << "the last check has ended";
  scene->clickedBtnResume();
  EXPECT_EQ(scene->m_group_cnt, 1) << "the resume's check is the one in progress";
  ASSERT_TRUE(advanceUntil([this] { return scene->m_gameover_animation; }, 3.5))
      << "the end comes after the resume";
  EXPECT_LT(waited(), 1.1) << "when the resume's check ends, not after the grace period";
  EXPECT_EQ(scene->m_group_cnt, 0);
  EXPECT_FALSE(scene->m_btn_pause->isVisible());
  ASSERT_TRUE(advanceUntil([this] { return hostCalls().count("submitLastScore") > 0; }, 5));
  advance(4);
  for (const Piece* p : scene->m_ary_pieces) {
    EXPECT_FALSE(p->isVisible()) << "the panel stands alone";
  }
  EXPECT_FALSE(scene->m_btn_pause->isVisible());
}

}  // namespace

namespace {

class PausedFillTest : public testsupport::GameTest {};

TEST_F(PausedFillTest, AFirstFillDealtUnderThePauseMenuStaysGreyUntilResumed) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  advance(1.0);  // the banner is still on screen
  scene->clickedBtnPause();
  advance(8.0);  // the banner ends under the pause menu and the first fill falls in
  int dealt = 0;
  for (const PIECE_INFO& cell : scene->m_ary_piece_info) {
    if (!cell.piece_state) {
      continue;
    }
    ++dealt;
    const Piece* p = scene->m_ary_pieces[cell.piece_idx];
    EXPECT_EQ(p->getColor(), pieceTint(PIECE_COLOR_Shadow));
    EXPECT_EQ(p->getOpacity(), 128);
    EXPECT_EQ(p->m_color, cell.color) << "the piece keeps its own colour underneath";
  }
  // Groups of the first fill's check still vanish under the menu; their refill waits.
  EXPECT_GT(dealt, 24);
  scene->clickedBtnResume();
  for (const PIECE_INFO& cell : scene->m_ary_piece_info) {
    const Piece* p = scene->m_ary_pieces[cell.piece_idx];
    EXPECT_EQ(p->getColor(), pieceTint(cell.color));
    EXPECT_EQ(p->getOpacity(), 255);
  }
}

}  // namespace
