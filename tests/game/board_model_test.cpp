// Cell numbering, screen geometry, the palette of a game and the free list, on a play scene
// whose board is still empty (its banner is running, nothing has been dealt yet).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "engine/Clock.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

class BoardModelTest : public testsupport::PlaySceneTest {};

TEST_F(BoardModelTest, SweepOrderWalksColumnsFromTheTopRow) {
  const struct { int idx, cell; } cases[] = {{0, 42}, {7, 0}, {8, 43}, {15, 1}, {40, 47}, {47, 5}};
  for (const auto& c : cases) {
    EXPECT_EQ(scene_->getPieceIdx(c.idx), c.cell) << "sweep position " << c.idx;
  }
  std::set<int> cells;
  for (int idx = 0; idx < 48; ++idx) {
    cells.insert(scene_->getPieceIdx(idx));
  }
  EXPECT_EQ(cells.size(), 48u);
  EXPECT_EQ(*cells.begin(), 0);
  EXPECT_EQ(*cells.rbegin(), 47);
}

TEST_F(BoardModelTest, FreshBoardIsEmptyWithOneHiddenSpritePerCell) {
  for (int idx = 0; idx < 48; ++idx) {
    const PIECE_INFO& cell = scene_->m_ary_piece_info[idx];
    EXPECT_FALSE(cell.piece_state) << idx;
    EXPECT_EQ(cell.piece_idx, idx);
    ASSERT_NE(scene_->m_ary_pieces[idx], nullptr);
    EXPECT_FALSE(scene_->m_ary_pieces[idx]->isVisible()) << idx;
    EXPECT_EQ(scene_->m_ary_pieces[idx]->getParent(), scene_);
  }
  EXPECT_EQ(scene_->m_new_buffer_cnt, 0);
  EXPECT_EQ(scene_->m_in_idx, 0);
  EXPECT_EQ(scene_->m_group_cnt, 1);
  for (int idx = 0; idx < 48; ++idx) {
    EXPECT_FALSE(scene_->isInBuffer(idx)) << "an empty free list holds nothing";
  }
}

TEST_F(BoardModelTest, FreeListLooksOnlyAtItsFilledPart) {
  scene_->m_new_piece_buffer[0] = 7;
  scene_->m_new_piece_buffer[1] = 3;
  scene_->m_new_piece_buffer[2] = 9;  // beyond the count: stale
  scene_->m_new_buffer_cnt = 2;
  EXPECT_TRUE(scene_->isInBuffer(7));
  EXPECT_TRUE(scene_->isInBuffer(3));
  EXPECT_FALSE(scene_->isInBuffer(9));
  EXPECT_FALSE(scene_->isInBuffer(0));
}

TEST_F(BoardModelTest, CellCentresOnADesignSizedScreen) {
  const float xs[6] = {53, 160, 267, 374, 481, 588};
  for (int column = 0; column < 6; ++column) {
    const engine::Vec2 centre = cellCentre(column, 0, scene_->m_pos_y);
    EXPECT_FLOAT_EQ(centre.x, xs[column]);
    EXPECT_FLOAT_EQ(centre.y, 1136 - 891);
  }
  // Square cells; rows above the board continue the grid for the pieces that fall in.
  EXPECT_FLOAT_EQ(cellCentre(2, 7, 0).y, 245 + 7 * 107);
  EXPECT_FLOAT_EQ(cellCentre(2, 15, 0).y, 245 + 15 * 107);
}

// Every skin offers its own palette; a game draws three different colours from it.
TEST_F(BoardModelTest, ThreeDifferentColoursFromTheSkinsPalette) {
  for (int skin = 0; skin < 10; ++skin) {
    std::set<int> drawn;
    for (int second = 0; second < 40; ++second) {
      engine::pinWallClock(kStartSecond + second * 7919);
      scene_->initRandomColor(skin);
      const std::set<int> colours(scene_->m_ary_colors, scene_->m_ary_colors + 3);
      EXPECT_EQ(colours.size(), 3u) << "skin " << skin;
      for (int colour : colours) {
        EXPECT_TRUE(testsupport::skinPalette(skin).count(colour))
            << "skin " << skin << " drew " << colour;
        drawn.insert(colour);
      }
    }
    // Forty games reach every colour of a palette of at most nine.
    EXPECT_EQ(drawn, testsupport::skinPalette(skin)) << "skin " << skin;
  }
}

TEST_F(BoardModelTest, SameSecondSameColours) {
  engine::pinWallClock(kStartSecond + 5);
  scene_->initRandomColor(4);
  const std::vector<int> first(scene_->m_ary_colors, scene_->m_ary_colors + 3);
  scene_->initRandomColor(4);
  EXPECT_EQ(std::vector<int>(scene_->m_ary_colors, scene_->m_ary_colors + 3), first);
}

}  // namespace
