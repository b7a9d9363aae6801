// Regression tests of the faults the chaos soak found in the play scene, all mended: each is
// brought down to the few steps that showed it, with the soak's board checks run after every
// frame. The soak's replays of them are kept in tests/fixtures/replays/ (replays_test.cpp).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Invariants.h"
#include "Piece.h"
#include "common.h"
#include "engine/Button.h"
#include "engine/Director.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::at;
using testsupport::pieceIn;

class FoundFaults : public testsupport::PlayTest {
 protected:
  // Steps frames for `seconds`, checking the board after each; the first broken check.
  std::string playChecked(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      step(1.0 / 60);
      if (game() == nullptr) {
        return "the play scene went away";
      }
      if (std::string broken = tools::checkBoard(*game()); !broken.empty()) {
        return broken;
      }
    }
    return {};
  }

  // An idle game on a quiet board where cells (1, 2) and (2, 2), of one colour, have just been
  // tapped into a pair and blink (see tapPairAt). Null when it could not be made.
  GameScene* startWithABlinkingPair() {
    GameScene* scene = startIdleGame();
    if (scene == nullptr) {
      ADD_FAILURE() << "the game did not start";
      return nullptr;
    }
    makeQuietBoard();
    tapPairAt(1, 2);
    if (!advanceUntil([&] { return pieceIn(scene, at(2, 2))->m_action_state; }, 1)) {
      ADD_FAILURE() << "the pair did not close";
      return nullptr;
    }
    return scene;
  }

  // On a quiet board: cell (column, row) points right at the next cell, of its colour, which
  // points down and is tapped, so that it turns to point back; the other neighbours of that
  // cell point away from it. Rows 1 to 6 and columns 0 to 3.
  void tapPairAt(int column, int row) {
    GameScene* scene = game();
    const PIECE_COLOR colour = scene->m_ary_piece_info[at(column, row)].color;
    setCell(at(column, row), colour, PIECE_DIRECTION_RIGHT);
    setCell(at(column + 1, row), colour, PIECE_DIRECTION_DOWN);
    setCell(at(column + 1, row - 1), colour, PIECE_DIRECTION_DOWN);
    setCell(at(column + 2, row), colour, PIECE_DIRECTION_RIGHT);
    setCell(at(column + 1, row + 1), colour, PIECE_DIRECTION_UP);
    tapCell(at(column + 1, row));
  }

  // From the start of play until the first fill's bottom row has landed; the rows above still
  // wait above the board for their release.
  GameScene* startPlayUntilTheBottomRowLands() {
    GameScene* scene = startPlay();
    if (scene == nullptr ||
        !advanceUntil(
            [&] { return occupiedCells() == 48 && !pieceIn(scene, at(2, 0))->m_move_state; }, 4)) {
      ADD_FAILURE() << "the first fill did not begin";
      return nullptr;
    }
    return scene;
  }

  // While the first fill falls: the cells' records only, the pieces left where they are. The
  // game's second and third colours alternate like a chessboard (no group anywhere), then the
  // given cells take its first colour.
  void setRecordsDuringTheFill(GameScene* scene,
                               const std::vector<std::pair<int, PIECE_DIRECTION>>& cells) {
    for (int idx = 0; idx < 48; ++idx) {
      scene->m_ary_piece_info[idx].color =
          scene->m_ary_colors[1 + (cellColumn(idx) + cellRow(idx)) % 2];
    }
    for (const auto& [idx, direction] : cells) {
      scene->m_ary_piece_info[idx].color = scene->m_ary_colors[0];
      scene->m_ary_piece_info[idx].direction = direction;
    }
  }

  bool waitsAboveTheBoard(GameScene* scene, int idx) {
    return pieceIn(scene, idx)->getPosition().y > cellPoint(at(cellColumn(idx), 7)).y;
  }
};

// After resuming, the pause menu slides out across the board for 0.6 s, its buttons still
// taking taps: a tap on a piece where the home button passes drops the game, unscored.
TEST_F(FoundFaults, ATapOnTheBoardAsTheMenuLeavesDoesNotDropTheGame) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  pressButton(scene->m_btn_pause);
  advance(0.7);
  pressButton(scene->m_btn_resume);
  ASSERT_FALSE(scene->m_pause_state);
  step(1.0 / 60);
  step(1.0 / 60);
  const engine::Size size = scene->m_btn_home->getContentSize();
  const engine::Vec2 home =
      scene->m_btn_home->convertToWorldSpace({size.width * 0.5f, size.height * 0.5f});
  ASSERT_GE(home.x, 0) << "the home button is over the board now";
  ASSERT_LT(home.x, static_cast<float>(getScreenWidth()));
  engine::TouchDispatcher& touches = director().getTouchDispatcher();
  touches.touchBegan(1, home.x, home.y);
  touches.touchEnded(1, home.x, home.y);
  advance(0.4);
  EXPECT_EQ(game(), scene) << "a tap on the board left the game";
}

// A piece of the first fill waits above the board until its column drops it. Were it
// touchable there, a group it closed would blink and the drop would reset its pieces without
// ending the group: the cells would stay marked for good. It counts as falling until it lands.
TEST_F(FoundFaults, APieceOfTheFirstFillTakesNoTurnBeforeItLands) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return occupiedCells() == 48; }, 4)) << "no first fill";
  Piece* waiting = pieceIn(scene, at(2, 2));  // row 2 drops 1.05 s after the fill is dealt
  ASSERT_GT(waiting->getPosition().y, cellPoint(at(2, 7)).y) << "still above the board";
  tapCell(at(2, 2));
  EXPECT_FALSE(waiting->rotation_state);
  EXPECT_EQ(playChecked(8), "");
  tapCell(at(2, 2));  // landed now: it turns
  EXPECT_TRUE(waiting->rotation_state);
}

// A turn of a landed piece can close a group that reaches a piece of the first fill still
// waiting above the board, as it can reach any falling piece. Its release must leave it in
// that group: reset to idle, it would stop waiting in the group while its cell stays marked.
TEST_F(FoundFaults, AGroupReachingAPieceNotYetReleasedEndsCleanly) {
  GameScene* scene = startPlayUntilTheBottomRowLands();
  ASSERT_NE(scene, nullptr);
  // Turned once, (2, 0) points up a column whose top piece points back down at it.
  setRecordsDuringTheFill(scene, {{at(2, 0), PIECE_DIRECTION_LEFT},
                                  {at(2, 1), PIECE_DIRECTION_UP},
                                  {at(2, 2), PIECE_DIRECTION_UP},
                                  {at(2, 3), PIECE_DIRECTION_DOWN}});
  setCell(at(2, 0), scene->m_ary_colors[0], PIECE_DIRECTION_LEFT);  // landed: its sprite too
  tapCell(at(2, 0));
  ASSERT_TRUE(advanceUntil([&] { return pieceIn(scene, at(2, 0))->m_action_state; }, 1))
      << "the column did not close";
  ASSERT_TRUE(waitsAboveTheBoard(scene, at(2, 3)));
  ASSERT_TRUE(pieceIn(scene, at(2, 3))->m_action_state);

  EXPECT_EQ(playChecked(6), "");
  EXPECT_GT(scene->m_score, 0) << "the group scored";
  for (int row = 0; row <= 3; ++row) {
    EXPECT_FALSE(scene->m_matched_state[at(2, row)]) << "row " << row << " is free again";
  }
}

// A resume during the first fill refills, and its check 1.05 s later can find a group with
// pieces that still wait above the board. Found by a check, the group vanishes at once; the
// release of its waiting pieces must not stop them vanishing, or the group never ends.
TEST_F(FoundFaults, AGroupTheResumeCheckFindsAboveTheBoardVanishes) {
  GameScene* scene = startPlayUntilTheBottomRowLands();
  ASSERT_NE(scene, nullptr);
  setRecordsDuringTheFill(scene,
                          {{at(2, 5), PIECE_DIRECTION_UP}, {at(2, 6), PIECE_DIRECTION_DOWN}});
  scene->clickedBtnPause();
  scene->clickedBtnResume();
  ASSERT_TRUE(advanceUntil([&] { return scene->m_matched_state[at(2, 5)]; }, 1.5))
      << "the resume's check found no group";
  ASSERT_TRUE(waitsAboveTheBoard(scene, at(2, 5)));
  ASSERT_TRUE(waitsAboveTheBoard(scene, at(2, 6)));

  EXPECT_EQ(playChecked(3), "");
  EXPECT_GT(scene->m_score, 0) << "the group scored";
  EXPECT_FALSE(scene->m_matched_state[at(2, 5)]) << "the group has ended";
  EXPECT_FALSE(scene->m_matched_state[at(2, 6)]) << "the group has ended";
}

// Resuming always refills, and every refill ends in a check; this one was never counted, so
// the count of checks in progress drops below the groups still in progress. At 0 the end of
// the game no longer waits for them, and a check that finds nothing while sprites are free
// resets every piece, freezing the blinking groups.
TEST_F(FoundFaults, ResumingKeepsTheCountOfChecksInProgress) {
  GameScene* scene = startWithABlinkingPair();
  ASSERT_NE(scene, nullptr);
  pressButton(scene->m_btn_pause);
  advance(0.7);  // the menu is in
  pressButton(scene->m_btn_resume);
  ASSERT_FALSE(scene->m_pause_state);
  EXPECT_EQ(playChecked(1.5), "") << "the pair blinks until 2.9 s after it closed";
}

// The end-of-game sweep runs each piece's match animation again, and a piece that once spoke
// for a group still does: it reports that long-gone group's end once more. For a cancelled
// group that lowers the count of checks; for a scored one it asks for a refill in the middle
// of the sweep.
TEST_F(FoundFaults, TheEndOfGameSweepReportsNoOldGroup) {
  GameScene* scene = startWithABlinkingPair();
  ASSERT_NE(scene, nullptr);
  tapCell(at(1, 2));  // touching a blinking member cancels the group and turns the piece
  ASSERT_FALSE(pieceIn(scene, at(2, 2))->m_action_state);
  playOutClock();
  ASSERT_TRUE(advanceUntil([&] { return scene->m_gameover_animation; }, 5));
  const int checks = scene->m_group_cnt;
  const int free = scene->m_new_buffer_cnt;
  const float sinceClockOut = scene->m_end_tm;
  ASSERT_TRUE(advanceUntil([&] { return scene->m_gameover_idx >= 48; }, 5));
  advance(1.0);  // the last hide animations end
  EXPECT_EQ(scene->m_group_cnt, checks) << "no check runs during the sweep";
  EXPECT_EQ(scene->m_new_buffer_cnt, free) << "no refill during the sweep";
  EXPECT_EQ(scene->m_end_tm, sinceClockOut) << "no refill during the sweep";
}

// A group is cancelled when the player touches one of its blinking pieces or turns a piece of
// its colour into it. A cancelled group never vanishes, so the check that found it was never
// ended: the count of checks in progress stayed above 0 for the rest of the game, and when the
// clock ran out the end waited out the 3 s grace period. The cancel ends that check.
struct CancelCase {
  const char* name;
  int tapped;  // the column of the cell tapped in row 2
};

class CancelledGroup : public FoundFaults, public testing::WithParamInterface<CancelCase> {};

TEST_P(CancelledGroup, EndsTheCheckThatFoundIt) {
  GameScene* scene = startWithABlinkingPair();
  ASSERT_NE(scene, nullptr);
  // Of the pair's colour and pointing up, (0, 2) turned points right into the pair.
  setCell(at(0, 2), scene->m_ary_piece_info[at(1, 2)].color, PIECE_DIRECTION_UP);
  const int slot = pieceIn(scene, at(2, 2))->getMatchIdx();
  tapCell(at(GetParam().tapped, 2));
  ASSERT_TRUE(advanceUntil([&] { return !scene->m_group_state[slot]; }, 1)) << "not cancelled";
  EXPECT_EQ(playChecked(6), "");
  EXPECT_EQ(scene->m_group_cnt, 0);
}

INSTANTIATE_TEST_SUITE_P(Ways, CancelledGroup,
                         testing::Values(CancelCase{"TouchingAMember", 1},
                                         CancelCase{"TurningAPieceIntoIt", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A pause holds back the refill a vanished group asks for; that group's check goes on in the
// refill's. The resume refills and counted its check as a new one, so the count never came
// back to 0 (with two groups held back, it stayed at 2). The resume's one refill ends in the
// check each held-back refill carried.
class HeldBackRefills : public FoundFaults, public testing::WithParamInterface<int> {};

TEST_P(HeldBackRefills, EndInTheResumesCheck) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  makeQuietBoard();
  const int pairs = GetParam();
  for (int k = 0; k < pairs; ++k) {
    tapPairAt(1, 2 + 3 * k);
  }
  ASSERT_TRUE(advanceUntil([&] { return pieceIn(scene, at(2, 2))->m_score_animation_state; }, 4))
      << "the pairs did not close";
  scene->clickedBtnPause();
  advance(1.0);  // the pairs vanish; their refills wait
  for (int k = 0; k < pairs; ++k) {
    ASSERT_FALSE(scene->m_ary_piece_info[at(2, 2 + 3 * k)].piece_state) << k;
  }
  ASSERT_EQ(scene->m_group_cnt, pairs);
  scene->clickedBtnResume();
  EXPECT_EQ(scene->m_group_cnt, 1) << "one refill, one check";
  EXPECT_EQ(playChecked(6), "");
  EXPECT_EQ(scene->m_group_cnt, 0);
}

INSTANTIATE_TEST_SUITE_P(Pairs, HeldBackRefills, testing::Values(1, 2));

// What the player saw: a pair closes and scores, a pause while it vanishes, a resume, and
// nothing touched any more; the end of the game waited 3 s after the clock reached 0.
TEST_F(FoundFaults, AfterAPauseDuringAVanishTheEndBeginsWhenTheClockReachesZero) {
  GameScene* scene = startWithABlinkingPair();
  ASSERT_NE(scene, nullptr);
  ASSERT_TRUE(advanceUntil([&] { return pieceIn(scene, at(2, 2))->m_score_animation_state; }, 3));
  pressButton(scene->m_btn_pause);
  advance(1.0);  // the menu is in, the pair has vanished
  ASSERT_GT(scene->m_score, 0) << "the pair scored";
  pressButton(scene->m_btn_resume);
  ASSERT_FALSE(scene->m_pause_state);
  ASSERT_TRUE(advanceUntil([&] { return scene->m_gameover_state; }, 70));
  EXPECT_TRUE(scene->m_gameover_animation) << "in the frame the clock reached 0";
  EXPECT_EQ(scene->m_group_cnt, 0);
}

}  // namespace
