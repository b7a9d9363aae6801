// The end of the game: how it starts (once), the board sweep, and the score panel's timings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Audio.h"
#include "engine/Storage.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;

// Plays games until the clock runs out and checks what follows: the sweep that pays for the pieces
// left, the stored and reported scores, and the panel that slides in afterwards. The fixture
// starts a game on a quiet board, so the score moves only when a test sets up a group or the sweep
// pays. Tests first wait for the end to start, then for the host call that marks the panel, and
// measure times from one wait to the next. Two tests close a group just before time is up, to show
// that the end waits for it.
std::string nineDigits(int n) {
  char text[16];
  // Pads with zeros as the score labels do: 4800 becomes 000004800.
  std::snprintf(text, sizeof text, "%09d", n);
  return text;
}

class GameOverTest : public PlayTest {
 protected:
  // The base set-up has to run first, since the game is started on what it prepares. A fatal
  // failure here keeps the test body from running.
  void SetUp() override {
    PlayTest::SetUp();
    scene = startIdleGame();
    ASSERT_NE(scene, nullptr);
    setSoundEnable(true);
    makeQuietBoard();
  }

  // Plays until the end has started; the frame count of the wait is in waited().
  void playToTheEnd() {
    // The limit of 70 s leaves room beyond the 60 s game clock.
    ASSERT_TRUE(advanceUntil([this] { return scene->m_gameover_animation; }, 70));
  }
  // Reporting the last score to the host serves as the sign that the sweep is over and the panel
  // has begun.
  bool panelStarted() const { return hostCalls().count("submitLastScore") > 0; }

  // Cells 0 and 1 share a colour; turning cell 0 once (UP to RIGHT) closes a group of two.
  void prepareGroupOfTwo() { setCell(1, scene->m_ary_colors[0], PIECE_DIRECTION_LEFT); }

  GameScene* scene = nullptr;
};

TEST_F(GameOverTest, ASecondCallChangesNothing) {
  playToTheEnd();
  const int score = scene->m_score;
  advance(0.5);
  scene->startGameOverAnimation();  // as the board's last check would
  advance(0.5);
  scene->startGameOverAnimation();  // and again, in the middle of the sweep
  ASSERT_TRUE(advanceUntil([this] { return panelStarted(); }, 10));
  // Leaves time for a second sweep or a second report to show up before the counts are read.
  advance(5);
  // 48 pieces at 100 points give 4800; a repeated sweep would add more.
  EXPECT_EQ(scene->m_score, score + 4800) << "one sweep of the full board";
  EXPECT_EQ(hostCalls().count("submitBestScore"), 1);
  EXPECT_EQ(hostCalls().count("submitLastScore"), 1);
  EXPECT_EQ(scene->m_gameover_idx, 48);
}

TEST_F(GameOverTest, TheEndStopsTheClockAndHidesThePauseButton) {
  playToTheEnd();
  EXPECT_FALSE(scene->m_btn_pause->isVisible());
  EXPECT_EQ(scene->lbl_tm->getString(), "00");
  const float played = scene->m_game_tm;
  const float refresh = scene->m_refresh_tm;
  advance(5);
  // Exact equality is meant: a single further frame update would change the float.
  EXPECT_EQ(scene->m_game_tm, played) << "no frame update any more";
  EXPECT_EQ(scene->m_refresh_tm, refresh);
  // The hidden button must not pause the game even when its press is delivered.
  pressButton(scene->m_btn_pause);
  EXPECT_FALSE(scene->m_pause_state);
}

TEST_F(GameOverTest, TheSweepGoesColumnByColumnFromTheTop) {
  playToTheEnd();
  std::vector<int> order;
  std::vector<bool> seen(48, false);
  ASSERT_TRUE(advanceUntil(
      [&] {
        // The scan runs upwards through the cells, so the recorded order is right only if no two
        // cells are swept in the same frame. At 0.05 s a piece, they lie about three frames apart.
        for (int idx = 0; idx < 48; ++idx) {
          const Piece* p = scene->m_ary_pieces[scene->m_ary_piece_info[idx].piece_idx];
          if (!seen[idx] && p->m_hide_state && p->m_score_animation_state) {
            seen[idx] = true;
            order.push_back(idx);
          }
        }
        return panelStarted();
      },
      5));
  // Written out by hand as a check on the loop below: column 0 from row 7 (cell 42) down to cell
  // 0, then column 1 from cell 43.
  const std::vector<int> firstSteps = {42, 36, 30, 24, 18, 12, 6, 0, 43, 37};
  ASSERT_EQ(order.size(), 48u);
  EXPECT_EQ(std::vector<int>(order.begin(), order.begin() + 10), firstSteps);
  std::vector<int> expected;
  for (int column = 0; column < 6; ++column) {
    for (int row = 7; row >= 0; --row) {
      expected.push_back(row * 6 + column);
    }
  }
  EXPECT_EQ(order, expected);
}

// 100 points and 0.05 s for every piece still on the board; empty cells take no time.
struct SweepCase {
  const char* board;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  bool (*empty)(int idx);
  int pieces;
};

class SweepTest : public GameOverTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweepTest, PaysForEveryPieceLeft) {
  const SweepCase& c = GetParam();
  for (int idx = 0; idx < 48; ++idx) {
    if (c.empty(idx)) {
      setCell(idx, scene->m_ary_colors[0], PIECE_DIRECTION_UP, false);
    }
  }
  ASSERT_EQ(occupiedCells(), c.pieces);
  // Read before the clock runs out, so the sum below also shows that nothing else scored during
  // the wait.
  const int before = scene->m_score;
  playToTheEnd();
  ASSERT_TRUE(advanceUntil([this] { return panelStarted(); }, 5));
  EXPECT_EQ(scene->m_score, before + 100 * c.pieces);
  EXPECT_EQ(scene->lbl_score->getString(), nineDigits(scene->m_score));
  // A full board takes 1.0 + 48 * 0.05 = 3.4 s and an empty one just the 1.0 s; the tolerance is
  // one and a half frames.
  EXPECT_NEAR(waited(), 1.0 + 0.05 * c.pieces, 1.5 / 60);
  EXPECT_EQ(engine::KeyValueStore::shared().getInteger("LAST_SCORE"), scene->m_score)
      << "the sweep's points are stored";
  EXPECT_EQ(hostCalls().calls.back().argument, scene->m_score) << "and reported";
}

// Cells are numbered row * 6 + column with row 0 at the bottom, so idx % 6 picks a column and 42
// to 47 are the top row.
INSTANTIATE_TEST_SUITE_P(
    Boards, SweepTest,
    ::testing::Values(SweepCase{"full", [](int) { return false; }, 48},
                      SweepCase{"empty", [](int) { return true; }, 0},
                      SweepCase{"last column only", [](int idx) { return idx % 6 != 5; }, 8},
                      SweepCase{"top row gone", [](int idx) { return idx >= 42; }, 42},
                      SweepCase{"every other cell", [](int idx) { return idx % 2 == 0; }, 24}),
    [](const ::testing::TestParamInfo<SweepCase>& info) {
      // Test names may not contain spaces, so "last column only" becomes "lastcolumnonly".
      std::string name;
      for (const char* ch = info.param.board; *ch != '\0'; ++ch) {
        if (*ch != ' ') {
          name += *ch;
        }
      }
      return name;
    });

TEST_F(GameOverTest, TheBoardsLastCheckAfterTimeIsUpStartsTheEnd) {
  prepareGroupOfTwo();
  // Two seconds before the end is late enough for the group still to be busy when the clock stops.
  ASSERT_TRUE(advanceUntil([this] { return scene->m_game_tm >= 58.0f; }, 60));
  tapCell(0);
  playOutClock();
  ASSERT_FALSE(scene->m_gameover_animation) << "the group holds up the end";
  const int score = scene->m_score;
  // The group scores, vanishes, the pieces above fall in (no new ones come), and the check
  // after that refill finds nothing: the board starts the end.
  playToTheEnd();
  EXPECT_EQ(scene->m_group_cnt, 0);
  EXPECT_LT(scene->m_end_tm, 3.0f) << "not the grace period";
  EXPECT_EQ(scene->m_score, score + 100);
  // The two pieces of the group are gone from the 48 and nothing replaces them.
  EXPECT_EQ(occupiedCells(), 46) << "no new pieces after time is up";
  ASSERT_TRUE(advanceUntil([this] { return panelStarted(); }, 5));
  EXPECT_NEAR(waited(), 1.0 + 0.05 * 46, 1.5 / 60);
  EXPECT_EQ(hostCalls().count("submitLastScore"), 1);
}

// A piece still turning when time runs out finishes its turn, and the group that turn closes
// is scored before the end: otherwise its points would land after the records were written.
TEST_F(GameOverTest, ATurnInProgressWhenTimeRunsOutIsScoredBeforeTheRecords) {
  prepareGroupOfTwo();
  for (int idx = 12; idx < 48; ++idx) {
    setCell(idx, scene->m_ary_colors[0], PIECE_DIRECTION_UP, false);  // a short sweep
  }
  // With at most 0.1 s left, the turn cannot finish before the clock does; the assertion on
  // rotation_state confirms it.
  ASSERT_TRUE(advanceUntil([this] { return scene->m_game_tm >= 59.9f; }, 60));
  tapCell(0);
  playOutClock();
  ASSERT_TRUE(scene->m_ary_pieces[scene->m_ary_piece_info[0].piece_idx]->rotation_state)
      << "the turn is still in progress";
  ASSERT_TRUE(advanceUntil([this] { return panelStarted(); }, 10));
  // Points that came late would raise m_score in this time and make it differ from the stored
  // value and both labels.
  advance(5);
  EXPECT_EQ(engine::KeyValueStore::shared().getInteger("LAST_SCORE"), scene->m_score);
  EXPECT_EQ(scene->m_lbl_cur_score_val->getString(), nineDigits(scene->m_score));
  EXPECT_EQ(scene->lbl_score->getString(), nineDigits(scene->m_score));
}

TEST_F(GameOverTest, ThePanelComesInOnTime) {
  const float SX = getScaleValX();
  playToTheEnd();
  ASSERT_TRUE(advanceUntil([this] { return panelStarted(); }, 5));
  EXPECT_EQ(effects().back(), "sound/me_finish.wav");
  EXPECT_EQ(audio().requests().back().kind, engine::RecordingAudioDevice::Kind::StopMusic);
  for (const Piece* p : scene->m_ary_pieces) {
    EXPECT_FALSE(p->isVisible());
  }

  struct Move {
    const char* name;
    engine::Node* node;
    double wait;
    double duration;
    engine::Vec2 from;
    engine::Vec2 to;
  };
  // Waits count from the start of the panel. Positions are in design units, 640 wide, so x values
  // of 1280 and -200 start off the screen to the right and left.
  const Move moves[] = {
      {"score value",
       scene->m_lbl_cur_score_val,
       1.7,
       0.7,
       {getScaleRateX(1280), getScaleRateY(644)},
       {getScaleRateX(320), getScaleRateY(644)}},
      {"score caption",
       scene->m_lbl_cur_score,
       1.9,
       0.3,
       {getScaleRateX(-200), getScaleRateY(698)},
       {getScaleRateX(20), getScaleRateY(698)}},
      {"best value",
       scene->m_lbl_best_score_val,
       2.1,
       0.6,
       {getScaleRateX(1280), getScaleRateY(458)},
       {getScaleRateX(20), getScaleRateY(458)}},
      {"best caption",
       scene->m_lbl_best_score,
       2.1,
       0.3,
       {getScaleRateX(-200), getScaleRateY(527)},
       {getScaleRateX(20), getScaleRateY(527)}},
  };
  struct Growth {
    const char* name;
    engine::Node* node;
    double wait;
  };
  const Growth growths[] = {{"OK", scene->m_btn_ok, 2.4},
                            {"Facebook", scene->m_btn_fb, 2.7},
                            {"Twitter", scene->m_btn_tw, 2.7}};

  // The panel's actions were started by the sweep's last callback, during the action pass of
  // the frame just stepped: they run from the next frame on.
  const double frame = 1.0 / 60;
  // Turns a time since the panel's start into the step still to go. It can only move forward,
  // which is why the moments are sorted before use.
  double now = 0;
  auto at = [&](double t) {
    advance(t - now);
    now = t;
  };
  std::vector<double> moments;
  for (const Move& m : moves) {
    // Each item is looked at one frame before it may start and again when it must have arrived:
    // the score value at about 1.683 s and at 2.4 s.
    moments.push_back(m.wait - frame);
    moments.push_back(m.wait + m.duration);
  }
  for (const Growth& g : growths) {
    moments.push_back(g.wait - frame);
    moments.push_back(g.wait + 0.5);
  }
  std::sort(moments.begin(), moments.end());
  for (double t : moments) {
    at(t);
    for (const Move& m : moves) {
      SCOPED_TRACE(std::string(m.name) + " at " + std::to_string(t));
      // Every node is checked at every moment, but one that is under way matches neither branch,
      // so its path between the two ends is left open.
      if (t < m.wait) {
        EXPECT_EQ(m.node->getPosition(), m.from);
      } else if (t >= m.wait + m.duration) {
        EXPECT_NEAR(m.node->getPosition().x, m.to.x, 0.01);
        EXPECT_NEAR(m.node->getPosition().y, m.to.y, 0.01);
      }
    }
    for (const Growth& g : growths) {
      SCOPED_TRACE(std::string(g.name) + " at " + std::to_string(t));
      if (t < g.wait) {
        EXPECT_EQ(g.node->getScale(), 0.0f);
      } else if (t >= g.wait + 0.5) {
        // Buttons grow from nothing to the screen's own scale, not to 1.
        EXPECT_NEAR(g.node->getScale(), SX, 1e-5);
      }
    }
  }
  EXPECT_EQ(scene->m_lbl_cur_score_val->getString(), nineDigits(scene->m_score));
}

}  // namespace
