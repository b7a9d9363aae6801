// Whole games under hostile input: touches anywhere (off the view, on row 7, on falling and
// vanishing pieces, several fingers at once) and frames of several seconds. The board's
// bookkeeping must hold after every frame.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>
#include <string>

#include "GameScene.h"
#include "Piece.h"
#include "engine/Director.h"
#include "gamesupport/GameTest.h"

namespace {

// Empty when the board is sound; otherwise what is wrong.
std::string boardFault(const GameScene* scene) {
  std::ostringstream fault;
  std::set<int> shown;
  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    if (cell.piece_idx < 0 || cell.piece_idx > 47) {
      fault << "cell " << idx << " names sprite " << cell.piece_idx << "; ";
      continue;
    }
    if (cell.piece_state && !shown.insert(cell.piece_idx).second) {
      fault << "sprite " << cell.piece_idx << " stands in two cells, one of them " << idx << "; ";
    }
  }
  if (scene->m_new_buffer_cnt < 0 || scene->m_new_buffer_cnt > 48) {
    fault << "free list count " << scene->m_new_buffer_cnt << "; ";
  } else {
    std::set<int> free;
    for (int i = 0; i < scene->m_new_buffer_cnt; ++i) {
      const int sprite = scene->m_new_piece_buffer[i];
      if (!free.insert(sprite).second) {
        fault << "sprite " << sprite << " is free twice; ";
      }
      if (shown.count(sprite) != 0) {
        fault << "free sprite " << sprite << " stands in a cell; ";
      }
    }
  }
  if (scene->m_in_idx < 0 || scene->m_in_idx > 49) {
    fault << "group slot " << scene->m_in_idx << "; ";
  }
  for (int slot = 0; slot < 50; ++slot) {
    if (scene->m_matched_cnt[slot] < 0 || scene->m_matched_cnt[slot] > 48 ||
        scene->m_start_cnt[slot] < 0 || scene->m_start_cnt[slot] > 48) {
      fault << "slot " << slot << " holds " << scene->m_matched_cnt[slot] << " cells and "
            << scene->m_start_cnt[slot] << " entries; ";
    }
  }
  for (const Piece* piece : scene->m_ary_pieces) {
    if (piece->m_match_idx < 0 || piece->m_match_idx > 49) {
      fault << "a piece belongs to slot " << piece->m_match_idx << "; ";
    }
  }
  return fault.str();
}

class BoardSoakTest : public testsupport::GameTest,
                      public ::testing::WithParamInterface<unsigned> {};

TEST_P(BoardSoakTest, HostileInputAndLongFramesNeverBreakTheBoard) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  std::mt19937 random(GetParam());
  auto chance = [&random](double p) { return std::uniform_real_distribution<>(0, 1)(random) < p; };
  auto between = [&random](double low, double high) {
    return static_cast<float>(std::uniform_real_distribution<>(low, high)(random));
  };
  auto anyPoint = [&] {
    // Mostly on the board and just around it, sometimes anywhere.
    if (chance(0.8)) {
      return engine::Vec2(between(-120, 760), between(80, 1050));
    }
    return engine::Vec2(between(-5000, 5000), between(-5000, 5000));
  };
  bool down[4] = {};
  double played = 0;
  int frames = 0;
  int longFrames = 0;
  while (played < 240 && game() == scene && !scene->m_gameover_animation) {
    engine::TouchDispatcher& touches = director().getTouchDispatcher();
    const int finger = std::uniform_int_distribution<>(1, 3)(random);
    const engine::Vec2 point = anyPoint();
    if (!down[finger] && chance(0.3)) {
      touches.touchBegan(finger, point.x, point.y);
      down[finger] = true;
    } else if (down[finger] && chance(0.5)) {
      touches.touchMoved(finger, point.x, point.y);
    } else if (down[finger] && chance(0.3)) {
      touches.touchEnded(finger, point.x, point.y);
      down[finger] = false;
    }
    double dt = 1.0 / 60;
    if (chance(0.004)) {
      dt = between(2, 6);
      ++longFrames;
    } else if (chance(0.03)) {
      dt = between(0.05, 0.6);
    }
    step(dt);
    played += dt;
    ++frames;
    const std::string fault = boardFault(scene);
    ASSERT_TRUE(fault.empty()) << "after " << frames << " frames (" << played << " s): " << fault;
  }
  ASSERT_EQ(game(), scene) << "only the end of the game leaves the scene";
  EXPECT_TRUE(scene->m_gameover_state) << "the clock ran out within " << played << " s";
  EXPECT_GT(longFrames, 0);
  // The end of the game runs on; the board stays sound through it.
  for (int i = 0; i < 600 && game() == scene; ++i) {
    step(1.0 / 60);
    ASSERT_TRUE(boardFault(scene).empty()) << boardFault(scene);
  }
}

class LongFrameTest : public testsupport::GameTest {};

// A frame of several seconds in the middle of a turn, a blink, a refill and a fall: each of
// them goes on one step per frame and the board ends whole, the group scored once.
TEST_F(LongFrameTest, FramesOfSecondsLetEveryStepHappenOnceInOrder) {
  GameScene* scene = startPlayAndSettle();
  ASSERT_NE(scene, nullptr);
  setBoardWith({{8, "R>"}, {9, "Rv"}});
  const int score = scene->m_score;
  tapCell(9);  // down -> left: a red pair
  step(0.15);
  for (double dt : {5.0, 4.0, 6.0, 0.5, 3.0, 5.0, 5.0, 2.0, 5.0}) {
    step(dt);
    ASSERT_TRUE(boardFault(scene).empty()) << boardFault(scene);
  }
  ASSERT_TRUE(settleBoard(20));
  EXPECT_EQ(scene->m_score, score + 100);
  for (int idx = 0; idx < 42; ++idx) {
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    EXPECT_TRUE(cell.piece_state) << idx;
    const Piece* piece = scene->m_ary_pieces[cell.piece_idx];
    EXPECT_TRUE(piece->isVisible()) << idx;
    EXPECT_EQ(piece->getOpacity(), 255) << idx;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, BoardSoakTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
