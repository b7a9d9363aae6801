// The first fill, refills and falling pieces, on the live play scene and its virtual clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Director.h"
#include "engine/Scheduler.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

using testsupport::at;
using testsupport::pieceIn;

// Fine frames resolve the timings to the millisecond.
constexpr double kFine = 0.001;
// An action started by a callback is first stepped in the next frame.
constexpr double kSlack = 0.0025;

int landingSounds(const std::vector<std::string>& effects) {
  return static_cast<int>(std::count(effects.begin(), effects.end(), "sound/se_fall.wav"));
}

// Every occupied cell shows its own sprite, and no free sprite stands in an occupied cell.
void expectSpritesConsistent(GameScene* scene) {
  std::set<int> shown;
  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    if (cell.piece_state) {
      EXPECT_TRUE(shown.insert(cell.piece_idx).second)
          << "sprite " << cell.piece_idx << " stands in two cells, one of them " << idx;
    }
  }
  ASSERT_GE(scene->m_new_buffer_cnt, 0);
  ASSERT_LE(scene->m_new_buffer_cnt, 48);
  std::set<int> free;
  for (int i = 0; i < scene->m_new_buffer_cnt; ++i) {
    const int sprite = scene->m_new_piece_buffer[i];
    EXPECT_TRUE(free.insert(sprite).second) << "sprite " << sprite << " is free twice";
    EXPECT_FALSE(shown.count(sprite)) << "free sprite " << sprite << " stands in a cell";
  }
}

class FirstFillTest : public testsupport::GameScreenTest {};

TEST_P(FirstFillTest, ReleasesEveryColumnBottomUpEvery035SecondsAndChecksAt385) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  auto anyVisible = [scene] {
    return std::any_of(std::begin(scene->m_ary_pieces), std::end(scene->m_ary_pieces),
                       [](const Piece* p) { return p->isVisible(); });
  };
  // The banner runs 2.7 s from the start of the scene; startPlay has waited out 0.3 s of it.
  const double banner = stepUntil(anyVisible, 3.0, kFine);
  ASSERT_GE(banner, 0);
  EXPECT_NEAR(banner, 2.4, kSlack);

  // Every cell has its piece, stacked above its column: cell (j, k) waits at row 8 + k.
  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    ASSERT_TRUE(cell.piece_state) << idx;
    const Piece* piece = scene->m_ary_pieces[cell.piece_idx];
    const engine::Vec2 above = cellCentre(cellColumn(idx), 8 + cellRow(idx), scene->m_pos_y);
    EXPECT_EQ(piece->getPosition(), above) << idx;
    EXPECT_FLOAT_EQ(piece->getRotation(), 0) << idx;
    EXPECT_EQ(piece->getColor(), pieceTint(cell.color));
    EXPECT_TRUE(cell.color == scene->m_ary_colors[0] || cell.color == scene->m_ary_colors[1] ||
                cell.color == scene->m_ary_colors[2]);
  }
  expectSpritesConsistent(scene);
  EXPECT_EQ(scene->m_new_buffer_cnt, 0);

  // Follow every piece: when it starts to move, when it is marked falling, when it lands.
  std::map<int, double> started, marked, landed;
  double check = -1;
  std::vector<engine::Vec2> last(48);
  for (int s = 0; s < 48; ++s) {
    last[s] = scene->m_ary_pieces[s]->getPosition();
  }
  double t = 0;
  bool wasMoving[48] = {};
  while (t < 4.5) {
    step(kFine);
    t += kFine;
    for (int s = 0; s < 48; ++s) {
      const Piece* piece = scene->m_ary_pieces[s];
      if (!started.count(s) && !(piece->getPosition() == last[s])) {
        started[s] = t;
      }
      if (piece->m_move_state && !wasMoving[s]) {
        marked[s] = t;
      }
      if (!piece->m_move_state && wasMoving[s]) {
        landed[s] = t;
      }
      wasMoving[s] = piece->m_move_state;
    }
    if (check < 0 && scene->m_in_idx != 0) {
      check = t;
    }
  }

  for (int idx = 0; idx < 48; ++idx) {
    const int sprite = scene->m_ary_piece_info[idx].piece_idx;
    const int row = cellRow(idx);
    const double release = 0.35 * (row + 1);
    ASSERT_TRUE(started.count(sprite)) << idx;
    EXPECT_NEAR(started[sprite], release + kFine, kSlack) << "cell " << idx;
    if (row < 7) {
      // Falling from the moment it is dealt, so that no touch turns it before it lands; then
      // nine rows of timing (one more than travelled) at 0.35 of 0.085 s each.
      EXPECT_NEAR(marked[sprite], kFine, kSlack) << "cell " << idx;
      EXPECT_NEAR(landed[sprite] - release, 9 * 0.085 * 0.35, kSlack) << "cell " << idx;
    } else {
      EXPECT_FALSE(marked.count(sprite)) << "the top piece is never marked falling";
    }
  }
  EXPECT_NEAR(check, 2.8 + 1.05, kSlack);

  // Landed on their cells; the top row is drawn pointing up whatever its direction.
  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene->m_ary_piece_info[idx];
    const Piece* piece = scene->m_ary_pieces[cell.piece_idx];
    if (scene->m_matched_state[idx]) {
      continue;  // taken by a group of the first check
    }
    EXPECT_EQ(piece->getPosition(), cellCentre(cellColumn(idx), cellRow(idx), scene->m_pos_y))
        << idx;
    EXPECT_FLOAT_EQ(piece->getRotation(),
                    cellRow(idx) == 7 ? 0.0f : static_cast<float>(cell.direction * 90))
        << idx;
  }
  EXPECT_EQ(landingSounds(effects()), 42) << "every piece but the top ones lands with a sound";
}

TEST_P(FirstFillTest, TheTopPieceSinksBelowItsCellAndSettles) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  ASSERT_GE(stepUntil([scene] { return scene->m_ary_pieces[0]->isVisible(); }, 3.0, kFine), 0);
  const Piece* top = pieceIn(scene, at(2, 7));
  const engine::Vec2 cell = cellCentre(2, 7, scene->m_pos_y);
  // Released at 2.8 s; sinks for twice its fall time, then rises for 0.35 s.
  const double sink = 2 * 9 * 0.085 * 0.35;
  advance(2.8 + sink);
  EXPECT_NEAR(top->getPosition().y, cell.y - getScaleRateX(21), 1.5);
  advance(0.35 + 1.0 / 60);
  EXPECT_EQ(top->getPosition(), cell);
}

class RefillTest : public testsupport::SettledPlayTest {
 protected:
  void SetUp() override {
    testsupport::SettledPlayTest::SetUp();
    ASSERT_FALSE(HasFatalFailure());
    effectsBefore_ = effects().size();
  }

  std::vector<std::string> newEffects() const {
    const std::vector<std::string> all = effects();
    return {all.begin() + static_cast<long>(effectsBefore_), all.end()};
  }

  // Steps fine frames until no piece is falling; the seconds it took.
  double untilLanded(double limit = 2) {
    GameScene* scene = scene_;
    return stepUntil(
        [scene] {
          return std::none_of(std::begin(scene->m_ary_pieces), std::end(scene->m_ary_pieces),
                              [](const Piece* p) { return p->m_move_state; });
        },
        limit, kFine);
  }

  size_t effectsBefore_ = 0;
};

TEST_F(RefillTest, ColumnWithOnlyItsBottomCellEmpty) {
  setBoardWith({{at(0, 0), ".."}});
  PIECE_INFO before[48];
  std::copy(std::begin(scene_->m_ary_piece_info), std::end(scene_->m_ary_piece_info), before);
  const int freed = before[at(0, 0)].piece_idx;
  const int checksBefore = scene_->m_in_idx;
  scene_->m_end_tm = 2.5f;

  scene_->createNewPieces(false);

  EXPECT_EQ(scene_->m_end_tm, 0.0f);
  for (int row = 0; row < 7; ++row) {
    const PIECE_INFO& cell = scene_->m_ary_piece_info[at(0, row)];
    EXPECT_EQ(cell.piece_idx, before[at(0, row + 1)].piece_idx) << "row " << row;
    EXPECT_EQ(cell.color, before[at(0, row + 1)].color);
    EXPECT_TRUE(pieceIn(scene_, at(0, row))->m_move_state) << "row " << row;
  }
  // The freed sprite comes back as the new piece of the top cell, from just above the board.
  const PIECE_INFO& top = scene_->m_ary_piece_info[at(0, 7)];
  EXPECT_TRUE(top.piece_state);
  EXPECT_EQ(top.piece_idx, freed);
  Piece* fresh = scene_->m_ary_pieces[freed];
  EXPECT_TRUE(fresh->isVisible());
  EXPECT_EQ(fresh->getOpacity(), 255);
  EXPECT_EQ(fresh->getPosition(), cellCentre(0, 8, scene_->m_pos_y));
  EXPECT_FALSE(fresh->m_move_state) << "the top piece is never marked falling";
  EXPECT_EQ(scene_->m_new_buffer_cnt, 0);
  for (int idx = 0; idx < 48; ++idx) {
    if (cellColumn(idx) != 0) {
      EXPECT_EQ(scene_->m_ary_piece_info[idx].piece_idx, before[idx].piece_idx) << idx;
      EXPECT_FALSE(pieceIn(scene_, idx)->m_move_state) << idx;
    }
  }

  // One row of fall takes 0.085 s.
  EXPECT_NEAR(untilLanded(), 0.085, kSlack);
  for (int row = 0; row < 7; ++row) {
    EXPECT_EQ(pieceIn(scene_, at(0, row))->getPosition(), cellCentre(0, row, scene_->m_pos_y));
  }
  EXPECT_EQ(landingSounds(newEffects()), 7);
  // The new piece: two rows of timing (0.17 s), sinking for twice that, then 0.35 s back up.
  advance(0.34 - 0.085);
  EXPECT_NEAR(fresh->getPosition().y, cellCentre(0, 7, scene_->m_pos_y).y - 21, 1.0);
  advance(0.35 + 1.0 / 60);
  EXPECT_EQ(fresh->getPosition(), cellCentre(0, 7, scene_->m_pos_y));
  EXPECT_EQ(landingSounds(newEffects()), 7) << "the new piece lands without a sound";

  // The check follows 1.05 s after the refill.
  EXPECT_EQ(scene_->m_in_idx, checksBefore);
  advance(1.05 - 0.34 - 0.35 - 1.0 / 60 + 0.02);
  EXPECT_EQ(scene_->m_in_idx, (checksBefore + 1) % 50);
  expectSpritesConsistent(scene_);
}

TEST_F(RefillTest, PiecesFallAsManyRowsAsThereAreHolesBelowThem) {
  setBoardWith({{at(3, 0), ".."}, {at(3, 1), ".."}, {at(3, 2), ".."}});
  const int falling = scene_->m_ary_piece_info[at(3, 3)].piece_idx;
  scene_->createNewPieces(false);
  EXPECT_EQ(scene_->m_ary_piece_info[at(3, 0)].piece_idx, falling);
  const Piece* piece = scene_->m_ary_pieces[falling];
  EXPECT_NEAR(stepUntil([piece] { return !piece->m_move_state; }, 1, kFine), 3 * 0.085, kSlack);
  // Three new pieces, all with the timing of four rows, so they keep their spacing.
  for (int row = 5; row <= 7; ++row) {
    EXPECT_TRUE(scene_->m_ary_piece_info[at(3, row)].piece_state) << row;
  }
  EXPECT_NEAR(untilLanded() + 3 * 0.085, 4 * 0.085, kSlack);
  expectSpritesConsistent(scene_);
}

struct BlockerCase {
  const char* what;
  bool pending;  // a blinking member of a pending group; otherwise vanishing
};

class RefillBlockerTest : public RefillTest, public ::testing::WithParamInterface<BlockerCase> {};

// A blinking or vanishing piece holds up everything above it, and the cells between the
// fallen pieces and it stay empty until it is gone.
TEST_P(RefillBlockerTest, NothingFallsPastABlocker) {
  setBoardWith({{at(0, 0), ".."}, {at(0, 1), ".."}});
  Piece* blocker = pieceIn(scene_, at(0, 3));
  (GetParam().pending ? blocker->m_action_state : blocker->m_score_animation_state) = true;
  // The blocker's own group keeps a check in progress.
  scene_->m_group_cnt = 1;
  PIECE_INFO before[48];
  std::copy(std::begin(scene_->m_ary_piece_info), std::end(scene_->m_ary_piece_info), before);
  std::vector<engine::Vec2> positions;
  for (const Piece* p : scene_->m_ary_pieces) {
    positions.push_back(p->getPosition());
  }

  scene_->createNewPieces(false);

  EXPECT_EQ(scene_->m_ary_piece_info[at(0, 0)].piece_idx, before[at(0, 2)].piece_idx);
  EXPECT_TRUE(scene_->m_ary_piece_info[at(0, 0)].piece_state);
  EXPECT_FALSE(scene_->m_ary_piece_info[at(0, 1)].piece_state);
  EXPECT_FALSE(scene_->m_ary_piece_info[at(0, 2)].piece_state);
  for (int row = 3; row <= 7; ++row) {
    EXPECT_EQ(scene_->m_ary_piece_info[at(0, row)].piece_idx, before[at(0, row)].piece_idx);
    EXPECT_TRUE(scene_->m_ary_piece_info[at(0, row)].piece_state);
  }
  EXPECT_EQ(scene_->m_new_buffer_cnt, 2) << "no new piece enters the blocked column";

  EXPECT_NEAR(untilLanded(), 2 * 0.085, kSlack);
  for (int row = 3; row <= 7; ++row) {
    const int sprite = before[at(0, row)].piece_idx;
    EXPECT_EQ(scene_->m_ary_pieces[sprite]->getPosition(), positions[sprite]) << "row " << row;
  }
  expectSpritesConsistent(scene_);

  // Once the blocker is gone the next refill fills the column again.
  blocker->m_action_state = false;
  blocker->m_score_animation_state = false;
  scene_->createNewPieces(false);
  for (int idx = 0; idx < 42; ++idx) {
    EXPECT_TRUE(scene_->m_ary_piece_info[idx].piece_state) << idx;
  }
  EXPECT_EQ(scene_->m_new_buffer_cnt, 0);
  expectSpritesConsistent(scene_);
  ASSERT_GE(untilLanded(), 0);
  for (int idx = 0; idx < 42; ++idx) {
    EXPECT_TRUE(pieceIn(scene_, idx)->isVisible()) << idx;
  }
}

INSTANTIATE_TEST_SUITE_P(Blockers, RefillBlockerTest,
                         ::testing::Values(BlockerCase{"blinking", true},
                                           BlockerCase{"vanishing", false}),
                         [](const auto& info) { return std::string(info.param.what); });

TEST_F(RefillTest, TwoRefillsWithinOneSecondDealTheSamePieces) {
  // Start just after a whole second so that the next 0.5 s stay within it.
  const double now = director().getTotalTime();
  advance(std::ceil(now + 1e-9) - now + 0.05);
  auto dealRow = [this](int row) {
    std::vector<std::pair<int, int>> dealt;
    std::vector<std::pair<int, std::string>> holes;
    for (int column = 0; column < 6; ++column) {
      holes.push_back({at(column, row), ".."});
    }
    setBoardWith(holes);
    scene_->createNewPieces(false);
    for (int column = 0; column < 6; ++column) {
      const PIECE_INFO& cell = scene_->m_ary_piece_info[at(column, 7)];
      dealt.push_back({cell.color, cell.direction});
    }
    return dealt;
  };
  const auto first = dealRow(0);
  advance(0.3);
  const auto second = dealRow(2);
  EXPECT_EQ(second, first);
  advance(1.0);
  const auto nextSecond = dealRow(0);
  EXPECT_NE(nextSecond, first) << "a refill in another second deals other pieces";
}

TEST_F(RefillTest, WhilePausedARefillDoesNothing) {
  setBoardWith({{at(2, 0), ".."}, {at(4, 3), ".."}});
  scene_->m_pause_state = true;
  scene_->m_end_tm = 1.5f;
  PIECE_INFO before[48];
  std::copy(std::begin(scene_->m_ary_piece_info), std::end(scene_->m_ary_piece_info), before);
  const int actions = director().getActionManager().size();

  scene_->createNewPieces(false);

  for (int idx = 0; idx < 48; ++idx) {
    EXPECT_EQ(scene_->m_ary_piece_info[idx].piece_idx, before[idx].piece_idx) << idx;
    EXPECT_EQ(scene_->m_ary_piece_info[idx].piece_state, before[idx].piece_state) << idx;
  }
  EXPECT_EQ(scene_->m_new_buffer_cnt, 0);
  EXPECT_EQ(scene_->m_end_tm, 1.5f);
  EXPECT_EQ(director().getActionManager().size(), actions);
}

TEST_F(RefillTest, AfterTheClockRanOutPiecesFallButNoneAreDealt) {
  setBoardWith({{at(1, 0), ".."}, {at(1, 3), ".."}});
  PIECE_INFO before[48];
  std::copy(std::begin(scene_->m_ary_piece_info), std::end(scene_->m_ary_piece_info), before);
  scene_->m_gameover_state = true;

  scene_->createNewPieces(false);

  const int fromRows[6] = {1, 2, 4, 5, 6, 7};
  for (int row = 0; row < 6; ++row) {
    EXPECT_EQ(scene_->m_ary_piece_info[at(1, row)].piece_idx,
              before[at(1, fromRows[row])].piece_idx)
        << "row " << row;
    EXPECT_TRUE(scene_->m_ary_piece_info[at(1, row)].piece_state);
  }
  EXPECT_FALSE(scene_->m_ary_piece_info[at(1, 6)].piece_state);
  EXPECT_FALSE(scene_->m_ary_piece_info[at(1, 7)].piece_state);
  EXPECT_EQ(scene_->m_new_buffer_cnt, 2);
  expectSpritesConsistent(scene_);
  ASSERT_GE(untilLanded(), 0);
  EXPECT_FALSE(scene_->m_ary_pieces[before[at(1, 0)].piece_idx]->isVisible());
  EXPECT_FALSE(scene_->m_ary_pieces[before[at(1, 3)].piece_idx]->isVisible());
}

TEST_F(RefillTest, APieceMovedWhileTurningStopsAndKeepsItsOldDirection) {
  setBoardWith({{at(2, 0), ".."}, {at(2, 1), "B>"}});
  Piece* turning = pieceIn(scene_, at(2, 1));
  tapCell(at(2, 1));
  tapCell(at(2, 1));  // one more quarter turn queued
  advance(0.15);
  ASSERT_TRUE(turning->rotation_state);
  scene_->m_score_weight = 7;
  const size_t turnSounds = audio().effects().size();

  scene_->createNewPieces(false);

  EXPECT_EQ(pieceIn(scene_, at(2, 0)), turning);
  EXPECT_FALSE(turning->rotation_state);
  EXPECT_EQ(turning->m_rotation_cnt, 0);
  EXPECT_FLOAT_EQ(turning->getScale(), getScaleValX());
  EXPECT_FLOAT_EQ(turning->getRotation(), 90);
  EXPECT_EQ(scene_->m_ary_piece_info[at(2, 0)].direction, PIECE_DIRECTION_RIGHT);
  advance(1.1);  // past the refill's check
  EXPECT_FLOAT_EQ(turning->getRotation(), 90);
  EXPECT_EQ(scene_->m_ary_piece_info[at(2, 0)].direction, PIECE_DIRECTION_RIGHT);
  // A completed turn would have set the chain factor back to 0 before its own check.
  EXPECT_EQ(scene_->m_score_weight, 8) << "only the refill's check ran";
  const std::vector<std::string> all = audio().effects();
  EXPECT_EQ(
      std::count(all.begin() + static_cast<long>(turnSounds), all.end(), "sound/se_rotation.mp3"),
      0);
}

TEST_F(RefillTest, ARefillRedrawsTheLinksOfThePlayArea) {
  setBoardWith({{at(4, 5), "B>"}, {at(5, 5), "B<"}, {at(0, 0), ".."}});
  Piece* left = pieceIn(scene_, at(4, 5));
  ASSERT_EQ(textureName(left), "piece_normal.png");
  scene_->createNewPieces(false);
  EXPECT_EQ(textureName(left), "piece_long.png");
  EXPECT_EQ(textureName(pieceIn(scene_, at(5, 5))), "piece_long.png");
}

INSTANTIATE_TEST_SUITE_P(Screens, FirstFillTest,
                         ::testing::Values(testsupport::kDesignPage, testsupport::kFourByThree),
                         testsupport::screenName);

}  // namespace
