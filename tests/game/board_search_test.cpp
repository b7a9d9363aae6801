// The connection test and the closed-group search, on boards set cell by cell while the play
// scene's banner is still running (no clock, no refill, no periodic refresh).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "GameScene.h"
#include "Piece.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

using testsupport::at;

using Cells = std::vector<std::pair<int, std::string>>;

class BoardSearchTest : public testsupport::PlaySceneTest {
 protected:
  // A check starts as the turn and the refill start one.
  void beginCheck() {
    scene_->m_start_cnt[scene_->m_in_idx] = 0;
    scene_->m_matched_cnt[scene_->m_in_idx] = 0;
  }

  std::set<int> slotCells(int slot) const {
    return {scene_->m_matched_pieces[slot],
            scene_->m_matched_pieces[slot] + scene_->m_matched_cnt[slot]};
  }

  // Marks cells as members of a pending group recorded in another slot.
  void markPendingGroup(int slot, const std::vector<int>& cells) {
    scene_->m_matched_cnt[slot] = 0;
    for (int idx : cells) {
      scene_->m_matched_state[idx] = true;
      scene_->m_matched_pieces[slot][scene_->m_matched_cnt[slot]++] = idx;
    }
    scene_->m_group_state[slot] = true;
  }
};

TEST_F(BoardSearchTest, ConnectionNeedsColourOccupancyPlayAreaAndOnePointer) {
  const struct Case {
    const char* what;
    Cells cells;
    int first, second;
    bool connected;
  } cases[] = {
      {"pointing at each other", {{0, "R>"}, {1, "R<"}}, 0, 1, true},
      {"only the left one points", {{0, "R>"}, {1, "R^"}}, 0, 1, true},
      {"only the upper one points", {{0, "R^"}, {6, "R^"}}, 6, 0, true},
      {"only the lower one points down", {{0, "Rv"}, {6, "Rv"}}, 0, 6, true},
      {"neither points", {{0, "R^"}, {1, "Rv"}}, 0, 1, false},
      {"pointing away from each other", {{0, "R<"}, {1, "R>"}}, 0, 1, false},
      {"other colour", {{0, "R>"}, {1, "B<"}}, 0, 1, false},
      {"row 6 and row 7", {{at(2, 6), "R^"}, {at(2, 7), "Rv"}}, at(2, 6), at(2, 7), false},
      // Index arithmetic would make these neighbours: the last cell of a row and the first of
      // the next one.
      {"right edge into the next row",
       {{at(5, 0), "R>"}, {at(0, 1), "R<"}},
       at(5, 0),
       at(0, 1),
       false},
      {"left edge into the previous row",
       {{at(0, 2), "R<"}, {at(5, 1), "R^"}},
       at(0, 2),
       at(5, 1),
       false},
  };
  for (const Case& c : cases) {
    setBoardWith(c.cells);
    EXPECT_EQ(scene_->isConnectPieces(c.first, c.second), c.connected) << c.what;
    EXPECT_EQ(scene_->isConnectPieces(c.second, c.first), c.connected) << c.what << ", reversed";
  }
}

TEST_F(BoardSearchTest, AnEmptyCellConnectsToNothingWhateverItsStaleRecordSays) {
  setBoardWith({{0, "R>"}, {1, "R<"}});
  scene_->m_ary_piece_info[1].piece_state = false;  // colour and direction stay red, left
  EXPECT_FALSE(scene_->isConnectPieces(0, 1));
  EXPECT_FALSE(scene_->isConnectPieces(1, 0));
}

TEST_F(BoardSearchTest, ClosedGroupsAndGroupsWithADanglingArrow) {
  const struct Case {
    const char* what;
    Cells cells;
    int start;
    std::set<int> group;  // empty: the search fails
  } cases[] = {
      {"pair pointing at each other", {{0, "R>"}, {1, "R<"}}, 0, {0, 1}},
      {"same pair from its other end", {{0, "R>"}, {1, "R<"}}, 1, {0, 1}},
      {"second piece points at another colour", {{0, "R>"}, {1, "R^"}}, 0, {}},
      {"second piece points at an empty cell", {{0, "R>"}, {1, "R^"}, {7, ".."}}, 0, {}},
      {"right edge: the first cell of the next row is no target",
       {{at(4, 0), "R>"}, {at(5, 0), "R>"}, {at(0, 1), "R^"}},
       at(4, 0),
       {}},
      {"left edge: the last cell of the previous row is no target",
       {{at(5, 0), "R^"}, {at(0, 1), "R<"}, {at(1, 1), "R<"}},
       at(1, 1),
       {}},
      {"bottom edge", {{at(0, 0), "Rv"}, {at(1, 0), "R<"}}, at(1, 0), {}},
      {"row 6 pointing up at a red piece of row 7",
       {{at(0, 6), "R^"}, {at(1, 6), "R<"}, {at(0, 7), "Rv"}},
       at(1, 6),
       {}},
      {"a row 7 piece pointing into a closed pair stays out",
       {{at(4, 6), "R>"}, {at(5, 6), "R<"}, {at(5, 7), "Rv"}},
       at(4, 6),
       {at(4, 6), at(5, 6)}},
      {"ring of four from the bottom left",
       {{at(0, 0), "R^"}, {at(0, 1), "R>"}, {at(1, 1), "Rv"}, {at(1, 0), "R<"}},
       at(0, 0),
       {at(0, 0), at(0, 1), at(1, 1), at(1, 0)}},
      {"ring of four from the top right",
       {{at(0, 0), "R^"}, {at(0, 1), "R>"}, {at(1, 1), "Rv"}, {at(1, 0), "R<"}},
       at(1, 1),
       {at(0, 0), at(0, 1), at(1, 1), at(1, 0)}},
      {"a chain closed at its end", {{15, "R>"}, {16, "R>"}, {17, "R<"}}, 15, {15, 16, 17}},
      {"a chain with a dangling middle",
       {{15, "R>"}, {16, "R^"}, {22, "R>"}, {23, "Rv"}, {17, "R>"}},
       15,
       {}},
      {"a blue piece beside a red pair does not join",
       {{0, "R>"}, {1, "R<"}, {2, "B<"}, {3, "B<"}},
       0,
       {0, 1}},
  };
  for (const Case& c : cases) {
    setBoardWith(c.cells);
    beginCheck();
    scene_->m_score_weight = 0;
    const bool recorded = scene_->checkPiece(c.start);
    EXPECT_EQ(recorded, !c.group.empty()) << c.what;
    EXPECT_EQ(slotCells(0), c.group) << c.what;
    EXPECT_EQ(scene_->m_start_cnt[0], recorded ? 1 : 0) << c.what;
    if (recorded) {
      EXPECT_EQ(scene_->m_start_pieces[0][0], c.start) << c.what;
      EXPECT_EQ(scene_->m_score_val[0][0], static_cast<int>(c.group.size())) << c.what;
      EXPECT_TRUE(scene_->m_group_state[0]) << c.what;
    }
    for (int idx = 0; idx < 48; ++idx) {
      EXPECT_EQ(scene_->m_matched_state[idx], c.group.count(idx) == 1) << c.what << ", " << idx;
    }
    std::fill(std::begin(scene_->m_matched_state), std::end(scene_->m_matched_state), false);
    scene_->m_group_state[0] = false;
  }
}

TEST_F(BoardSearchTest, PointsBaseIsTheChainFactorTimesTheGroupsOwnCells) {
  setBoardWith({{15, "R>"}, {16, "R>"}, {17, "R<"}});
  beginCheck();
  scene_->m_score_weight = 2;
  ASSERT_TRUE(scene_->checkPiece(16));
  EXPECT_EQ(scene_->m_score_val[0][0], 3 * 3);
}

TEST_F(BoardSearchTest, BadgeSitsInTheMiddleOfTheGroupsBoxTruncatedToDesignUnits) {
  struct Case {
    const char* what;
    Cells cells;
    float x, y;
  } cases[] = {
      // One cell wide and high: exactly the centre of column 4, row 2.
      {"row of three", {{15, "R>"}, {16, "R>"}, {17, "R<"}}, 481, 245 + 214},
      // Two by two: the middle is 106.5 by 53.5 design units, truncated.
      {"ring of four",
       {{at(0, 0), "R^"}, {at(0, 1), "R>"}, {at(1, 1), "Rv"}, {at(1, 0), "R<"}},
       106,
       245 + 53},
      {"column of two", {{at(3, 4), "R^"}, {at(3, 5), "Rv"}}, 374, 245 + 481},
  };
  for (const Case& c : cases) {
    setBoardWith(c.cells);
    beginCheck();
    ASSERT_TRUE(scene_->checkPiece(c.cells[0].first)) << c.what;
    EXPECT_FLOAT_EQ(scene_->m_score_pos[0][0].x, c.x) << c.what;
    EXPECT_FLOAT_EQ(scene_->m_score_pos[0][0].y, c.y) << c.what;
    std::fill(std::begin(scene_->m_matched_state), std::end(scene_->m_matched_state), false);
  }
}

TEST_F(BoardSearchTest, ACheckedCellOrAnEmptyCellIsNotSearched) {
  setBoardWith({{0, "R>"}, {1, "R<"}, {2, ".."}});
  beginCheck();
  scene_->m_matched_state[0] = true;
  EXPECT_FALSE(scene_->checkPiece(0));
  EXPECT_FALSE(scene_->checkPiece(2));
  EXPECT_EQ(scene_->m_matched_cnt[0], 0);
}

// The search walks several cells before it finds the dangling arrow; everything it marked on
// the way must be put back, including around a pending group of another slot and a group
// already recorded in this check.
TEST_F(BoardSearchTest, AFailedSearchRestoresEveryFlagAndCountExactly) {
  setBoardWith({{0, "R>"},
                {1, "R>"},
                {2, "R>"},
                {3, "R^"},
                {8, "Rv"},
                {20, "R>"},
                {21, "R<"},
                {30, "B>"},
                {31, "B<"}});
  markPendingGroup(5, {20, 21});
  beginCheck();
  ASSERT_TRUE(scene_->checkPiece(30));  // a group recorded earlier in the same check
  ASSERT_EQ(scene_->m_matched_cnt[0], 2);

  bool matchedState[48];
  std::memcpy(matchedState, scene_->m_matched_state, sizeof matchedState);
  int matchedCnt[50];
  std::memcpy(matchedCnt, scene_->m_matched_cnt, sizeof matchedCnt);
  int startCnt[50];
  std::memcpy(startCnt, scene_->m_start_cnt, sizeof startCnt);
  bool groupState[50];
  std::memcpy(groupState, scene_->m_group_state, sizeof groupState);
  static int scoreVal[50][48];
  std::memcpy(scoreVal, scene_->m_score_val, sizeof scoreVal);
  static int startPieces[50][48];
  std::memcpy(startPieces, scene_->m_start_pieces, sizeof startPieces);
  static engine::Vec2 scorePos[50][48];
  std::copy(&scene_->m_score_pos[0][0], &scene_->m_score_pos[0][0] + 50 * 48, &scorePos[0][0]);
  const std::vector<int> recorded(scene_->m_matched_pieces[0], scene_->m_matched_pieces[0] + 2);

  EXPECT_FALSE(scene_->checkPiece(0));  // 0 -> 1 -> 2 -> 3, and 8 points down into 2

  EXPECT_EQ(std::memcmp(matchedState, scene_->m_matched_state, sizeof matchedState), 0);
  EXPECT_EQ(std::memcmp(matchedCnt, scene_->m_matched_cnt, sizeof matchedCnt), 0);
  EXPECT_EQ(std::memcmp(startCnt, scene_->m_start_cnt, sizeof startCnt), 0);
  EXPECT_EQ(std::memcmp(groupState, scene_->m_group_state, sizeof groupState), 0);
  EXPECT_EQ(std::memcmp(scoreVal, scene_->m_score_val, sizeof scoreVal), 0);
  EXPECT_EQ(std::memcmp(startPieces, scene_->m_start_pieces, sizeof startPieces), 0);
  EXPECT_TRUE(std::equal(&scorePos[0][0], &scorePos[0][0] + 50 * 48, &scene_->m_score_pos[0][0]));
  EXPECT_EQ(std::vector<int>(scene_->m_matched_pieces[0], scene_->m_matched_pieces[0] + 2),
            recorded);
  // The same cells are found again by the next search: nothing stayed marked.
  setCell(3, PIECE_COLOR_Red, PIECE_DIRECTION_LEFT);
  EXPECT_TRUE(scene_->checkPiece(0));
  EXPECT_EQ(slotCells(0), (std::set<int>{30, 31, 0, 1, 2, 3, 8}));
}

// A piece that points at a member of a pending group of an earlier slot, with nothing else to
// connect to, is a group of one cell: it fails on its own, and is recorded once another group
// has been recorded in the same check (the size test counts the whole slot).
TEST_F(BoardSearchTest, OneCellGroupAfterAnotherGroupOfTheSameCheck) {
  setBoardWith({{20, "R>"}, {21, "R<"}, {14, "R^"}, {0, "B>"}, {1, "B<"}});
  markPendingGroup(7, {20, 21});
  scene_->m_in_idx = 3;
  scene_->m_score_weight = 2;
  beginCheck();

  EXPECT_FALSE(scene_->checkPiece(14)) << "alone in an empty slot it is too small";
  EXPECT_EQ(scene_->m_matched_cnt[3], 0);
  EXPECT_FALSE(scene_->m_matched_state[14]);

  ASSERT_TRUE(scene_->checkPiece(0));
  ASSERT_TRUE(scene_->checkPiece(14));
  EXPECT_EQ(scene_->m_start_cnt[3], 2);
  EXPECT_EQ(scene_->m_start_pieces[3][1], 14);
  EXPECT_EQ(scene_->m_score_val[3][0], 3 * 2);
  EXPECT_EQ(scene_->m_score_val[3][1], 3 * 1);
  EXPECT_FLOAT_EQ(scene_->m_score_pos[3][1].x, 267);
  EXPECT_FLOAT_EQ(scene_->m_score_pos[3][1].y, 245 + 214);
  EXPECT_EQ(slotCells(3), (std::set<int>{0, 1, 14}));
  EXPECT_EQ(slotCells(7), (std::set<int>{20, 21})) << "the pending group is left alone";
}

// On a screen wider than the design page the board moves up by the scene's shift.
class BoardSearchWideScreenTest : public testsupport::GameTest {
 protected:
  BoardSearchWideScreenTest() : GameTest(768, 1024) {}
};

TEST_F(BoardSearchWideScreenTest, BadgePositionScalesAndFollowsTheBoardsShift) {
  GameScene* scene = startPlay();
  ASSERT_NE(scene, nullptr);
  ASSERT_EQ(scene->m_pos_y, 109);
  setBoardWith({{at(0, 0), "R^"}, {at(0, 1), "R>"}, {at(1, 1), "Rv"}, {at(1, 0), "R<"}});
  scene->m_start_cnt[0] = 0;
  scene->m_matched_cnt[0] = 0;
  ASSERT_TRUE(scene->checkPiece(at(1, 0)));
  // 106 and 53 design units at 1.2 pixels each, below the top by 891 units, plus the shift.
  EXPECT_NEAR(scene->m_score_pos[0][0].x, 127.2, 1e-3);
  EXPECT_NEAR(scene->m_score_pos[0][0].y, 1024 - 1069.2 + 63.6 + 109, 1e-3);
}

}  // namespace
