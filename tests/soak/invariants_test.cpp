// The soak's checks catch what they are meant to: each broken invariant of the table is made
// on a real board at rest, and found; a sound board, and the states the game passes through
// legitimately, pass.
#include "Invariants.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <utility>

#include "GameScene.h"
#include "Piece.h"
#include "TopScene.h"
#include "engine/Label.h"
#include "engine/Storage.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/PlayTest.h"

namespace {

using testing::HasSubstr;

// Each table entry pairs a change to the scene's records with a fragment of the report that
// checkBoard must give for it. BrokenBoard starts an idle game per entry, requires an empty
// report, applies the change and looks for the fragment; no frame is stepped in between, so the
// game cannot react to the damage first. SoundStates guards the opposite error, a report on a
// board that is merely busy or paused. SessionChecks steps real frames and hands each one to a
// single SessionChecker, which must live as long as the session it follows.
struct Breakage {
  const char* name;
  std::function<void(GameScene&)> apply;
  const char* found;  // a part of what the check must say
};

// googletest finds this overload by argument-dependent lookup and prints the entry's name in place
// of the struct's raw bytes.
void PrintTo(const Breakage& breakage, std::ostream* out) { *out << breakage.name; }

// Empties cell 0 as a finished group does, its sprite waiting for the refill.
void emptyCellZero(GameScene& scene) {
  // The cell keeps its piece_idx, so callers can still reach the freed sprite through it. The free
  // list is left alone: an entry that needs the sprite there adds it itself.
  scene.m_ary_piece_info[0].piece_state = false;
  scene.m_ary_pieces[scene.m_ary_piece_info[0].piece_idx]->setVisible(false);
}

const Breakage kBreakages[] = {
    {"SpriteInTwoCells",
     [](GameScene& s) { s.m_ary_piece_info[1].piece_idx = s.m_ary_piece_info[0].piece_idx; },
     "stands in occupied cells 0 and 1"},
    {"CellNamesNoSprite", [](GameScene& s) { s.m_ary_piece_info[5].piece_idx = 48; },
     "cell 5 names sprite 48"},
    {"FreeSpriteTwice",
     [](GameScene& s) {
       // Emptied first, so that the sprite is not also standing in an occupied cell, which is the
       // fault of FreeSpriteStanding.
       emptyCellZero(s);
       s.m_new_piece_buffer[0] = s.m_new_piece_buffer[1] = s.m_ary_piece_info[0].piece_idx;
       s.m_new_buffer_cnt = 2;
     },
     "in the free list twice"},
    {"FreeSpriteStanding",
     [](GameScene& s) {
       s.m_new_piece_buffer[0] = s.m_ary_piece_info[3].piece_idx;
       s.m_new_buffer_cnt = 1;
     },
     "stands in cell 3"},
    {"FreeSpriteVisible",
     [](GameScene& s) {
       emptyCellZero(s);
       s.m_new_piece_buffer[0] = s.m_ary_piece_info[0].piece_idx;
       s.m_new_buffer_cnt = 1;
       // emptyCellZero hid the sprite; showing it again leaves its visibility as the only thing
       // wrong.
       s.m_ary_pieces[s.m_new_piece_buffer[0]]->setVisible(true);
     },
     "in the free list but visible"},
    {"FreeListCountOutOfRange", [](GameScene& s) { s.m_new_buffer_cnt = -1; },
     "the free list counts -1"},
    {"SpriteLost",
     [](GameScene& s) {
       s.m_ary_piece_info[0].piece_state = false;
       // Overwriting the index is what loses the sprite: no cell names it any more. With the index
       // kept, the empty cell would be the case of RefillHeldBackWithoutAPause.
       s.m_ary_piece_info[0].piece_idx = s.m_ary_piece_info[1].piece_idx;
     },
     "stand in no cell and are not in the free list"},
    {"RefillHeldBackWithoutAPause", emptyCellZero, "no pause holding back the refill"},
    {"CheckCounterBelowZero", [](GameScene& s) { s.m_group_cnt = -1; }, "the check counter is -1"},
    {"NextSlotOutOfRange", [](GameScene& s) { s.m_in_idx = 50; }, "the next slot is 50"},
    {"SlotCountOutOfRange", [](GameScene& s) { s.m_matched_cnt[3] = 49; },
     "slot 3 counts 49 cells"},
    {"EntryStartsOffTheBoard",
     [](GameScene& s) {
       s.m_start_cnt[2] = 1;
       // Cells run from 0 to 47, so 48 is the first index past the board.
       s.m_start_pieces[2][0] = 48;
     },
     "slot 2 entry 0 starts at cell 48"},
    {"CellMarkedWithoutASlot", [](GameScene& s) { s.m_matched_state[7] = true; },
     "cell 7 is marked as in a group that no slot lists"},
    {"ListedCellNotMarked",
     [](GameScene& s) {
       s.m_matched_cnt[4] = 1;
       s.m_matched_pieces[4][0] = 9;
     },
     "cell 9 is listed in slot 4 but not marked"},
    {"CellInTwoSlots",
     [](GameScene& s) {
       s.m_matched_cnt[4] = s.m_matched_cnt[5] = 1;
       s.m_matched_pieces[4][0] = s.m_matched_pieces[5][0] = 9;
       // The mark and the waiting piece agree with slot 4, which leaves the second listing, in
       // slot 5, as the fault.
       s.m_matched_state[9] = true;
       testsupport::pieceIn(&s, 9)->m_action_state = true;
       testsupport::pieceIn(&s, 9)->setMatchIdx(4);
     },
     "cell 9 is listed in slots 4 and 5"},
    {"ListedPieceIdle",
     [](GameScene& s) {
       s.m_matched_cnt[4] = 1;
       s.m_matched_pieces[4][0] = 9;
       // Listed and marked, but the piece's own flags stay as they were at rest, so nothing would
       // ever end the group.
       s.m_matched_state[9] = true;
     },
     "is idle, neither waiting in that group nor vanishing with it"},
    {"WaitingPieceNotListed",
     [](GameScene& s) {
       Piece* piece = testsupport::pieceIn(&s, 10);
       piece->m_action_state = true;
       // The reverse of ListedPieceIdle: the piece claims slot 6 while that slot's list stays
       // empty.
       piece->setMatchIdx(6);
     },
     "waits in the group of slot 6, which does not list it"},
    {"CountZeroWithAGroupInProgress",
     [](GameScene& s) {
       // The group is complete in itself: listed, marked, in progress and with its piece waiting.
       // Only the counter contradicts it.
       s.m_matched_cnt[4] = 1;
       s.m_matched_pieces[4][0] = 9;
       s.m_matched_state[9] = true;
       s.m_group_state[4] = true;
       Piece* piece = testsupport::pieceIn(&s, 9);
       piece->m_action_state = true;
       piece->setMatchIdx(4);
       s.m_group_cnt = 0;
     },
     "the check counter is 0 while slot 4 holds a group in progress"},
    {"CheckCountedWithTheBoardAtRest", [](GameScene& s) { s.m_group_cnt = 1; },
     "the check counter is 1 with the board at rest"},
    {"ColourOfAnotherGame",
     [](GameScene& s) {
       for (int c = 0; c < 12; ++c) {
         const auto colour = static_cast<PIECE_COLOR>(c);
         if (colour != s.m_ary_colors[0] && colour != s.m_ary_colors[1] &&
             colour != s.m_ary_colors[2]) {
           // One cell is enough, so the search stops at the first colour not in play. With colours
           // 0, 1 and 2 in play, for example, cell 11 gets 3.
           s.m_ary_piece_info[11].color = colour;
           return;
         }
       }
     },
     "occupied cell 11 has colour"},
    {"ClockNotATime", [](GameScene& s) { s.m_game_tm = NAN; }, "the clock is not a time"},
    {"MoreSecondsLeftThanPlayed", [](GameScene& s) { s.m_rest_tm = 61; }, "61 seconds left after"},
    {"TimeLabelNotSeconds", [](GameScene& s) { s.lbl_tm->setString("6"); },
     "the time label shows '6'"},
};

// WithParamInterface adds just the parameter, because PlayTest already brings the test fixture
// base.
class BrokenBoard : public testsupport::PlayTest, public testing::WithParamInterface<Breakage> {};

TEST_P(BrokenBoard, IsFound) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  // Without this, a fault already on the board could pass for the one the entry makes.
  ASSERT_EQ(tools::checkBoard(*scene), "") << "a board at rest is sound";
  GetParam().apply(*scene);
  EXPECT_THAT(tools::checkBoard(*scene), HasSubstr(GetParam().found));
}

// The entry's name ends the test's name, as in Table/BrokenBoard.IsFound/SpriteInTwoCells, so it
// must be unique and hold no spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Table, BrokenBoard, testing::ValuesIn(kBreakages),
                         [](const auto& info) { return std::string(info.param.name); });

using SoundStates = testsupport::PlayTest;

TEST_F(SoundStates, PassTheBoardChecks) {
  launch();
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(tools::checkBoard(*scene), "") << "before the first fill";
  // 2.7 s for the opening banner, then 3.9 s for the first fill to land.
  advance(2.7 + 3.9);
  EXPECT_EQ(tools::checkBoard(*scene), "") << "after it";
  // Set directly, so no menu runs. The same empty cell without this flag is reported in the table
  // above.
  scene->m_pause_state = true;
  emptyCellZero(*scene);
  EXPECT_EQ(tools::checkBoard(*scene), "") << "a refill held back by the pause";
}

// A check counted is in progress while anything on the board can still end it.
TEST_F(SoundStates, ACountedCheckWithSomethingInProgressPasses) {
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  // Stays at 1 through the whole loop; on a board at rest that alone is a fault.
  scene->m_group_cnt = 1;
  const std::pair<const char*, std::function<void(bool)>> inProgress[] = {
      {"paused", [&](bool on) { scene->m_pause_state = on; }},
      {"a piece turning", [&](bool on) { testsupport::pieceIn(scene, 3)->rotation_state = on; }},
      {"a piece falling", [&](bool on) { testsupport::pieceIn(scene, 3)->m_move_state = on; }},
      {"a check scheduled",
       [&](bool on) {
         if (on) {
           scene->createNewPieces(false);
         } else {
           // No frame is stepped in this loop, so the scheduled check is dropped before it can
           // run.
           scene->stopAllActions();
         }
       }},
  };
  for (const auto& [name, set] : inProgress) {
    set(true);
    EXPECT_EQ(tools::checkBoard(*scene), "") << name;
    set(false);
    // Shows that the state just removed was what made the board pass, and that it does not linger
    // to hide the next one.
    EXPECT_THAT(tools::checkBoard(*scene), HasSubstr("at rest")) << "without " << name;
  }
}

// The session's own checks, on what a whole game does to the records.
class SessionChecks : public testsupport::PlayTest {
 protected:
  // Returns the first report, or an empty string when all frames pass. Time is counted in whole
  // frames, so 0.5 s is about 30 of them.
  std::string afterFrames(tools::SessionChecker& checker, double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 60) {
      step(1.0 / 60);
      if (std::string broken = checker.afterFrame(1.0 / 60); !broken.empty()) {
        return broken;
      }
    }
    return {};
  }
};

TEST_F(SessionChecks, AWholeGameAndItsRecordsPass) {
  tools::SessionChecker checker([this] { return hostCalls().count("submitLastScore"); });
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  // Long enough for the clock to run out and the closing sweep to begin; the 6 s after it bring
  // the panel whose button is pressed below.
  EXPECT_EQ(afterFrames(checker, 75), "");
  EXPECT_TRUE(scene->m_gameover_animation);
  EXPECT_EQ(afterFrames(checker, 6), "") << "the panel";
  pressButton(scene->m_btn_ok);
  EXPECT_EQ(afterFrames(checker, 1), "");
  EXPECT_EQ(checker.finishedGames(), 1);
}

TEST_F(SessionChecks, RecordsWrittenDuringPlayAreFound) {
  tools::SessionChecker checker([this] { return hostCalls().count("submitLastScore"); });
  ASSERT_NE(startIdleGame(), nullptr);
  EXPECT_EQ(afterFrames(checker, 1), "");
  // Written straight to the store while the game is still running, after a second that passed.
  engine::KeyValueStore::shared().setInteger("LAST_SCORE", 77);
  EXPECT_THAT(afterFrames(checker, 1), HasSubstr("the records changed before the end"));
}

TEST_F(SessionChecks, ATitleShowingOtherRecordsIsFound) {
  tools::SessionChecker checker([this] { return hostCalls().count("submitLastScore"); });
  launch();
  EXPECT_EQ(afterFrames(checker, 0.5), "");
  // The title has already passed with its labels set, so changing the store now makes the two
  // disagree.
  engine::KeyValueStore::shared().setInteger("BEST_SCORE", 5);
  EXPECT_THAT(afterFrames(checker, 0.1), HasSubstr("the title shows"));
}

TEST_F(SessionChecks, AGameLeftWithoutAPauseIsFound) {
  tools::SessionChecker checker([this] { return hostCalls().count("submitLastScore"); });
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(afterFrames(checker, 0.1), "");
  // The home button refuses this now; leave the way a fault would, behind the game's back.
  director().replaceScene(TopScene::createScene(), engine::SlideFrom::Right, 0.3f);
  // The 0.5 s outlasts the 0.3 s slide, so the checker sees the game scene replaced while its
  // pause flag was never set.
  EXPECT_THAT(afterFrames(checker, 0.5), HasSubstr("without being paused"));
}

}  // namespace
