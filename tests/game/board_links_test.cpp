// Connector and bomb textures, the end of every check, and the pause colours.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

using testsupport::at;
using testsupport::countOf;
using testsupport::pieceIn;

using Cells = std::vector<std::pair<int, std::string>>;

// PlaySceneTest's board starts out empty, so each test lays out its own cells. A cell's number is
// column + 6 * row: at(2, 1) is 8 and row 7 holds 42 to 47.
class BoardLinksTest : public testsupport::PlaySceneTest {};

// Only the pointing piece's texture changes, and only when both it and the piece it points
// at are in the play area, in place and idle.
TEST_F(BoardLinksTest, APiecePointingAtItsOwnColourShowsTheConnector) {
  // Differs from both textures a refresh may choose here, so a piece left alone can be told from
  // one that was set to plain.
  const char* kept = "piece_bomb.png";  // whatever the piece showed before
  // A null arrange means the board is used as laid out. The right-edge case puts a red piece in
  // at(0, 1) on purpose: at(5, 0) is cell 5, and a careless step right to cell 6 would wrap round
  // to that piece and show a link.
  const struct Case {
    const char* what;
    Cells cells;
    std::function<void(GameScene*)> arrange;
    int cell;
    const char* texture;
  } cases[] = {
      {"pointing at its colour", {{0, "R>"}, {1, "R^"}}, nullptr, 0, "piece_long.png"},
      {"pointing at another colour", {{0, "R>"}, {1, "B^"}}, nullptr, 0, "piece_normal.png"},
      {"row 6 pointing up at row 7", {{at(0, 6), "R^"}, {at(0, 7), "R^"}}, nullptr, at(0, 6), kept},
      {"pointing off the right edge",
       {{at(5, 0), "R>"}, {at(0, 1), "R^"}},
       nullptr,
       at(5, 0),
       kept},
      {"pointing at an empty cell", {{0, "R>"}, {1, ".."}}, nullptr, 0, kept},
      {"its target is falling",
       {{0, "R>"}, {1, "R^"}},
       [](GameScene* s) { pieceIn(s, 1)->m_move_state = true; },
       0,
       kept},
      {"it is falling",
       {{0, "R>"}, {1, "R^"}},
       [](GameScene* s) { pieceIn(s, 0)->m_move_state = true; },
       0,
       kept},
      {"its target is turning",
       {{0, "R>"}, {1, "R^"}},
       [](GameScene* s) { pieceIn(s, 1)->rotation_state = true; },
       0,
       kept},
      {"it is turning",
       {{0, "R>"}, {1, "R^"}},
       [](GameScene* s) { pieceIn(s, 0)->rotation_state = true; },
       0,
       kept},
  };
  for (const Case& c : cases) {
    setBoardWith(c.cells);
    // Done after the layout and for all 48 cells, so that any texture the refresh sets shows up,
    // in row 7 too.
    for (int idx = 0; idx < 48; ++idx) {
      pieceIn(scene_, idx)->setTexture(kept);
    }
    if (c.arrange) {
      c.arrange(scene_);
    }
    // The cell number is split back into column and row: 36 gives column 0, row 6. The last
    // argument is false, the form that leaves pending groups alone.
    const REFRESH_PIECE_INFO result = scene_->rereshLongPiece(c.cell % 6, c.cell / 6, false);
    EXPECT_FALSE(result.refresh_state) << c.what;
    EXPECT_EQ(textureName(pieceIn(scene_, c.cell)), c.texture) << c.what;
    // The target must keep its texture as well: a link belongs to the piece that points, even
    // where the target shares its colour.
    for (int idx = 0; idx < 48; ++idx) {
      if (idx != c.cell) {
        EXPECT_EQ(textureName(pieceIn(scene_, idx)), kept) << c.what << ", cell " << idx;
      }
    }
  }
}

// Before a piece turns or moves into a cell, the links into that cell come off: the piece
// itself and every same-coloured neighbour pointing back at it go plain.
TEST_F(BoardLinksTest, ReadyingACellTakesTheLinksIntoItOff) {
  // plain is the complete list of cells that lose their link; every cell not named there must keep
  // it. In the first case cell 20 is readied and its neighbours 26, 14, 21 and 19 all point at it,
  // so five cells go plain.
  const struct Case {
    const char* what;
    Cells cells;
    int cell;
    std::vector<int> plain;
  } cases[] = {
      {"all four neighbours point back",
       {{at(2, 3), "R^"}, {at(2, 4), "Rv"}, {at(2, 2), "R^"}, {at(3, 3), "R<"}, {at(1, 3), "R>"}},
       at(2, 3),
       {at(2, 3), at(2, 4), at(2, 2), at(3, 3), at(1, 3)}},
      {"neighbours pointing elsewhere or of another colour keep their look",
       {{at(2, 3), "R^"}, {at(2, 4), "R^"}, {at(2, 2), "Rv"}, {at(3, 3), "B<"}, {at(1, 3), "R<"}},
       at(2, 3),
       {at(2, 3)}},
      {"a cell of row 6: row 7 above is not in the play area",
       {{at(2, 6), "R^"}, {at(2, 7), "Rv"}, {at(1, 6), "R>"}},
       at(2, 6),
       {at(2, 6), at(1, 6)}},
      {"a cell of row 7: its neighbours in row 7 and below",
       {{at(2, 7), "R^"}, {at(1, 7), "R>"}, {at(3, 7), "R<"}, {at(2, 6), "R^"}},
       at(2, 7),
       {at(2, 7), at(1, 7), at(3, 7), at(2, 6)}},
      {"a corner cell",
       {{at(0, 0), "R^"}, {at(0, 1), "Rv"}, {at(1, 0), "R<"}},
       at(0, 0),
       {at(0, 0), at(0, 1), at(1, 0)}},
  };
  for (const Case& c : cases) {
    setBoardWith(c.cells);
    // Every piece starts out linked, whatever it points at, so that each link taken off is visible
    // and so is one taken off by mistake.
    for (int idx = 0; idx < 48; ++idx) {
      pieceIn(scene_, idx)->setTexture("piece_long.png");
    }
    scene_->readyRotation(c.cell);
    for (int idx = 0; idx < 48; ++idx) {
      const bool plain = std::find(c.plain.begin(), c.plain.end(), idx) != c.plain.end();
      EXPECT_EQ(textureName(pieceIn(scene_, idx)), plain ? "piece_normal.png" : "piece_long.png")
          << c.what << ", cell " << idx;
    }
  }
}

// The pair is cells 7 and 8, which point at each other. Cell 9 points up at first and so stays out
// of the group until its direction is changed below.
TEST_F(BoardLinksTest, AfterATurnPointingIntoAPendingGroupCancelsItAndReportsItsStart) {
  setBoardWith({{at(1, 1), "R>"}, {at(2, 1), "R<"}, {at(3, 1), "R^"}});
  // List 0 is emptied before the check, so that it holds nothing but this group; the same number
  // is then passed on to start the group.
  scene_->m_start_cnt[0] = 0;
  scene_->m_matched_cnt[0] = 0;
  ASSERT_TRUE(scene_->checkPiece(at(2, 1)));
  scene_->procAfterCheckMatchPiece(true, 0);
  ASSERT_TRUE(pieceIn(scene_, at(2, 1))->m_action_state);
  ASSERT_FALSE(pieceIn(scene_, at(3, 1))->m_action_state);
  // The piece beside the group has just turned to point into it.
  scene_->m_ary_piece_info[at(3, 1)].direction = PIECE_DIRECTION_LEFT;

  // Asked first, because the call with true ends the group and would leave nothing for this one to
  // spare.
  const REFRESH_PIECE_INFO quiet = scene_->rereshLongPiece(3, 1, false);
  EXPECT_FALSE(quiet.refresh_state) << "the periodic refresh never cancels";
  EXPECT_TRUE(scene_->m_group_state[0]);

  const REFRESH_PIECE_INFO result = scene_->rereshLongPiece(3, 1, true);
  EXPECT_TRUE(result.refresh_state);
  // The reported start is cell 8, the one checkPiece was called on.
  EXPECT_EQ(result.start_idx, at(2, 1));
  EXPECT_FALSE(scene_->m_group_state[0]);
  EXPECT_FALSE(pieceIn(scene_, at(2, 1))->m_action_state);
  EXPECT_FALSE(pieceIn(scene_, at(1, 1))->m_action_state);
  // Cancelling does not replace the normal refresh: the piece still gets its connector, as its
  // target is idle again.
  EXPECT_EQ(textureName(pieceIn(scene_, at(3, 1))), "piece_long.png");
}

TEST_F(BoardLinksTest, AGroupMadeByATurnBlinksBehindItsBombAndItsCount) {
  // Cells 7 and 8 point at each other and cell 14 points down at 8, so the check from cell 8
  // gathers three pieces, the 3 in the label below.
  setBoardWith({{at(1, 1), "R>"}, {at(2, 1), "R<"}, {at(2, 2), "Rv"}});
  scene_->m_start_cnt[6] = 0;
  scene_->m_matched_cnt[6] = 0;
  // checkPiece gathers into the list that m_in_idx selects, so it must match the 6 given to
  // procAfterCheckMatchPiece. A number other than 0 also exposes code that uses the first list
  // regardless.
  scene_->m_in_idx = 6;
  ASSERT_TRUE(scene_->checkPiece(at(2, 1)));
  audio().clear();
  // The scene may already be running actions of its own, so the delayed step is counted as a
  // difference.
  const int actionsOnScene = director().getActionManager().count(scene_);
  scene_->m_score_weight = 0;

  scene_->procAfterCheckMatchPiece(true, 6);

  EXPECT_EQ(scene_->m_score_weight, 1);
  EXPECT_EQ(scene_->m_start_cnt[6], 0) << "the entries are handed on";
  EXPECT_EQ(scene_->m_matched_cnt[6], 3) << "the cells stay listed until the group ends";
  EXPECT_EQ(textureName(pieceIn(scene_, at(2, 1))), "piece_bomb.png");
  EXPECT_TRUE(scene_->m_spr_matched_cnt->isVisible());
  EXPECT_EQ(scene_->m_lbl_matched_cnt->getString(), "3 CO-NNECT");
  EXPECT_EQ(countOf(effects(), "sound/se_connect.wav"), 1);
  EXPECT_EQ(director().getActionManager().count(scene_), actionsOnScene + 1)
      << "one delayed score step";
  for (int j = 0; j < 3; ++j) {
    Piece* p = pieceIn(scene_, scene_->m_matched_pieces[6][j]);
    EXPECT_TRUE(p->m_action_state) << j;
    EXPECT_EQ(p->getMatchIdx(), 6) << j;
    // Only the first listed piece has its sound enabled, while all three blink.
    EXPECT_EQ(p->m_sound_enable, j == 0) << j;
    EXPECT_TRUE(p->m_blink_enable) << j;
    EXPECT_TRUE(p->m_spr_blink->isVisible()) << j;
    EXPECT_FALSE(p->m_score_animation_state) << j;
  }
  // No frame has been stepped since the group was made, so the delayed score step has not run yet.
  EXPECT_EQ(scene_->m_score, 0);
}

// Three checks are in progress and this one ends, 3 to 2. Resetting and refilling wait for the
// check that brings the count to 0.
TEST_F(BoardLinksTest, ACheckThatFindsNothingWhileOthersRunOnlyCountsDown) {
  setBoardWith({{at(2, 2), ".."}});
  scene_->m_group_cnt = 3;
  scene_->m_new_buffer_cnt = 0;
  // A refill would start falls and a delayed check, so an unchanged number of actions shows that
  // none was begun.
  const int actions = director().getActionManager().size();
  scene_->procAfterCheckMatchPiece(false, 0);
  EXPECT_EQ(scene_->m_group_cnt, 2);
  EXPECT_FALSE(scene_->m_ary_piece_info[at(2, 2)].piece_state) << "no refill";
  EXPECT_EQ(director().getActionManager().size(), actions);
}

TEST_F(BoardLinksTest, TheLastCheckWithFreeSpritesResetsEveryPieceAndRefills) {
  setBoardWith({{at(2, 2), ".."}});
  // A free sprite left over, and a piece caught in the middle of a turn.
  scene_->m_new_piece_buffer[0] = scene_->m_ary_piece_info[at(2, 2)].piece_idx;
  scene_->m_new_buffer_cnt = 1;
  Piece* turning = pieceIn(scene_, at(4, 4));
  turning->rotation_state = true;
  // Angle and scale are values no settled piece has, so the reset cannot pass by chance.
  turning->setRotation(123);
  turning->setScale(3);
  scene_->m_group_cnt = 1;

  scene_->procAfterCheckMatchPiece(false, 0);

  // The count goes from 1 to 0 as this check ends, then back to 1 for the check that follows the
  // refill.
  EXPECT_EQ(scene_->m_group_cnt, 1) << "the refill's own check is counted";
  EXPECT_FALSE(turning->rotation_state);
  EXPECT_FLOAT_EQ(turning->getRotation(), 0) << "its own direction, up";
  EXPECT_FLOAT_EQ(turning->getScale(), getScaleValX());
  // The hole is filled by the piece above it: rows 3 to 7 of the column each drop one row, and the
  // free sprite returns as the new piece in row 7.
  EXPECT_TRUE(scene_->m_ary_piece_info[at(2, 2)].piece_state) << "the hole was refilled";
  EXPECT_EQ(scene_->m_new_buffer_cnt, 0);
}

// Held back by a pause, that refill stays counted: the resume's refill ends in its check.
TEST_F(BoardLinksTest, TheLastChecksRefillHeldBackByAPauseStaysCountedForTheResume) {
  setBoardWith({{at(2, 2), ".."}});
  scene_->m_new_piece_buffer[0] = scene_->m_ary_piece_info[at(2, 2)].piece_idx;
  scene_->m_new_buffer_cnt = 1;
  scene_->m_group_cnt = 1;
  scene_->m_pause_state = true;

  scene_->procAfterCheckMatchPiece(false, 0);
  EXPECT_EQ(scene_->m_group_cnt, 1);
  EXPECT_FALSE(scene_->m_ary_piece_info[at(2, 2)].piece_state) << "held back";

  scene_->clickedBtnResume();
  // Counting the refill again on resume would give 2; its check would then bring the count down
  // only to 1, and no check would be the last.
  EXPECT_EQ(scene_->m_group_cnt, 1) << "one check, counted once";
  EXPECT_TRUE(scene_->m_ary_piece_info[at(2, 2)].piece_state) << "the resume refilled";
}

TEST_F(BoardLinksTest, TheLastCheckAfterTheClockRanOutEndsTheGame) {
  setBoardWith({{at(2, 2), ".."}, {at(0, 0), "R>"}, {at(1, 0), "R^"}});
  scene_->m_gameover_state = true;
  scene_->m_group_cnt = 1;
  // Set to plain so that the connector expected below can come only from the links being redrawn
  // at the end.
  pieceIn(scene_, at(0, 0))->setTexture("piece_normal.png");

  scene_->procAfterCheckMatchPiece(false, 0);

  // Unlike a refill in play, this one counts no further check, so the count stays at 0.
  EXPECT_EQ(scene_->m_group_cnt, 0);
  EXPECT_EQ(textureName(pieceIn(scene_, at(0, 0))), "piece_long.png");
  // The hole in row 2 has moved up to row 7, since the five pieces above it each dropped one row.
  EXPECT_FALSE(scene_->m_ary_piece_info[at(2, 7)].piece_state) << "fallen, nothing new";
  EXPECT_TRUE(scene_->m_ary_piece_info[at(2, 2)].piece_state);
  EXPECT_TRUE(scene_->m_gameover_animation);
}

class PauseColoursTest : public testsupport::SettledPlayScreenTest {};

TEST_P(PauseColoursTest, PausingGreysEveryPieceAndResumingRestoresEachCellsColour) {
  const float W = static_cast<float>(getScreenWidth());
  setBoardWith({{at(0, 0), "R^"}, {at(5, 6), "B<"}, {at(3, 3), ".."}, {at(3, 4), ".."}});
  // As after a refill held up by a blocker, both empty cells name the same free sprite, and the
  // sprite that last stood in one of them is named by no cell.
  const int freeSprite = scene_->m_ary_piece_info[at(3, 4)].piece_idx;
  // From here on no cell names freeSprite, so a pass over the cells cannot reach it; only a pass
  // over the sprites can.
  scene_->m_ary_piece_info[at(3, 4)].piece_idx = scene_->m_ary_piece_info[at(3, 3)].piece_idx;

  // rereshPiecesColor takes its direction from this flag, so the flag is set before the call, both
  // here and for the resume.
  scene_->m_pause_state = true;
  scene_->rereshPiecesColor();
  for (const Piece* p : scene_->m_ary_pieces) {
    EXPECT_EQ(p->getColor(), pieceTint(PIECE_COLOR_Shadow));
    EXPECT_EQ(p->getOpacity(), 128);
  }
  // Only the tint turns grey. The piece keeps its own colour in m_color.
  EXPECT_EQ(pieceIn(scene_, at(0, 0))->m_color, PIECE_COLOR_Red);
  // The menu is placed one screen width to the left within the call itself, before any frame runs.
  EXPECT_EQ(scene_->m_pause_menu->getPosition(), engine::Vec2(-W, 0));
  EXPECT_TRUE(scene_->m_pause_menu->isVisible());
  advance(0.5);
  // It slides past its place by a scaled 80 in 0.5 s, then settles back in 0.1 s.
  EXPECT_NEAR(scene_->m_pause_menu->getPosition().x, getScaleRateX(80), 0.01);
  advance(0.1);
  EXPECT_EQ(scene_->m_pause_menu->getPosition(), engine::Vec2(0, 0));

  scene_->m_pause_state = false;
  scene_->rereshPiecesColor();
  // Empty cells are skipped: the two here name a shared sprite that has no colour to restore.
  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene_->m_ary_piece_info[idx];
    if (cell.piece_state) {
      EXPECT_EQ(scene_->m_ary_pieces[cell.piece_idx]->getColor(), pieceTint(cell.color)) << idx;
    }
  }
  // Opacity, unlike colour, comes back for every sprite, the free ones included.
  for (const Piece* p : scene_->m_ary_pieces) {
    EXPECT_EQ(p->getOpacity(), 255);
  }
  EXPECT_EQ(scene_->m_ary_pieces[freeSprite]->getColor(), pieceTint(PIECE_COLOR_Shadow))
      << "a free sprite stays grey until it is dealt";
  // The way out runs the other way about: 0.1 s back to the left, then 0.5 s off the right edge.
  // This 80 is not scaled to the screen, unlike the one on the way in.
  EXPECT_EQ(scene_->m_pause_menu->getPosition(), engine::Vec2(0, 0));
  advance(0.1);
  EXPECT_EQ(scene_->m_pause_menu->getPosition(), engine::Vec2(-80, 0)) << "in pixels";
  advance(0.5);
  EXPECT_EQ(scene_->m_pause_menu->getPosition(), engine::Vec2(W, 0));
}

// Runs the test once per screen, so that the scaled and the unscaled offsets are checked at two
// sizes.
INSTANTIATE_TEST_SUITE_P(Screens, PauseColoursTest,
                         ::testing::Values(testsupport::kDesignPage, testsupport::kFourByThree),
                         testsupport::screenName);

}  // namespace
