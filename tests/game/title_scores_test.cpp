/*
 * Checks the two score labels of the title against the stored records and against answers from the
 * leaderboard. The records BEST_SCORE and LAST_SCORE are read when a title starts, which is why
 * tests write them before launch(). An answer goes through setBestScoreFromLeaderboard or
 * setLastScoreFromLeaderboard and changes both label and record, but only while a title is live.
 * The last suite checks where the labels stand, and at what scale, on several screen sizes.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <ostream>
#include <string>

#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Storage.h"
#include "gamesupport/GameTest.h"

namespace {

using testing::ElementsAre;

// Reads the store directly, so a test can tell a saved record from one that merely appears on a
// label. A key never written gives 0.
int stored(const char* key) { return engine::KeyValueStore::shared().getInteger(key); }

// Has to come before launch() to affect the first labels, since the title does not watch the store
// for changes.
void storeRecords(int best, int last) {
  engine::KeyValueStore::shared().setInteger("BEST_SCORE", best);
  engine::KeyValueStore::shared().setInteger("LAST_SCORE", last);
}

struct RecordCase {
  int best;
  int last;
  const char* bestText;
  const char* lastText;
};

// GoogleTest finds this by argument type and uses it to name the case in failure messages, instead
// of dumping the bytes of the struct.
void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.best << "/" << c.last; }

class StoredRecordsTest : public testsupport::GameTest,
                          public testing::WithParamInterface<RecordCase> {};

TEST_P(StoredRecordsTest, AreWhatTheLabelsShowFirst) {
  storeRecords(GetParam().best, GetParam().last);
  launch();
  EXPECT_EQ(title()->lbl_top_score->getString(), GetParam().bestText);
  EXPECT_EQ(title()->lbl_last_score->getString(), GetParam().lastText);
}

INSTANTIATE_TEST_SUITE_P(
    Records, StoredRecordsTest,
    testing::Values(
        // Nothing stored yet: a record never written reads as 0.
        RecordCase{0, 0, "BEST SCORE:000000000", "LAST SCORE:000000000"},
        RecordCase{1234, 56, "BEST SCORE:000001234", "LAST SCORE:000000056"},
        // The minus sign counts among the nine characters; more digits are all shown.
        RecordCase{-5, 1234567890, "BEST SCORE:-00000005", "LAST SCORE:1234567890"},
        RecordCase{INT_MIN, INT_MAX, "BEST SCORE:-2147483648", "LAST SCORE:2147483647"}),
    [](const testing::TestParamInfo<RecordCase>& info) {
      // GoogleTest accepts only letters, digits and underscores in these names, so the index is
      // used: the scores themselves may carry a minus sign.
      return "Case" + std::to_string(info.index);
    });

class LeaderboardAnswerTest : public testsupport::GameTest {};

TEST_F(LeaderboardAnswerTest, AnAnswerReplacesTheLabelAndTheRecordWhetherLargerOrSmaller) {
  storeRecords(800, 300);
  launch();
  // The stored best is 800, so this answer is smaller and still wins; no maximum is taken.
  setBestScoreFromLeaderboard(500);
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000000500");
  EXPECT_EQ(stored("BEST_SCORE"), 500);
  setLastScoreFromLeaderboard(-5);
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:-00000005");
  EXPECT_EQ(stored("LAST_SCORE"), -5);
  // Later answers, in any order and more than once, simply overwrite.
  setLastScoreFromLeaderboard(1234567890);
  setBestScoreFromLeaderboard(9000);
  setBestScoreFromLeaderboard(9001);
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000009001");
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:1234567890");
  EXPECT_EQ(stored("BEST_SCORE"), 9001);
  EXPECT_EQ(stored("LAST_SCORE"), 1234567890);
}

TEST_F(LeaderboardAnswerTest, TheTitleAsksBestThenLastOnceItIsReachable) {
  bool reachableWhenAsked = false;
  // This runs inside launch(), while the local captured by reference is still alive.
  hostCalls().answerBest = [&] {
    reachableWhenAsked = commonValues().g_topscene != nullptr && commonValues().g_topscene->lbl_top_score != nullptr &&
                         commonValues().g_topscene->lbl_last_score != nullptr;
  };
  launch();
  EXPECT_TRUE(reachableWhenAsked);
  // The list must match exactly, so it also shows that launching makes no other host call.
  EXPECT_THAT(hostCalls().methods(),
              ElementsAre("getBestScoreFromLeaderboard", "getLastScoreFromLeaderboard"));
}

TEST_F(LeaderboardAnswerTest, AnAnswerGivenInsideTheRequestReachesTheLabels) {
  storeRecords(800, 300);
  // The host answers before its request returns, so the labels must already exist when the title
  // asks. The stored 800 and 300 are then replaced before launch() is over.
  hostCalls().answerBest = [] { setBestScoreFromLeaderboard(500); };
  hostCalls().answerLast = [] { setLastScoreFromLeaderboard(42); };
  launch();
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000000500");
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:000000042");
  EXPECT_EQ(stored("BEST_SCORE"), 500);
  EXPECT_EQ(stored("LAST_SCORE"), 42);
}

TEST_F(LeaderboardAnswerTest, AnswersWithNoLiveTitleAreDropped) {
  setBestScoreFromLeaderboard(5);  // before any title scene
  setLastScoreFromLeaderboard(6);
  // Nothing was stored before, so 0 here means that the 5 and the 6 were not written.
  EXPECT_EQ(stored("BEST_SCORE"), 0);
  EXPECT_EQ(stored("LAST_SCORE"), 0);

  storeRecords(800, 300);
  launch();
  title()->btnClickedStart();
  // The title stops taking answers as soon as start is pressed, not when the slide to the game has
  // finished.
  setBestScoreFromLeaderboard(5);  // during the slide
  advance(0.3);
  setLastScoreFromLeaderboard(6);  // while the game runs
  // Shows that the second answer really came with the game running and not during a slide that had
  // yet to end.
  EXPECT_NE(game(), nullptr);
  EXPECT_EQ(stored("BEST_SCORE"), 800);
  EXPECT_EQ(stored("LAST_SCORE"), 300);
}

TEST_F(LeaderboardAnswerTest, TheNextTitleReadsWhatTheStoreThenHolds) {
  launch();
  setBestScoreFromLeaderboard(4321);
  GameScene* game = startPlay();
  ASSERT_NE(game, nullptr);
  game->clickedBtnPause();
  game->clickedBtnHome();
  advance(0.3);
  ASSERT_NE(title(), nullptr);
  // No host answer is set up for the new title, so 4321 can have come only from the store.
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:000004321");
}

// Where the labels stand: up to rounding H / 2 + 44 W / 640 and H / 2 - 50 W / 640, scaled by
// 0.7 times the smaller of the two factors, on screens of any shape.
struct LabelCase {
  int width;
  int height;
};

void PrintTo(const LabelCase& c, std::ostream* os) { *os << c.width << "x" << c.height; }

class ScoreLabelLayoutTest : public testsupport::GameTest,
                             public testing::WithParamInterface<LabelCase> {
 protected:
  // The base class creates its view with this size in SetUp, so the size has to be handed over at
  // construction.
  ScoreLabelLayoutTest() : GameTest(GetParam().width, GetParam().height) {}
};

TEST_P(ScoreLabelLayoutTest, SitAboveAndBelowTheMiddleByTheWidthsFactor) {
  launch();
  const float w = static_cast<float>(GetParam().width);
  const float h = static_cast<float>(GetParam().height);
  const engine::Vec2 last = title()->lbl_last_score->getPosition();
  const engine::Vec2 best = title()->lbl_top_score->getPosition();
  EXPECT_FLOAT_EQ(last.x, w / 2);
  EXPECT_FLOAT_EQ(best.x, w / 2);
  // On 768x1024 the width's factor is 1.2: the last score stands at 512 + 52.8 = 564.8 and the
  // best at 512 - 60 = 452.
  EXPECT_NEAR(last.y, h / 2 + 44 * w / 640, 0.01);
  EXPECT_NEAR(best.y, h / 2 - 50 * w / 640, 0.01);
  // The scale follows the tighter side, unlike the heights above. On 768x1024 the factors are 1.2
  // and about 0.901, so the labels are scaled by about 0.631.
  const float fit = std::min(w / 640, h / 1136);
  EXPECT_FLOAT_EQ(title()->lbl_last_score->getScale(), 0.7f * fit);
  EXPECT_FLOAT_EQ(title()->lbl_top_score->getScale(), 0.7f * fit);
  // With the anchor in the centre, the positions checked above are those of the middle of the
  // text.
  EXPECT_EQ(title()->lbl_last_score->getAnchorPoint(), engine::Vec2(0.5f, 0.5f));
}

// The sizes cover the 640x1136 design itself, a squarer screen, a larger one and one whose odd
// sides give fractional positions.
INSTANTIATE_TEST_SUITE_P(Screens, ScoreLabelLayoutTest,
                         testing::Values(LabelCase{640, 1136}, LabelCase{768, 1024},
                                         LabelCase{1080, 1920}, LabelCase{719, 1279}),
                         [](const testing::TestParamInfo<LabelCase>& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

}  // namespace
