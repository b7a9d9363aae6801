/*
 * Plays games frame by frame and checks that the groups, swept pieces and bonus seconds
 * ScoringObserver notes agree with the game's own score and clock. start() opens a session and
 * presses start; step() then moves one frame and shows the scene to the observer, and play()
 * repeats that. One case lets a bot play to the end, the other lays out pieces and taps them. Once
 * a game runs, time has to pass through step() or play(), because the director's advance() would
 * pass frames the observer is not shown.
 */
#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "BotHand.h"
#include "Bots.h"
#include "GameScene.h"
#include "GameSession.h"
#include "NamedButtons.h"
#include "Piece.h"
#include "ScoringObserver.h"
#include "ToolsTest.h"

using namespace tools;

namespace {

class ScoringObserverTest : public toolstest::ToolsTest {
 protected:
  void start(std::time_t second) {
    SessionSettings settings;
    settings.startSecond = second;
    session_.reset();  // one session at a time
    session_ = std::make_unique<GameSession>(settings);
    session_->director().advance(0.5);
    const FoundButton start = findButton("start");
    ASSERT_NE(start.button, nullptr) << start.problem;
    tapButton(*start.button, 2);
  }
  // Frames with the observer looking after each.
  void play(double seconds) {
    // A product such as 8.3 * 60 may come out a hair below 498, and the cast cuts off the
    // fraction; the added half makes it the nearest whole frame.
    const auto frames = static_cast<int>(seconds * 60 + 0.5);
    for (int i = 0; i < frames; ++i) {
      step();
    }
  }
  void step() {
    session_->director().stepFrame(1.0 / 60.0);
    // On the title there is no game scene, so the observer is left out until one exists.
    if (GameScene* game = session_->game()) {
      observer_.afterFrame(*game, 1.0 / 60.0, session_->director().getTotalTime());
    }
  }
  void tap(int cell) {
    const CellPoint at = cellPoint(session_->game(), cell);
    // Began and ended with no frame between: the shortest hold, which gives a single quarter turn.
    session_->touches().touchBegan(1, at.x, at.y);
    session_->touches().touchEnded(1, at.x, at.y);
  }
  void TearDown() override {
    // The session must go before the base class tears down; left to the destructor, it would
    // outlive that step.
    session_.reset();
    ToolsTest::TearDown();
  }
  std::unique_ptr<GameSession> session_;
  ScoringObserver observer_;
};

TEST_F(ScoringObserverTest, AWholeGamesGroupsAndSweepAddUpToItsScore) {
  for (const std::time_t second : {1700000000, 1711111111}) {
    SCOPED_TRACE(second);
    // The observer adds up over its lifetime, so the second game needs a new one or the first
    // game's points would be in its sum.
    observer_ = ScoringObserver();
    start(second);
    GreedyBot bot;
    BotHand hand(bot, 1);
    GameScene* game = nullptr;
    // At most 54000 frames, or 15 simulated minutes. A game that never ends then fails the
    // assertion below instead of hanging the test.
    for (int frame = 0; frame < 60 * 900; ++frame) {
      game = session_->game();
      if (game != nullptr && game->m_gameover_animation && game->m_btn_ok->canTakeTaps()) {
        break;
      }
      if (game != nullptr && !session_->director().isInTransition()) {
        hand.beforeFrame(*game, session_->director().getTotalTime());
      }
      step();
    }
    ASSERT_TRUE(game != nullptr && game->m_gameover_animation) << "the game did not end";
    int points = 0;
    for (const ScoredGroup& group : observer_.groups()) {
      points += group.points();
    }
    EXPECT_GT(observer_.groups().size(), 20u);
    EXPECT_GT(observer_.sweptPieces(), 10);
    EXPECT_EQ(observer_.unattributed(), 0);
    // Each swept piece is worth 100 points on top of the groups, so 12 of them account for 1200.
    EXPECT_EQ(points + 100 * observer_.sweptPieces(), game->m_score);
    EXPECT_GT(observer_.bonusSeconds(), 0);
  }
}

TEST_F(ScoringObserverTest, AGroupATurnMadeCountsOnceItScoresAndNotWhenItIsBroken) {
  start(1700000000);
  play(8.3);
  // The first fill may already have made groups, so the checks below count from here and not from
  // zero.
  const int before = static_cast<int>(observer_.groups().size());
  GameScene& game = *session_->game();
  // A square of four red pieces, closed by turning cell 6 from up to right.
  const auto setUpSquare = [&game] {
    // Cell 0 points at 1, 1 at 7 and 7 at 6; once 6 points right at 7, every arrow ends inside the
    // square. The black pieces fill all cells bordering it, so no other red piece can join.
    setBoardCell(game, 0, PIECE_COLOR_Red, PIECE_DIRECTION_RIGHT, true);
    setBoardCell(game, 1, PIECE_COLOR_Red, PIECE_DIRECTION_UP, true);
    setBoardCell(game, 7, PIECE_COLOR_Red, PIECE_DIRECTION_LEFT, true);
    setBoardCell(game, 6, PIECE_COLOR_Red, PIECE_DIRECTION_UP, true);
    for (int cell : {2, 8, 12, 13}) {
      setBoardCell(game, cell, PIECE_COLOR_Black, PIECE_DIRECTION_UP, true);
    }
  };
  setUpSquare();
  const float clockBefore = game.m_game_tm;
  tap(6);
  play(2.0);
  EXPECT_EQ(static_cast<int>(observer_.groups().size()), before) << "counted while it blinks";
  play(1.5);  // it scores 2.9 s after the turn ended
  ASSERT_EQ(static_cast<int>(observer_.groups().size()), before + 1);
  const ScoredGroup& group = observer_.groups().back();
  EXPECT_EQ(group.size, 4);
  EXPECT_EQ(group.chainStep, 1);
  EXPECT_TRUE(group.byTurn);
  EXPECT_EQ(group.points(), 500);
  EXPECT_EQ(group.bonusSeconds(), 1);
  EXPECT_EQ(observer_.bonusSeconds(), 1);
  // m_game_tm counts upwards: 2.0 + 1.5 s of play add 3.5 and the bonus second takes 1 off. The
  // tolerance is little more than one frame.
  EXPECT_NEAR(game.m_game_tm, clockBefore + 3.5f - 1.0f, 0.02f);

  // The same group again, broken by a touch on a member while it blinks.
  play(6.0);
  const int counted = static_cast<int>(observer_.groups().size());
  const int bonus = observer_.bonusSeconds();
  setUpSquare();
  tap(6);
  play(1.0);
  // Makes sure the group is really blinking, or the tap would break nothing and the case would
  // pass for no reason. The board record leads from the cell to the piece now in it.
  ASSERT_TRUE(game.m_ary_pieces[game.m_ary_piece_info[0].piece_idx]->m_action_state);
  tap(0);
  // 5 s after the turn in all, well beyond the 2.9 s an unbroken group needs to score.
  play(4.0);
  EXPECT_EQ(static_cast<int>(observer_.groups().size()), counted);
  EXPECT_EQ(observer_.bonusSeconds(), bonus);
}

}  // namespace
