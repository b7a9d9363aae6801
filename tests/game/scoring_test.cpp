// Points, bonus seconds and the three badges; a finished group cleared; a group made by a
// turn and the chain that follows it, on the clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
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
using testsupport::countOf;
using testsupport::pieceIn;

constexpr double kFine = 0.001;
constexpr double kSlack = 0.0025;

// Scoring calls made directly on a play scene whose banner still runs.
class ScoringTest : public testsupport::PlaySceneScreenTest {
 protected:
  void recordEntry(int slot, int num, int value, engine::Vec2 position) {
    scene_->m_group_state[slot] = true;
    scene_->m_score_val[slot][num] = value;
    scene_->m_score_pos[slot][num] = position;
  }
};

TEST_P(ScoringTest, PointsBonusSecondsAndBadgeSizeByValue) {
  const float SX = getScaleValX();
  const float H = static_cast<float>(getScreenHeight());
  const struct {
    int value, points, bonus;
    float scale;
  } cases[] = {
      {2, 100, 0, 1.45f},   {3, 300, 0, 1.55f},   {4, 500, 1, 1.65f},   {5, 700, 2, 1.75f},
      {6, 900, 3, 1.85f},   {7, 1100, 4, 1.95f},  {8, 1300, 5, 2.05f},  {9, 1500, 6, 2.15f},
      {10, 1700, 7, 2.25f}, {11, 1900, 8, 2.25f}, {12, 2100, 9, 2.25f},
  };
  for (const auto& c : cases) {
    const int score = scene_->m_score;
    const float gameTime = scene_->m_game_tm;
    scene_->m_spr_plustime[2]->setVisible(false);
    recordEntry(7, 2, c.value, {300, 500});
    scene_->startScoreAnimation(2, 7);

    EXPECT_EQ(scene_->m_score, score + c.points) << c.value;
    char text[16];
    std::snprintf(text, sizeof text, "%09d", score + c.points);
    EXPECT_EQ(scene_->lbl_score->getString(), text) << c.value;
    engine::Sprite* badge = scene_->m_spr_scores[2];
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(scene_->m_lbl_scores[2]->getString(),
              std::string("+").append(std::to_string(c.points)));
    EXPECT_NEAR(badge->getScale(), c.scale * SX, 1e-4) << c.value;
    EXPECT_EQ(badge->getPosition(), engine::Vec2(300, 500)) << c.value;

    engine::Sprite* plus = scene_->m_spr_plustime[2];
    EXPECT_EQ(plus->isVisible(), c.bonus > 0) << c.value;
    if (c.bonus > 0) {
      EXPECT_EQ(scene_->m_lbl_plustime[2]->getString(),
                std::string("+").append(std::to_string(c.bonus)) + " SEC");
      EXPECT_FLOAT_EQ(plus->getScale(), 1.5f * SX);
      EXPECT_NEAR(plus->getPosition().y, 500 - 0.06 * H, 1e-3);
      EXPECT_FLOAT_EQ(plus->getPosition().x, 300);
    }
    EXPECT_FLOAT_EQ(scene_->m_game_tm, gameTime - static_cast<float>(c.bonus)) << c.value;
    EXPECT_EQ(scene_->m_rest_tm, 60 - static_cast<int>(scene_->m_game_tm)) << c.value;
  }
  EXPECT_EQ(scene_->m_rest_tm, 60 + 45) << "bonus seconds can lift the clock above 60";
  EXPECT_EQ(scene_->lbl_tm->getString(), "60") << "the time label waits for the clock";
}

TEST_P(ScoringTest, TheBadgeRisesHoldsAndFlattens) {
  const float SX = getScaleValX();
  const float H = static_cast<float>(getScreenHeight());
  recordEntry(3, 0, 6, {200, 400});
  scene_->startScoreAnimation(0, 3);
  engine::Sprite* badge = scene_->m_spr_scores[0];
  const float s = 1.85f * SX;
  advance(0.3);
  EXPECT_NEAR(badge->getPosition().y, 400 + 0.08 * H, 1e-2);
  advance(0.7);
  EXPECT_NEAR(badge->getScale(), s, 1e-4);
  advance(0.3);
  EXPECT_NEAR(badge->getScaleX(), 1.5 * s, 1e-4);
  EXPECT_FLOAT_EQ(badge->getScaleY(), 0);
  EXPECT_TRUE(badge->isVisible()) << "flattened, not hidden";
  // The next use of the badge takes it over from wherever it was.
  recordEntry(4, 0, 2, {100, 100});
  scene_->startScoreAnimation(0, 4);
  EXPECT_EQ(badge->getPosition(), engine::Vec2(100, 100));
  EXPECT_FLOAT_EQ(badge->getScaleY(), 1.45f * SX);
}

TEST_P(ScoringTest, ACancelledGroupScoresNothing) {
  recordEntry(5, 0, 8, {200, 400});
  scene_->m_group_state[5] = false;
  const float gameTime = scene_->m_game_tm;
  scene_->startScoreAnimation(0, 5);
  EXPECT_EQ(scene_->m_score, 0);
  EXPECT_EQ(scene_->lbl_score->getString(), "0000000000");
  EXPECT_FALSE(scene_->m_spr_scores[0]->isVisible());
  EXPECT_FALSE(scene_->m_spr_plustime[0]->isVisible());
  EXPECT_EQ(scene_->m_game_tm, gameTime);
}

TEST_P(ScoringTest, AfterTheClockRanOutGroupsScorePointsButNoTime) {
  scene_->m_gameover_state = true;
  recordEntry(5, 0, 8, {200, 400});
  scene_->startScoreAnimation(0, 5);
  EXPECT_EQ(scene_->m_score, 1300);
  EXPECT_FALSE(scene_->m_spr_plustime[0]->isVisible());
  EXPECT_EQ(scene_->m_game_tm, 0.0f);
  EXPECT_EQ(scene_->m_rest_tm, 60);
}

TEST_P(ScoringTest, TheConnectionCountBadgeStaysOnScreen) {
  const float SX = getScaleValX();
  const float W = static_cast<float>(getScreenWidth());
  engine::Sprite* badge = scene_->m_spr_matched_cnt;
  const int w = static_cast<int>(badge->getContentSize().width * 1.25f * SX);
  ASSERT_GT(w, 0);
  const struct {
    float x, y;
    float shownX, shownY;
  } cases[] = {
      {320.7f, 500.9f, 320, 500},
      {10.5f, 245, static_cast<float>(static_cast<int>(w * 0.5)), 245},  // left edge at 0
      {W - 10.5f, 245, static_cast<float>(static_cast<int>(W - w * 0.5)), 245},
  };
  for (const auto& c : cases) {
    recordEntry(9, 0, 4, {c.x, c.y});
    scene_->showScoreCount(9);
    EXPECT_EQ(badge->getPosition(), engine::Vec2(c.shownX, c.shownY)) << c.x;
    EXPECT_FLOAT_EQ(badge->getScale(), 1.25f * SX);
    EXPECT_TRUE(badge->isVisible());
    EXPECT_EQ(scene_->m_lbl_matched_cnt->getString(), "4 CO-NNECT");
  }
}

TEST_P(ScoringTest, FinishingASlotOutsideTheRingChangesNothing) {
  setBoardWith({});
  for (int idx : {-1, 50, 1000}) {
    const int checks = scene_->m_group_cnt;
    const int actions = director().getActionManager().size();
    scene_->procFinishScoreAnimation(idx);
    EXPECT_EQ(scene_->m_group_cnt, checks) << idx;
    EXPECT_EQ(director().getActionManager().size(), actions) << idx;
    for (int cell = 0; cell < 48; ++cell) {
      EXPECT_TRUE(scene_->m_ary_piece_info[cell].piece_state) << idx << ", " << cell;
    }
  }
}

// A cancelled group never vanishes: the cancel ends the check that found it, once, and a late
// report of its end changes nothing.
TEST_P(ScoringTest, ACancelledSlotEndsItsCheckOnceWhenCancelled) {
  setBoardWith({});
  scene_->m_group_cnt = 2;
  scene_->m_group_state[4] = true;
  scene_->m_matched_cnt[4] = 2;
  scene_->m_matched_pieces[4][0] = 3;
  scene_->m_matched_pieces[4][1] = 4;
  scene_->m_matched_state[3] = scene_->m_matched_state[4] = true;
  scene_->stopGroupAction(4);
  EXPECT_EQ(scene_->m_group_cnt, 1);
  scene_->stopGroupAction(4);
  EXPECT_EQ(scene_->m_group_cnt, 1) << "cancelled already";
  const int actions = director().getActionManager().size();
  scene_->procFinishScoreAnimation(4);
  EXPECT_EQ(scene_->m_group_cnt, 1);
  EXPECT_EQ(director().getActionManager().size(), actions) << "no refill";
  EXPECT_TRUE(scene_->m_ary_piece_info[3].piece_state);
  EXPECT_TRUE(scene_->m_ary_piece_info[4].piece_state);
}

TEST_P(ScoringTest, FinishingASlotEmptiesItsCellsAndRefills) {
  setBoardWith({{3, "R>"}, {4, "R<"}});
  scene_->m_start_cnt[4] = 0;
  scene_->m_matched_cnt[4] = 0;
  scene_->m_in_idx = 4;
  ASSERT_TRUE(scene_->checkPiece(3));
  scene_->procAfterCheckMatchPiece(false, 4);
  Piece* left = pieceIn(scene_, 3);
  Piece* right = pieceIn(scene_, 4);
  left->setScale(0.5f);
  ASSERT_TRUE(left->m_score_animation_state);
  scene_->procFinishScoreAnimation(4);
  EXPECT_EQ(scene_->m_matched_cnt[4], 0);
  EXPECT_EQ(scene_->m_start_cnt[4], 0);
  EXPECT_FALSE(scene_->m_matched_state[3]);
  EXPECT_FALSE(scene_->m_matched_state[4]);
  for (Piece* p : {left, right}) {
    EXPECT_FALSE(p->m_action_state || p->rotation_state || p->m_score_animation_state);
    EXPECT_FLOAT_EQ(p->getScale(), getScaleValX());
  }
  // Refilled at once: the column fell and two new pieces were dealt at the top.
  EXPECT_TRUE(scene_->m_ary_piece_info[3].piece_state);
  EXPECT_TRUE(scene_->m_ary_piece_info[at(3, 7)].piece_state);
  EXPECT_TRUE(scene_->m_ary_piece_info[at(4, 7)].piece_state);
  EXPECT_EQ(scene_->m_new_buffer_cnt, 0);
}

TEST_P(ScoringTest, TheScoreLabelStartsWithTenZeros) {
  EXPECT_EQ(scene_->lbl_score->getString(), "0000000000");
  recordEntry(1, 0, 2, {100, 100});
  scene_->startScoreAnimation(0, 1);
  EXPECT_EQ(scene_->lbl_score->getString(), "000000100");
}

// A check after a refill records one entry per group, and groups of one cell (a piece that
// points into a pending group of another slot) count too: here 27 entries in one check. Each
// entry takes the badges of its own number, so every one of them must exist.
TEST_P(ScoringTest, MoreThanTwentyFourEntriesInOneCheckEachShowTheirBadges) {
  setBoard({
      "-- -- -- -- -- --",  // row 7
      "R> R^ R< R> R^ R<",  //
      "R> R^ R< R> R^ R<",  //
      "R> R^ R< R> R^ R<",  //
      "R> R^ R< R> R^ R<",  //
      "R> R^ R< R> R^ R<",  //
      "Rv R^ R< R> R^ R<",  //
      "R^ R^ R< R> R^ R<",  // row 0
  });
  // Columns 1 and 4 belong to a pending group of another slot.
  for (int row = 0; row < 7; ++row) {
    for (int column : {1, 4}) {
      scene_->m_matched_state[at(column, row)] = true;
    }
  }
  scene_->m_in_idx = 0;
  scene_->m_score_weight = 3;
  const float gameTime = scene_->m_game_tm;

  scene_->refreshPieces();

  ASSERT_EQ(scene_->m_matched_cnt[0], 2 + 26);
  const float H = static_cast<float>(getScreenHeight());
  // Entries in the order found: the pair at the bottom left, then one cell each.
  std::vector<int> starts = {at(0, 0)};
  for (int row = 0; row < 7; ++row) {
    for (int column : {0, 2, 3, 5}) {
      if (column != 0 || row >= 2) {
        starts.push_back(at(column, row));
      }
    }
  }
  ASSERT_EQ(starts.size(), 27u);
  for (int n = 0; n < 27; ++n) {
    const int cell = starts[n];
    ASSERT_NE(scene_->m_spr_scores[n], nullptr) << n;
    ASSERT_NE(scene_->m_spr_plustime[n], nullptr) << n;
    EXPECT_TRUE(scene_->m_spr_scores[n]->isVisible()) << n;
    EXPECT_EQ(scene_->m_lbl_scores[n]->getString(), n == 0 ? "+1300" : "+500") << n;
    EXPECT_TRUE(scene_->m_spr_plustime[n]->isVisible()) << n;
    EXPECT_EQ(scene_->m_lbl_plustime[n]->getString(), n == 0 ? "+5 SEC" : "+1 SEC") << n;
    if (n > 0) {
      const engine::Vec2 centre = cellCentre(cellColumn(cell), cellRow(cell), scene_->m_pos_y);
      // The cell centre, up to rounding: the badge scales the design units in one product.
      EXPECT_NEAR(scene_->m_spr_scores[n]->getPosition().x, centre.x, 1e-3) << n;
      EXPECT_NEAR(scene_->m_spr_scores[n]->getPosition().y, centre.y, 1e-3) << n;
      EXPECT_NEAR(scene_->m_spr_plustime[n]->getPosition().y, centre.y - 0.06 * H, 1e-3) << n;
    }
    EXPECT_EQ(textureName(pieceIn(scene_, cell)), "piece_bomb.png") << n;
  }
  EXPECT_FALSE(scene_->m_spr_scores[27]->isVisible());
  EXPECT_EQ(scene_->m_score, 1300 + 26 * 500);
  EXPECT_FLOAT_EQ(scene_->m_game_tm, gameTime - 5 - 26);
  EXPECT_EQ(scene_->m_rest_tm, 91);
  // Every member vanishes, the first of the slot's list alone speaking for the group.
  int speaking = 0;
  for (int j = 0; j < scene_->m_matched_cnt[0]; ++j) {
    Piece* p = pieceIn(scene_, scene_->m_matched_pieces[0][j]);
    EXPECT_TRUE(p->m_score_animation_state) << j;
    EXPECT_EQ(p->getMatchIdx(), 0);
    speaking += p->m_sound_enable ? 1 : 0;
  }
  EXPECT_EQ(speaking, 1);
  EXPECT_TRUE(pieceIn(scene_, scene_->m_matched_pieces[0][0])->m_sound_enable);
  EXPECT_EQ(scene_->m_in_idx, 1);
  EXPECT_EQ(scene_->m_score_weight, 4);
}

// On the live board: a group made by a turn, then a group that the falling pieces close.
class TurnAndChainTest : public testsupport::SettledPlayTest {};

TEST_F(TurnAndChainTest, AGroupOfThreeMadeByATurnShowsItsCountAtOnceAndScoresLater) {
  setBoardWith({{at(2, 2), "R>"}, {at(3, 2), "R>"}, {at(4, 2), "Rv"}});
  audio().clear();
  const int score = scene_->m_score;
  const float gameTime = scene_->m_game_tm;
  const int slot = scene_->m_in_idx;
  scene_->m_group_state[slot] = false;
  tapCell(at(4, 2));  // down -> left: the row of three closes
  GameScene* scene = scene_;
  const double recorded = stepUntil([scene, slot] { return scene->m_group_state[slot]; }, 1, kFine);
  ASSERT_GE(recorded, 0);
  EXPECT_TRUE(scene_->m_spr_matched_cnt->isVisible());
  EXPECT_EQ(scene_->m_lbl_matched_cnt->getString(), "3 CO-NNECT");
  EXPECT_EQ(countOf(effects(), "sound/se_connect.wav"), 1);
  EXPECT_EQ(textureName(pieceIn(scene_, at(4, 2))), "piece_bomb.png");
  EXPECT_EQ(scene_->m_score, score);
  const double scored = stepUntil([scene, score] { return scene->m_score != score; }, 4, kFine);
  EXPECT_NEAR(scored, 2.9, kSlack);
  EXPECT_EQ(scene_->m_score, score + 300);
  EXPECT_EQ(scene_->m_lbl_scores[0]->getString(), "+300");
  EXPECT_EQ(scene_->m_spr_scores[0]->getPosition(), cellCentre(3, 2, scene_->m_pos_y));
  EXPECT_NEAR(scene_->m_game_tm, gameTime + recorded + scored, 1e-3) << "no bonus for three pieces";
}

// The pair vanishes from column 0; the blue piece above it falls beside its blue partner and
// closes a pair at the refill's check, which scores at once with the chain factor 2.
TEST_F(TurnAndChainTest, FallingPiecesCloseAGroupThatScoresAtOnceWithTheNextFactor) {
  setBoardWith({{at(0, 0), "R^"}, {at(0, 1), "R>"}, {at(0, 3), "B>"}, {at(1, 1), "B<"}});
  const int score = scene_->m_score;
  const int slot = scene_->m_in_idx;
  tapCell(at(0, 1));  // right -> down: the red pair closes
  GameScene* scene = scene_;
  ASSERT_GE(stepUntil([scene, slot] { return scene->m_group_state[slot]; }, 1, kFine), 0);
  EXPECT_EQ(scene_->m_score_weight, 1);
  // 2.9 s: the pair scores; 3.55 s: it has vanished and the board refills; 1.05 s later the
  // refill's check finds the blue pair.
  const int cascade = (slot + 1) % 50;
  scene_->m_group_state[cascade] = false;
  const double found =
      stepUntil([scene, cascade] { return scene->m_group_state[cascade]; }, 6, kFine);
  EXPECT_NEAR(found, 2.65 + 0.9 + 1.05, kSlack);
  EXPECT_EQ(scene_->m_matched_cnt[cascade], 2);
  EXPECT_EQ(scene_->m_score_val[cascade][0], 2 * 2);
  EXPECT_EQ(scene_->m_score, score + 100 + 500) << "the chain's group scored without waiting";
  EXPECT_EQ(scene_->m_lbl_scores[0]->getString(), "+500");
  EXPECT_EQ(scene_->m_lbl_plustime[0]->getString(), "+1 SEC");
  EXPECT_EQ(scene_->m_score_weight, 2);
  EXPECT_TRUE(pieceIn(scene_, at(0, 1))->m_score_animation_state) << "vanishing at once";
  EXPECT_FALSE(pieceIn(scene_, at(0, 1))->m_spr_blink->isVisible()) << "without blinking";
}

INSTANTIATE_TEST_SUITE_P(Screens, ScoringTest,
                         ::testing::Values(testsupport::kDesignPage, testsupport::kFourByThree),
                         testsupport::screenName);

}  // namespace
