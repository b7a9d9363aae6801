// A frame of the real game, drawn, allocates on the heap only when the game starts something
// (an action, a timer). Frames that only advance what is already running allocate nothing:
// idle play with its clock and board refresh, the opening banner, a paused board, the score
// panel growing, the frames inside a turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "GameApp.h"
#include "GameScene.h"
#include "Piece.h"
#include "engine/Button.h"
#include "engine/Scheduler.h"
#include "engine/View.h"
#include "gamesupport/GameTest.h"
#include "support/AllocationCounter.h"

namespace {

class SteadyGameFrames : public testsupport::GameTest {
 protected:
  SteadyGameFrames() : GameTest(640, 1136, true) {}

  // Steps `frames` frames and returns how many of them allocated. Every frame is drawn, though
  // it looks like the last, unless `skipUnchanged`: the renderer is inside what is counted.
  int allocatingFrames(int frames, std::string& report, bool skipUnchanged = false) {
    director().setDrawsUnchangedFrames(!skipUnchanged);
    int allocating = 0;
    for (int i = 0; i < frames; ++i) {
      testsupport::AllocationCounter counter;
      step(1.0 / 60);
      if (counter.allocations() != 0) {
        ++allocating;
        report += "frame " + std::to_string(i) + ": " + std::to_string(counter.allocations()) +
                  " allocations\n";
      }
    }
    return allocating;
  }

  bool boardIdle() const {
    for (const Piece* piece : game()->m_ary_pieces) {
      if (piece->rotation_state || piece->m_move_state || piece->m_action_state ||
          piece->m_score_animation_state) {
        return false;
      }
    }
    return game()->m_group_cnt == 0;
  }
};

TEST_F(SteadyGameFrames, IdlePlayWithItsClockAndBoardRefreshAllocatesNothing) {
  launch();
  GameScene* scene = startPlayAndFill();
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 600 && !boardIdle(); ++i) {
    step(1.0 / 60);
  }
  ASSERT_TRUE(boardIdle());
  advance(1.0);  // the badges of a first-fill group, if any, settle
  ASSERT_GT(scene->m_rest_tm, 36) << "the window must end before the countdown at 30";
  const int restBefore = scene->m_rest_tm;
  std::string report;
  EXPECT_EQ(allocatingFrames(5 * 60, report), 0) << report;
  EXPECT_LE(scene->m_rest_tm, restBefore - 4) << "the clock ran and its label changed";
  const uint64_t drawn = director().getDrawnFrames();
  EXPECT_EQ(allocatingFrames(3 * 60, report, true), 0) << "drawn only when changed\n" << report;
  EXPECT_GE(director().getDrawnFrames() - drawn, 2u) << "the clock's new readings were drawn";
}

TEST_F(SteadyGameFrames, TheOpeningBannerAllocatesNothing) {
  launch();
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  step(1.0 / 60);
  std::string report;
  // The banner runs 2.7 s from the start of the slide; stop well before it calls startGame.
  EXPECT_EQ(allocatingFrames(2 * 60, report), 0) << report;
}

TEST_F(SteadyGameFrames, APausedBoardAllocatesNothing) {
  launch();
  GameScene* scene = startPlayAndFill();
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 600 && !boardIdle(); ++i) {
    step(1.0 / 60);
  }
  advance(1.0);
  pressButton(scene->m_btn_pause);
  ASSERT_TRUE(scene->m_pause_state);
  step(1.0 / 60);
  std::string report;
  EXPECT_EQ(allocatingFrames(3 * 60, report), 0) << "the menu slides in, the board stays grey\n"
                                                 << report;
}

TEST_F(SteadyGameFrames, TheGrowingScorePanelAllocatesNothing) {
  launch();
  GameScene* scene = startPlayAndFill();
  ASSERT_NE(scene, nullptr);
  // Played to the end of the clock without drawing, to keep the test quick.
  director().setView(std::make_unique<engine::OffscreenView>(640, 1136, false));
  for (int i = 0; i < 60 * 200 && !scene->m_gameover_state; ++i) {
    step(1.0 / 60);
  }
  director().setView(std::make_unique<engine::OffscreenView>(640, 1136, true));
  engine::ActionManager& actions = director().getActionManager();
  for (int i = 0; i < 60 * 200 && actions.count(scene->m_btn_ok) == 0; ++i) {
    step(1.0 / 60);
  }
  ASSERT_EQ(actions.count(scene->m_btn_ok), 1) << "the panel never came";
  // The panel is built in one frame, at the end of the sweep; the next frames only animate it.
  std::string report;
  EXPECT_EQ(allocatingFrames(200, report), 0) << report;
  EXPECT_FLOAT_EQ(scene->m_btn_ok->getScaleX(), scene->m_btn_fb->getScaleX()) << "it is complete";
}

TEST_F(SteadyGameFrames, FramesInsideATurnAllocateNothing) {
  launch();
  GameScene* scene = startPlayAndFill();
  ASSERT_NE(scene, nullptr);
  for (int i = 0; i < 600 && !boardIdle(); ++i) {
    step(1.0 / 60);
  }
  const int cell = 14;
  Piece* piece = scene->m_ary_pieces[scene->m_ary_piece_info[cell].piece_idx];
  touchDown(cell);  // held: the piece keeps turning, a quarter turn at a time
  step(1.0 / 60);
  int inside = 0;
  std::string report;
  for (int i = 0; i < 3 * 60; ++i) {
    const float before = piece->getRotation();
    testsupport::AllocationCounter counter;
    step(1.0 / 60);
    const float after = piece->getRotation();
    // Inside one quarter turn: no turn starts or ends in this frame.
    if (std::floor(before / 90) == std::floor(after / 90) && std::fmod(before, 90.0f) != 0 &&
        after != before) {
      ++inside;
      if (counter.allocations() != 0) {
        report += "frame " + std::to_string(i) + " (" + std::to_string(before) + " to " +
                  std::to_string(after) + " degrees): " + std::to_string(counter.allocations()) +
                  " allocations\n";
      }
    }
  }
  touchUp(cell);
  EXPECT_GT(inside, 40) << "the held piece kept turning";
  EXPECT_EQ(report, "");
}

}  // namespace
