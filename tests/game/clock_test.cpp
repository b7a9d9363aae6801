// The game clock: the seconds label, the countdown flashes, bonus seconds, the periodic
// connector refresh and the grace period after time is up.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "GameScene.h"
#include "Piece.h"
#include "common.h"
#include "engine/Texture.h"
#include "gamesupport/PlayTest.h"

namespace {

using testsupport::PlayTest;
using Strings = std::vector<std::string>;

std::string twoDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

class ClockTest : public PlayTest {
 protected:
  void SetUp() override {
    PlayTest::SetUp();
    scene = startIdleGame();
    ASSERT_NE(scene, nullptr);
    makeQuietBoard();
    shown = {scene->lbl_tm->getString()};
  }

  // Steps frames until `done` or `maxSeconds`, noting every new text of the seconds label and
  // every countdown flash (the label shown again, restarted at full opacity, or re-texted).
  bool watch(const std::function<bool()>& done, double maxSeconds) {
    const engine::CharMapLabel* flash = scene->lbl_rest_time;
    bool wasVisible = flash->isVisible();
    int opacity = flash->getOpacity();
    std::string text = flash->getString();
    return advanceUntil(
        [&] {
          if (scene->lbl_tm->getString() != shown.back()) {
            shown.push_back(scene->lbl_tm->getString());
          }
          if (flash->isVisible() &&
              (!wasVisible || flash->getOpacity() > opacity || flash->getString() != text)) {
            flashes.push_back(flash->getString());
          }
          wasVisible = flash->isVisible();
          opacity = flash->getOpacity();
          text = flash->getString();
          return done();
        },
        maxSeconds);
  }

  // Hands scoring a finished entry worth `value` (bonus seconds = value - 3), as a cascade does.
  void scoreEntry(int value) {
    const int slot = 49;
    scene->m_group_state[slot] = true;
    scene->m_score_val[slot][0] = value;
    scene->m_score_pos[slot][0] = {100, 300};
    scene->startScoreAnimation(0, slot);
  }

  // Every label from `first` down to `last`, each once.
  static Strings countingDown(int first, int last) {
    Strings texts;
    for (int n = first; n >= last; --n) {
      texts.push_back(twoDigits(n));
    }
    return texts;
  }

  GameScene* scene = nullptr;
  Strings shown;
  Strings flashes;
};

TEST_F(ClockTest, FlashesAtThirtyTenAndTheLastFive) {
  struct Case {
    int seconds;
    bool flashes;
  };
  const Case cases[] = {{60, false}, {31, false}, {30, true}, {29, false}, {11, false},
                        {10, true},  {9, false},  {6, false}, {5, true},   {4, true},
                        {3, true},   {2, true},   {1, true},  {0, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(scene->isEnableDisplayTime(c.seconds), c.flashes) << c.seconds;
  }
}

TEST_F(ClockTest, CountsDownToZeroAndFlashesEachChosenSecondOnce) {
  const int start = 60 - static_cast<int>(scene->m_game_tm);
  ASSERT_GT(start, 30) << "the board took too long to settle";
  ASSERT_TRUE(watch([this] { return scene->m_gameover_animation; }, 70));

  Strings expected = countingDown(start, 1);
  expected.push_back("00");
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(flashes, (Strings{"30", "10", "5", "4", "3", "2", "1", "0"}));
  EXPECT_TRUE(scene->m_lasttime_state);
}

TEST_F(ClockTest, TheLabelFollowsWholeSecondsOfPlay) {
  // Checked frame by frame: the label is 60 less the whole seconds played, and changes in the
  // first frame that completes a second.
  bool consistent = true;
  ASSERT_TRUE(advanceUntil(
      [&] {
        const int expected = 60 - static_cast<int>(scene->m_game_tm);
        if (expected >= 1 && scene->lbl_tm->getString() != twoDigits(expected)) {
          ADD_FAILURE() << "at " << scene->m_game_tm << " s the label shows "
                        << scene->lbl_tm->getString();
          consistent = false;
        }
        return !consistent || scene->m_rest_tm <= 1;
      },
      70));
  EXPECT_TRUE(consistent);
}

TEST_F(ClockTest, TheFlashGrowsHoldsAndFadesButStaysVisible) {
  ASSERT_TRUE(watch([this] { return !flashes.empty(); }, 40));
  ASSERT_EQ(flashes.front(), "30");
  // The flash began in the frame just stepped, and has run for that frame.
  const engine::CharMapLabel* flash = scene->lbl_rest_time;
  const float full = static_cast<float>(getScaleValX() * 6.0);
  EXPECT_LT(flash->getScale(), full);
  advance(0.25 - 1.0 / 60);
  EXPECT_NEAR(flash->getScale(), full, 1e-4);
  advance(0.2);
  EXPECT_EQ(flash->getOpacity(), 255) << "held";
  advance(0.35);
  EXPECT_EQ(flash->getOpacity(), 0);
  EXPECT_TRUE(flash->isVisible());
  EXPECT_NEAR(flash->getScale(), full, 1e-4);
  EXPECT_EQ(scene->lbl_tm->getString(), "30");
}

TEST_F(ClockTest, ABonusAboveTenFlashesTenAgainButNeverTheFinalZero) {
  ASSERT_TRUE(watch([this] { return scene->m_rest_tm == 9; }, 70));
  scoreEntry(7);  // 4 bonus seconds: 9 becomes 13
  EXPECT_EQ(scene->m_rest_tm, 13);
  EXPECT_EQ(scene->lbl_tm->getString(), "09") << "the label waits for the next whole second";
  // Nothing finishes the game in time: the end comes after the grace period, with the clock
  // running on below zero meanwhile.
  scene->m_group_cnt = 5;
  ASSERT_TRUE(watch([this] { return scene->m_gameover_animation; }, 20));

  Strings expected = {"09"};
  const Strings rest = countingDown(12, 1);
  expected.insert(expected.end(), rest.begin(), rest.end());
  expected.push_back("00");
  const Strings tail(shown.end() - static_cast<long>(expected.size()), shown.end());
  EXPECT_EQ(tail, expected);
  EXPECT_EQ(flashes, (Strings{"30", "10", "10", "5", "4", "3", "2", "1", "0"}));
  EXPECT_GT(scene->m_game_tm, 63.0f) << "the clock ran on past zero";
}

TEST_F(ClockTest, BonusSecondsCanLiftTheClockAboveSixty) {
  ASSERT_TRUE(watch([this] { return scene->m_rest_tm == 55; }, 10));
  scoreEntry(15);  // 12 bonus seconds: about -7 s of play, truncated to -6
  EXPECT_EQ(scene->m_rest_tm, 66);
  EXPECT_EQ(scene->lbl_tm->getString(), "55");
  ASSERT_TRUE(watch([this] { return scene->m_rest_tm == 58; }, 20));
  Strings expected = {"55"};
  const Strings rest = countingDown(65, 58);
  expected.insert(expected.end(), rest.begin(), rest.end());
  const Strings tail(shown.end() - static_cast<long>(expected.size()), shown.end());
  EXPECT_EQ(tail, expected);

  scoreEntry(60);  // 57 more: three digits
  ASSERT_TRUE(watch([this] { return scene->m_rest_tm < 114; }, 2));
  EXPECT_EQ(scene->lbl_tm->getString(), "113");
}

TEST_F(ClockTest, SixtyLastsTwoSecondsWhenBonusSecondsMakePlayNegative) {
  // Truncation toward zero takes the whole second on each side of 0 s of play to 60.
  ASSERT_TRUE(watch([this] { return scene->m_rest_tm == 55; }, 10));
  scoreEntry(11);  // 8 bonus seconds: just under -3 s of play
  ASSERT_EQ(scene->m_rest_tm, 62);
  ASSERT_TRUE(watch([this] { return shown.back() == "60"; }, 3));
  const Strings tail(shown.end() - 3, shown.end());
  EXPECT_EQ(tail, (Strings{"55", "61", "60"}));
  ASSERT_TRUE(watch([this] { return shown.back() != "60"; }, 3));
  EXPECT_EQ(shown.back(), "59");
  EXPECT_NEAR(waited(), 2.0, 1.5 / 60);
}

// The connector refresh runs on whole periods of 0.25 s, at most one per frame: a long frame
// leaves its surplus in the accumulator and the following frames catch up one refresh each.
TEST_F(ClockTest, ALongFrameRefreshesOnceAndTheNextFramesCatchUp) {
  standIn({{"piece_normal.png", 96, 96}, {"piece_long.png", 96, 96}});
  // Cell 7 points at cell 8 of its own colour: every refresh draws it with the connector.
  setCell(8, scene->m_ary_piece_info[7].color, PIECE_DIRECTION_UP);
  setCell(7, scene->m_ary_piece_info[7].color, PIECE_DIRECTION_RIGHT);
  Piece* piece = scene->m_ary_pieces[scene->m_ary_piece_info[7].piece_idx];
  auto refreshedIn = [&](double dt) {
    piece->setTexture("piece_normal.png");
    step(dt);
    const engine::Texture* texture = piece->getTexture();
    return texture != nullptr && texture->getName() == "piece_long.png";
  };
  ASSERT_TRUE(advanceUntil([&] { return refreshedIn(1.0 / 60); }, 1)) << "never refreshed";
  // Just refreshed: less than one frame is left over.
  ASSERT_LT(scene->m_refresh_tm, 1.0f / 60);

  EXPECT_TRUE(refreshedIn(0.6));
  EXPECT_NEAR(scene->m_refresh_tm, 0.35, 1.0 / 60);
  EXPECT_TRUE(refreshedIn(1.0 / 60)) << "catching up";
  EXPECT_NEAR(scene->m_refresh_tm, 0.1167, 1.0 / 60);
  EXPECT_FALSE(refreshedIn(1.0 / 60));
}

TEST_F(ClockTest, WithNothingInProgressTheEndStartsInTheFrameTimeIsUp) {
  bool sameFrame = false;
  ASSERT_TRUE(advanceUntil(
      [&] {
        sameFrame = scene->m_gameover_animation;
        return scene->m_gameover_state;
      },
      70));
  EXPECT_TRUE(sameFrame);
  EXPECT_EQ(scene->lbl_tm->getString(), "00");
  EXPECT_FALSE(scene->m_btn_pause->isVisible());
}

// Checks that never finish hold up the end only for the grace period, and every refill in the
// meantime starts that period again.
TEST_F(ClockTest, TheGracePeriodEndsTheGameAndEveryRefillRestartsIt) {
  scene->m_group_cnt = 5;
  playOutClock();
  EXPECT_FALSE(scene->m_gameover_animation);
  ASSERT_TRUE(advanceUntil([this] { return scene->m_end_tm >= 2.0f; }, 3));
  scene->createNewPieces(false);
  EXPECT_EQ(scene->m_end_tm, 0.0f);
  ASSERT_TRUE(advanceUntil([this] { return scene->m_gameover_animation; }, 5));
  EXPECT_NEAR(waited(), 3.0, 1.5 / 60);
  EXPECT_GT(scene->m_end_tm, 3.0f);
}

}  // namespace
