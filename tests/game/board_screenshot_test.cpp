// Pictures of a board in the middle of a game, to be looked at: pieces on their cells in the
// game's three colours, connectors between linked pieces, a group blinking, another group's
// score badge rising. Written to $QT_SCREENSHOT_DIR (or the test's writable directory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>

#include "BoardGeometry.h"
#include "GameScene.h"
#include "Piece.h"
#include "gamesupport/BoardHelpers.h"
#include "gamesupport/GameTest.h"

namespace {

using testsupport::pieceIn;

struct ClosingTurn {
  int cell = -1;
  int turns = 0;
  std::set<int> group;
};

// A cell of the play area and one to three quarter turns of its piece that close a small group
// there, away from the cells to avoid. The search is tried in a spare group slot and undone.
ClosingTurn findClosingTurn(GameScene* scene, const std::set<int>& avoid) {
  const int spare = 49;
  const int slot = scene->m_in_idx;
  for (int cell = 0; cell < 42; ++cell) {
    PIECE_INFO& info = scene->m_ary_piece_info[cell];
    bool near = false;
    for (int other : avoid) {
      near = near || (std::abs(cellColumn(other) - cellColumn(cell)) +
                          std::abs(cellRow(other) - cellRow(cell)) <=
                      2);
    }
    if (!info.piece_state || near) {
      continue;
    }
    const PIECE_DIRECTION original = info.direction;
    for (int turns = 1; turns <= 3; ++turns) {
      info.direction = static_cast<PIECE_DIRECTION>((original + turns) % 4);
      bool matched[48];
      std::copy(std::begin(scene->m_matched_state), std::end(scene->m_matched_state), matched);
      const bool groupState = scene->m_group_state[spare];
      scene->m_in_idx = spare;
      scene->m_start_cnt[spare] = 0;
      scene->m_matched_cnt[spare] = 0;
      const bool closed = scene->checkPiece(cell);
      const std::set<int> group(scene->m_matched_pieces[spare],
                                scene->m_matched_pieces[spare] + scene->m_matched_cnt[spare]);
      std::copy(matched, matched + 48, scene->m_matched_state);
      scene->m_group_state[spare] = groupState;
      scene->m_start_cnt[spare] = 0;
      scene->m_matched_cnt[spare] = 0;
      scene->m_in_idx = slot;
      info.direction = original;
      bool clear = closed && group.size() <= 4;
      for (int member : group) {
        for (int other : avoid) {
          clear = clear && std::abs(cellColumn(other) - cellColumn(member)) +
                                   std::abs(cellRow(other) - cellRow(member)) >
                               1;
        }
      }
      if (clear) {
        return {cell, turns, group};
      }
    }
  }
  return {};
}

struct Screen {
  const char* name;
  int width, height;
};

class BoardScreenshotTest : public testsupport::GameTest,
                            public ::testing::WithParamInterface<Screen> {
 protected:
  BoardScreenshotTest() : GameTest(GetParam().width, GetParam().height, true) {}
};

TEST_P(BoardScreenshotTest, MidGameWithABlinkingGroupAndAScoreBadge) {
  GameScene* scene = startPlayAndSettle();
  ASSERT_NE(scene, nullptr);

  const ClosingTurn first = findClosingTurn(scene, {});
  ASSERT_GE(first.cell, 0) << "the settled board offers no turn that closes a group";
  for (int i = 0; i < first.turns; ++i) {
    tapCell(first.cell);
  }
  const int firstSlot = scene->m_in_idx;
  ASSERT_GE(stepUntil([scene, firstSlot] { return scene->m_in_idx != firstSlot; }, 1), 0);
  advance(1.4);

  const ClosingTurn second = findClosingTurn(scene, first.group);
  ASSERT_GE(second.cell, 0) << "no second group away from the first";
  for (int i = 0; i < second.turns; ++i) {
    tapCell(second.cell);
  }
  const int secondSlot = scene->m_in_idx;
  ASSERT_GE(stepUntil([scene, secondSlot] { return scene->m_in_idx != secondSlot; }, 1), 0);
  // The first group's score shows 2.9 s after it was recorded; catch its badge rising while
  // the second group still blinks.
  advance(2.9 - 1.4 - (0.2 + 0.1 * second.turns) + 0.2);

  engine::Sprite* badge = scene->m_spr_scores[0];
  EXPECT_TRUE(badge->isVisible());
  EXPECT_GT(badge->getScaleY(), 0);
  const engine::Vec2 badgeAt = badge->getPosition();
  EXPECT_TRUE(badgeAt.x > 0 && badgeAt.x < static_cast<float>(GetParam().width) && badgeAt.y > 0 &&
              badgeAt.y < static_cast<float>(GetParam().height));
  for (int member : second.group) {
    EXPECT_TRUE(pieceIn(scene, member)->m_spr_blink->isVisible()) << member;
  }
  int linked = 0;
  for (int idx = 0; idx < 48; ++idx) {
    const Piece* piece = pieceIn(scene, idx);
    if (first.group.count(idx) == 0 && !piece->m_move_state) {
      EXPECT_EQ(piece->getPosition(), cellCentre(cellColumn(idx), cellRow(idx), scene->m_pos_y))
          << "piece off its cell " << idx;
    }
    linked += textureName(piece) == "piece_long.png" ? 1 : 0;
  }
  EXPECT_GT(linked, 0) << "connectors on the board";

  const std::string path =
      saveScreenshot(std::string("board_mid_game_") + GetParam().name + ".png");
  EXPECT_FALSE(path.empty());
}

INSTANTIATE_TEST_SUITE_P(Screens, BoardScreenshotTest,
                         ::testing::Values(Screen{"640x1136", 640, 1136},
                                           Screen{"768x1024", 768, 1024}),
                         [](const auto& info) {
                           return std::string(info.param.name) == "640x1136" ? "DesignPage"
                                                                             : "FourByThree";
                         });

}  // namespace
