/*
 * Tests how the board is read from what the player can see, and the search that tells how large a
 * closed group a turn would make. Boards written as text try the search alone; a running game
 * tries lookAt() against the game's records; the last case predicts a group, makes the turn by
 * touch and compares what the game noted. Cells are numbered from the bottom left, six to a row,
 * and directions run clockwise from up as 0 to 3, so a quarter turn adds one, modulo 4.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "BotHand.h"
#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "Piece.h"
#include "SeenBoard.h"
#include "ToolsTest.h"

using namespace tools;

namespace {

// A board from rows written top (row 6) to bottom (row 0), a cell per two characters: a colour
// digit and an arrow (^ > v <), or ".." for a cell the player cannot read.
SeenBoard board(const std::vector<std::string>& rows) {
  SeenBoard seen;
  for (size_t r = 0; r < rows.size(); ++r) {
    // The text starts with the top row but the cells start with the bottom one: of seven rows, the
    // first becomes row 6 and the last row 0.
    const int row = static_cast<int>(rows.size() - 1 - r);
    for (int column = 0; column < 6; ++column) {
      // A cell takes two characters and a space, so column 5 is read from positions 15 and 16 of
      // the 17.
      const std::string cell = rows[r].substr(static_cast<size_t>(column) * 3, 2);
      if (cell == "..") {
        continue;
      }
      const std::string arrows = "^>v<";
      // The position in the arrow string is the direction: "1v" in column 1 of the bottom row
      // becomes cells[1] with colour 1 and direction 2. An unreadable cell keeps the defaults of
      // SeenBoard.
      seen.cells[static_cast<size_t>(row * 6 + column)] = {true, cell[0] - '0',
                                                           static_cast<int>(arrows.find(cell[1]))};
    }
  }
  return seen;
}

TEST(SeenBoardSearch, JudgesTheGroupATurnWouldCloseByTheGamesRules) {
  struct Case {
    const char* what;
    std::vector<std::string> rows;  // rows 2, 1 and 0; the rest unreadable
    int cell;
    int turns;
    int size;
  };
  // A group is closed when each member points at another member; size 0 means it is not. In "a
  // pair", one turn takes cell 1 from down to left, back at cell 0, giving 2; a second turn points
  // it up at an unreadable cell, giving 0. A piece of the same colour pointing at a member joins,
  // and its own arrow must then hold too. The right edge does not wrap round to the next row.
  const Case cases[] = {
      {"a pair", {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1> 1v .. .. .. .."}, 1, 1, 2},
      {"the same piece turned past it",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1> 1v .. .. .. .."},
       1,
       2,
       0},
      {"another colour", {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1> 2v .. .. .. .."}, 1, 1, 0},
      {"a member points at an unreadable cell",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1^ 1v .. .. .. .."},
       1,
       1,
       0},
      {"a member points off the board",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1< 1v .. .. .. .."},
       1,
       1,
       0},
      {"a square of four",
       {".. .. .. .. .. ..", "1^ 1< .. .. .. ..", "1> 1^ .. .. .. .."},
       6,
       2,
       4},
      {"a square of four, one turn sooner",
       {".. .. .. .. .. ..", "1^ 1< .. .. .. ..", "1> 1^ .. .. .. .."},
       6,
       1,
       4},
      {"a neighbour pointing in joins",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1> 1v 1< .. .. .."},
       1,
       1,
       3},
      {"a member's neighbour joins and points out",
       {".. .. .. .. .. ..", "1^ .. .. .. .. ..", "1^ 1v .. .. .. .."},
       1,
       1,
       0},
      {"as it stands, a closed pair",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1> 1< .. .. .. .."},
       1,
       0,
       2},
      {"a neighbour pointing in, and one more above it",
       {"1v .. .. .. .. ..", "1v .. .. .. .. ..", "1> 1v .. .. .. .."},
       1,
       1,
       4},
      {"the right edge", {".. .. .. .. .. ..", ".. .. .. .. .. ..", ".. .. .. .. 1> 1^"}, 5, 1, 0},
      {"the right edge, pointing back",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", ".. .. .. .. 1> 1^"},
       5,
       3,
       2},
      {"an unreadable piece is never turned",
       {".. .. .. .. .. ..", ".. .. .. .. .. ..", "1> .. .. .. .. .."},
       1,
       1,
       0},
  };
  for (const Case& c : cases) {
    // Four unreadable rows go on top, so the search gets all seven rows and the three of the case
    // end up as rows 2 to 0.
    std::vector<std::string> rows(4, ".. .. .. .. .. ..");
    rows.insert(rows.end(), c.rows.begin(), c.rows.end());
    EXPECT_EQ(closedGroupAfterTurn(board(rows), c.cell, c.turns), c.size) << c.what;
  }
}

class SeenBoardInGame : public toolstest::ToolsTest {
 protected:
  // A fresh game whose first fill has landed and settled.
  void startQuietGame(std::time_t startSecond = 1700000000) {
    // Freed first, because the assignment below would build the new session while the old one
    // still exists.
    session_.reset();
    SessionSettings settings;
    settings.startSecond = startSecond;
    session_ = std::make_unique<GameSession>(settings);
    session_->director().advance(0.5);
    const FoundButton start = findButton("start");
    ASSERT_NE(start.button, nullptr) << start.problem;
    tapButton(*start.button, 2);
    session_->director().advance(8.3);
    ASSERT_NE(session_->game(), nullptr);
  }
  void TearDown() override {
    session_.reset();
    ToolsTest::TearDown();
  }
  // Usable only after startQuietGame() has passed its last assertion; there is no check for null
  // here.
  GameScene& game() { return *session_->game(); }
  std::unique_ptr<GameSession> session_;
};

TEST_F(SeenBoardInGame, ASettledBoardIsSeenAsItsRecordsSayAndMovingPiecesAreNot) {
  startQuietGame();
  SeenBoard seen = lookAt(game());
  // All cells must be readable first, or the comparison of colours and directions would be made on
  // defaults.
  ASSERT_EQ(seen.settledCount(), SeenBoard::kCells);
  for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
    EXPECT_EQ(seen.cells[cell].color, game().m_ary_piece_info[cell].color) << cell;
    EXPECT_EQ(seen.cells[cell].direction, game().m_ary_piece_info[cell].direction) << cell;
  }

  // A piece being turned cannot be read until it rests again.
  const CellPoint at = cellPoint(&game(), 20);
  session_->touches().touchBegan(1, at.x, at.y);
  session_->director().advance(0.05);
  session_->touches().touchEnded(1, at.x, at.y);
  // Looked at straight after the release, with no time passing, so the piece is still on its way.
  seen = lookAt(game());
  EXPECT_FALSE(seen.cells[20].settled);
  EXPECT_EQ(seen.settledCount(), SeenBoard::kCells - 1);
  session_->director().advance(0.5);
  EXPECT_TRUE(lookAt(game()).cells[20].settled);

  // A pending group blinks: its pieces are not read as settled.
  setBoardCell(game(), 0, PIECE_COLOR_Red, PIECE_DIRECTION_RIGHT, true);
  // The tap below turns cell 1 from down to left, so that it and cell 0 point at each other. Cells
  // 2, 6 and 7 are all the neighbours of the pair, and black keeps them out of the group.
  setBoardCell(game(), 1, PIECE_COLOR_Red, PIECE_DIRECTION_DOWN, true);
  for (int cell : {2, 6, 7}) {
    setBoardCell(game(), cell, PIECE_COLOR_Black, PIECE_DIRECTION_UP, true);
  }
  const CellPoint one = cellPoint(&game(), 1);
  session_->touches().touchBegan(1, one.x, one.y);
  session_->touches().touchEnded(1, one.x, one.y);
  // Time for the quarter turn to finish and the blinking to start, yet too short for the group to
  // score and leave the board.
  session_->director().advance(0.4);
  ASSERT_TRUE(game().m_ary_pieces[game().m_ary_piece_info[0].piece_idx]->m_action_state);
  seen = lookAt(game());
  EXPECT_FALSE(seen.cells[0].settled);
  EXPECT_FALSE(seen.cells[1].settled);
  // Only the members become unreadable; a settled neighbour of the group still counts.
  EXPECT_TRUE(seen.cells[2].settled);

  // Paused, the board is grey and faded: nothing can be read.
  const FoundButton pause = findButton("pause");
  ASSERT_NE(pause.button, nullptr) << pause.problem;
  tapButton(*pause.button, 2);
  EXPECT_EQ(lookAt(game()).settledCount(), 0);
}

// The search on the seen board predicts what the game itself records after the turn.
TEST_F(SeenBoardInGame, ThePredictedGroupIsTheGroupTheGameRecordsAfterTheTurn) {
  // A fixed start value gives the same boards in every run. The shift keeps the upper 31 bits,
  // which always fit a non-negative int; the low bits of such a generator repeat after short
  // periods and would spoil the % 2 and % 4 below.
  std::uint64_t state = 12345;
  auto next = [&state] {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<int>(state >> 33);
  };
  int closing = 0;
  for (int trial = 0; trial < 40; ++trial) {
    SCOPED_TRACE(trial);
    startQuietGame(1700000000 + trial * 1000);
    // Two colours make closed groups likely enough to test both outcomes. The board holds no
    // closed group before the turn: a check of the whole board still due from the first fill
    // would take it.
    std::vector<std::pair<PIECE_COLOR, PIECE_DIRECTION>> pieces(48);
    SeenBoard planned;
    bool closedAlready = true;
    while (closedAlready) {
      for (int cell = 0; cell < 48; ++cell) {
        pieces[cell] = {next() % 2 ? PIECE_COLOR_Red : PIECE_COLOR_Blue,
                        static_cast<PIECE_DIRECTION>(next() % 4)};
        // All 48 places are filled, but only the first kCells belong to the board that is seen and
        // judged.
        if (cell < SeenBoard::kCells) {
          planned.cells[cell] = {true, pieces[cell].first, pieces[cell].second};
        }
      }
      closedAlready = false;
      for (int cell = 0; cell < SeenBoard::kCells; ++cell) {
        // Zero turns judges the board as it stands. One closed group anywhere causes the whole
        // board to be drawn again.
        closedAlready = closedAlready || closedGroupAfterTurn(planned, cell, 0) > 0;
      }
    }
    for (int cell = 0; cell < 48; ++cell) {
      setBoardCell(game(), cell, pieces[cell].first, pieces[cell].second, true);
    }
    session_->director().advance(2.0);
    const SeenBoard seen = lookAt(game());
    // If something still moved or blinked after the 2 s, the prediction would rest on an
    // incomplete board.
    ASSERT_EQ(seen.settledCount(), SeenBoard::kCells);
    // The best move on this board when there is one, so that half the trials close a group.
    int cell = next() % SeenBoard::kCells;
    int turns = next() % 3 + 1;
    // Even trials look through every cell and turn count. The strict comparison keeps the first of
    // equal moves, and the random move stays if nothing closes a group; odd trials always keep
    // theirs.
    if (trial % 2 == 0) {
      for (int c = 0; c < SeenBoard::kCells; ++c) {
        for (int t = 1; t <= 3; ++t) {
          if (closedGroupAfterTurn(seen, c, t) > closedGroupAfterTurn(seen, cell, turns)) {
            cell = c;
            turns = t;
          }
        }
      }
    }
    const int predicted = closedGroupAfterTurn(seen, cell, turns);
    closing += predicted > 0 ? 1 : 0;

    // Noted before the touch: m_in_idx moves on when the game records a group, so an unchanged
    // value means none, and the old value is where the new group's size is found.
    const int slot = game().m_in_idx;
    const CellPoint at = cellPoint(&game(), cell);
    session_->touches().touchBegan(1, at.x, at.y);
    // The length of the hold decides the number of quarter turns; the table starts with the hold
    // for one turn, hence the minus one.
    session_->director().advance(BotHand::kHoldSeconds[turns - 1]);
    session_->touches().touchEnded(1, at.x, at.y);
    session_->director().advance(0.6);
    // The sum wraps round: a piece facing left, 3, turned twice gives 5 % 4 = 1, which is right.
    EXPECT_EQ(game().m_ary_piece_info[cell].direction, (seen.cells[cell].direction + turns) % 4);
    if (predicted == 0) {
      EXPECT_EQ(game().m_in_idx, slot) << "the game recorded a group after turning " << cell;
    } else {
      ASSERT_NE(game().m_in_idx, slot) << "no group after turning " << cell;
      EXPECT_EQ(game().m_matched_cnt[slot], predicted);
    }
  }
  // Guards against a run in which nearly all predictions are 0, which would leave the group sizes
  // untested. 20 of the 40 trials seek out a closing move, so 15 leaves room for boards without
  // one.
  EXPECT_GE(closing, 15);
}

}  // namespace
