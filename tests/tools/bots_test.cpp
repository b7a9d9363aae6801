/*
 * Tests the bots' choices on hand-made boards, then lets a BotHand play a scripted list of moves
 * in a running game and checks the touches and the turned pieces. Cells are numbered from the
 * bottom left in rows of six, so the cell above is 6 higher. Directions run clockwise from 0 for
 * up to 3 for left, and a quarter turn adds one.
 */
#include "Bots.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "BotHand.h"
#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "ToolsTest.h"
#include "engine/Clock.h"
#include "engine/InputObserver.h"

using namespace tools;

namespace {

SeenBoard::Cell piece(int color, int direction) { return {true, color, direction}; }

TEST(GreedyBot, TakesTheTurnThatClosesTheLargestGroupInTheFewestTurns) {
  SeenBoard board;
  // A pair waits for cell 1 to turn left (one quarter turn from down)...
  board.cells[0] = piece(1, 1);
  board.cells[1] = piece(1, 2);
  // ...and a square of four for cell 9 to point down (two turns from up) or right (one).
  board.cells[3] = piece(2, 1);
  // Cell 3 points right at 4, 4 up at 10 and 10 left at 9, so the three already form a chain that
  // ends at cell 9. Turned right, cell 9 points back at 10 and closes all four.
  board.cells[4] = piece(2, 0);
  board.cells[10] = piece(2, 3);
  board.cells[9] = piece(2, 0);
  GreedyBot bot;
  const auto move = bot.choose(board);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->cell, 9);
  EXPECT_EQ(move->quarterTurns, 1);
}

TEST(GreedyBot, WithNothingToCloseItPointsAPieceAtItsOwnColourElseWaits) {
  SeenBoard board;
  board.cells[0] = piece(1, 0);  // up at cell 6, which it cannot read
  board.cells[1] = piece(1, 0);
  GreedyBot bot;
  const auto move = bot.choose(board);
  ASSERT_TRUE(move);
  EXPECT_EQ(move->cell, 0);
  // Cell 1 could point at cell 0 as well, but left is three turns away from up.
  EXPECT_EQ(move->quarterTurns, 1);  // right, at cell 1

  // With two different colours there is no piece of its own colour for either to point at, so the
  // bot waits.
  board.cells[1] = piece(2, 0);
  EXPECT_FALSE(bot.choose(board));
  EXPECT_FALSE(bot.choose(SeenBoard{}));
}

TEST(RandomBot, TurnsOnlyPiecesItCanSeeRepeatsItselfForASeedAndLeavesTheGamesGeneratorAlone) {
  SeenBoard board;
  for (int cell : {4, 17, 30}) {
    board.cells[cell] = piece(0, 0);
  }
  engine::seedRandom(99);
  // The first number after seeding is noted and the seed set again. If a bot drew from the game's
  // generator in the rounds below, the sequence would have moved on and the last comparison would
  // show it.
  const long expected = engine::nextRandom();
  engine::seedRandom(99);
  RandomBot first(7);
  RandomBot second(7);
  std::set<int> cells;
  std::set<int> turns;
  for (int i = 0; i < 200; ++i) {
    const auto a = first.choose(board);
    const auto b = second.choose(board);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->cell, b->cell);
    EXPECT_EQ(a->quarterTurns, b->quarterTurns);
    EXPECT_EQ(first.pauseAfterMove(), second.pauseAfterMove());
    cells.insert(a->cell);
    turns.insert(a->quarterTurns);
  }
  EXPECT_EQ(cells, (std::set<int>{4, 17, 30}));
  EXPECT_EQ(turns, (std::set<int>{1, 2, 3}));
  EXPECT_EQ(engine::nextRandom(), expected);
  EXPECT_FALSE(first.choose(SeenBoard{}));
}

// Plays the moves it is given, one after another.
class ScriptedBot final : public Bot {
 public:
  explicit ScriptedBot(std::vector<BotMove> moves) : moves_(std::move(moves)) {}
  const char* name() const override { return "scripted"; }
  std::optional<BotMove> choose(const SeenBoard& board) override {
    // While the piece is not settled the index stays where it is, so the same move is offered
    // again later and none is skipped.
    if (next_ >= moves_.size() || !board.cells[moves_[next_].cell].settled) {
      return std::nullopt;
    }
    return moves_[next_++];
  }

 private:
  std::vector<BotMove> moves_;
  size_t next_ = 0;
};

class TouchTimes final : public engine::InputObserver {
 public:
  void touchArrived(TouchPhase phase, int, float, float) override {
    // Only the start of a touch is noted, which makes one entry for each touch however it goes on.
    if (phase == TouchPhase::Began) {
      began.push_back(engine::Director::getInstance()->getTotalTime());
    }
  }
  void frameStarting(double) override {}
  std::vector<double> began;
};

class BotHandTest : public toolstest::ToolsTest {};

TEST_F(BotHandTest, EachMoveTurnsThePieceByItsQuarterTurnsAndTouchesKeepAHumanPace) {
  SessionSettings settings;
  GameSession session(settings);
  session.director().advance(0.5);
  const FoundButton start = findButton("start");
  ASSERT_NE(start.button, nullptr) << start.problem;
  tapButton(*start.button, 2);
  session.director().advance(8.3);
  GameScene& game = *session.game();
  // Pieces with no neighbour of their colour, so that no group interferes.
  const int cells[] = {0, 2, 4, 13, 15, 17};
  for (int cell = 0; cell < 48; ++cell) {
    setBoardCell(game, cell, PIECE_COLOR_Black, PIECE_DIRECTION_DOWN, true);
  }
  std::vector<BotMove> moves;
  int turns = 1;
  for (int cell : cells) {
    setBoardCell(game, cell, PIECE_COLOR_Red, PIECE_DIRECTION_UP, true);
    moves.push_back({cell, turns});
    // Goes round 1, 2, 3, so the six moves try each number of turns twice.
    turns = turns % 3 + 1;
  }
  // Black pieces all point down: the bottom row points off the board, so nothing closes.
  ScriptedBot bot(moves);
  BotHand hand(bot, 1);
  TouchTimes times;
  session.director().setInputObserver(&times);
  // 300 frames of a sixtieth are 5 seconds, in which all six touches must have been made.
  for (int frame = 0; frame < 300; ++frame) {
    // The hand acts before the step, with the time the director shows at that moment.
    hand.beforeFrame(game, session.director().getTotalTime());
    session.director().stepFrame(1.0 / 60.0);
  }
  // The observer is a local that is destroyed before the session, so it is taken out while it
  // still exists.
  session.director().setInputObserver(nullptr);
  ASSERT_EQ(times.began.size(), moves.size());
  for (size_t i = 1; i < times.began.size(); ++i) {
    // The small allowance covers rounding in the summed frame times.
    EXPECT_GE(times.began[i] - times.began[i - 1], BotHand::kMinTouchInterval - 1e-9);
  }
  for (const BotMove& move : moves) {
    // The pieces started at up, which is 0, so the direction equals the number of turns.
    EXPECT_EQ(game.m_ary_piece_info[move.cell].direction, move.quarterTurns % 4)
        << "cell " << move.cell << " turned " << move.quarterTurns;
  }
  // One touch is expected for each move, even for a move of three quarter turns.
  EXPECT_EQ(hand.touchesMade(), static_cast<int>(moves.size()));
}

}  // namespace
