// The two stored records: what a finished game writes and reports, that they outlive the
// program, that leaving through the home button writes nothing, and a store that cannot write.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "GameScene.h"
#include "TopScene.h"
#include "common.h"
#include "engine/Storage.h"
#include "engine/View.h"
#include "gamesupport/PlayTest.h"

namespace {

using engine::KeyValueStore;
using testsupport::PlayTest;
using Call = testsupport::RecordingHost::Call;

std::string nineDigits(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "%09d", n);
  return text;
}

// Files written from now on can hold no byte: every commit of the store fails, as on a full
// disk. Undone at the end of the scope.
class NoRoomForFiles {
 public:
  NoRoomForFiles() {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_ = signal(SIGXFSZ, SIG_IGN);
    rlimit none = saved_;
    none.rlim_cur = 0;
    active_ = setrlimit(RLIMIT_FSIZE, &none) == 0;
  }
  ~NoRoomForFiles() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_);
  }
  bool active() const { return active_; }

 private:
  rlimit saved_{};
  sighandler_t previous_ = SIG_DFL;
  bool active_ = false;
};

class RecordsTest : public PlayTest {
 protected:
  KeyValueStore& store() { return KeyValueStore::shared(); }

  std::vector<Call> reports() const {
    std::vector<Call> found;
    for (const Call& call : hostCalls().calls) {
      if (call.method == "submitBestScore" || call.method == "submitLastScore") {
        found.push_back(call);
      }
    }
    return found;
  }

  // From the finished game's panel: waits for the buttons and presses OK; the title runs.
  void backToTheTitle() {
    advance(3.2);
    pressButton(game()->m_btn_ok);
    advance(0.3);
    ASSERT_NE(title(), nullptr);
  }
};

struct RecordCase {
  const char* name;
  std::optional<int> storedBest;
  std::optional<int> storedLast;
  int score;
  int best;  // stored and reported afterwards
};

class RecordTableTest : public RecordsTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(RecordTableTest, AFinishedGameWritesAndReportsBothRecords) {
  const RecordCase& c = GetParam();
  if (c.storedBest) {
    store().setInteger("BEST_SCORE", *c.storedBest);
  }
  if (c.storedLast) {
    store().setInteger("LAST_SCORE", *c.storedLast);
  }
  ASSERT_NE(startIdleGame(), nullptr);
  hostCalls().calls.clear();
  finishGameWithScore(c.score);

  EXPECT_EQ(store().getInteger("BEST_SCORE", -1), c.best);
  EXPECT_EQ(store().getInteger("LAST_SCORE", -1), c.score);
  EXPECT_EQ(reports(),
            (std::vector<Call>{{"submitBestScore", c.best}, {"submitLastScore", c.score}}))
      << "best first, then last";
  EXPECT_EQ(game()->m_lbl_cur_score_val->getString(), nineDigits(c.score));
  EXPECT_EQ(game()->m_lbl_best_score_val->getString(), nineDigits(c.best));

  // Written once: nothing of the panel writes them again.
  store().setInteger("BEST_SCORE", -7);
  store().setInteger("LAST_SCORE", -8);
  advance(5);
  EXPECT_EQ(store().getInteger("BEST_SCORE"), -7);
  EXPECT_EQ(store().getInteger("LAST_SCORE"), -8);
  EXPECT_EQ(reports().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Records, RecordTableTest,
    ::testing::Values(RecordCase{"FirstGame", std::nullopt, std::nullopt, 1200, 1200},
                      RecordCase{"LowerThanTheBest", 5000, 4100, 3000, 5000},
                      RecordCase{"AboveTheBest", 5000, 4100, 6100, 6100},
                      RecordCase{"EqualToTheBest", 4000, 100, 4000, 4000},
                      RecordCase{"ScoreZero", 900, 700, 0, 900},
                      RecordCase{"FirstGameScoreZero", std::nullopt, std::nullopt, 0, 0}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

// The program ends (its store is closed after its writes) and starts again: the title reads
// both records back from the file.
TEST_F(RecordsTest, RecordsOutliveTheProgram) {
  ASSERT_NE(startIdleGame(), nullptr);
  finishGameWithScore(2500);
  const std::string file = store().getFilePath();
  director().reset();
  KeyValueStore::closeShared();

  {
    KeyValueStore reopened(file);
    EXPECT_TRUE(reopened.isPersistent());
    EXPECT_EQ(reopened.getInteger("BEST_SCORE"), 2500);
    EXPECT_EQ(reopened.getInteger("LAST_SCORE"), 2500);
  }
  director().setView(std::make_unique<engine::OffscreenView>(640, 1136, false));
  launch();
  ASSERT_NE(title(), nullptr);
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:" + nineDigits(2500));
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:" + nineDigits(2500));
}

TEST_F(RecordsTest, AWholeGameRunsFromTheTitleToThePanelAndBack) {
  store().setInteger("BEST_SCORE", 900000);
  ASSERT_NE(startIdleGame(), nullptr);
  playOutClock();  // the board as dealt, nothing touched
  ASSERT_TRUE(advanceUntil([this] { return !reports().empty(); }, 10));
  const int score = game()->m_score;
  EXPECT_GT(score, 0);
  backToTheTitle();
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:" + nineDigits(score));
  EXPECT_EQ(title()->lbl_top_score->getString(), "BEST SCORE:" + nineDigits(900000));
  EXPECT_EQ(hostCalls().calls.back().method, "getLastScoreFromLeaderboard")
      << "the new title asks the leaderboard";
  advance(1);
  EXPECT_EQ(game(), nullptr);
  EXPECT_EQ(store().getInteger("LAST_SCORE"), score);
}

TEST_F(RecordsTest, LeavingThroughTheHomeButtonStoresNothing) {
  store().setInteger("BEST_SCORE", 800);
  store().setInteger("LAST_SCORE", 300);
  GameScene* scene = startIdleGame();
  ASSERT_NE(scene, nullptr);
  scene->m_score = 5000;
  pressButton(scene->m_btn_pause);
  advance(0.6);
  hostCalls().calls.clear();
  pressButton(scene->m_btn_home);
  pressButton(scene->m_btn_home);  // refused: the slide has begun
  advance(0.3);
  ASSERT_NE(title(), nullptr);
  advance(70);  // the old scene is gone and with it its clock
  EXPECT_EQ(store().getInteger("BEST_SCORE"), 800);
  EXPECT_EQ(store().getInteger("LAST_SCORE"), 300);
  EXPECT_TRUE(reports().empty());
  EXPECT_EQ(title()->lbl_last_score->getString(), "LAST SCORE:" + nineDigits(300));
  EXPECT_EQ(hostCalls().count("getBestScoreFromLeaderboard"), 1) << "one title scene";
}

// The disk takes no more bytes when the records are written: the panel still comes, the failure
// is said once, and the records of the previous game are still in the file afterwards.
TEST_F(RecordsTest, AStoreThatCannotWriteKeepsTheOldRecords) {
  ASSERT_NE(startIdleGame(), nullptr);
  finishGameWithScore(5000);
  store().flush();
  backToTheTitle();
  title()->btnClickedStart();
  advance(0.3);
  GameScene* scene = game();
  ASSERT_NE(scene, nullptr);
  advance(2.7 + 3.9);
  ASSERT_TRUE(advanceUntil([scene] { return scene->m_group_cnt == 0; }, 30));
  emptyBoard();
  scene->m_score = 7000;
  ASSERT_TRUE(advanceUntil([scene] { return scene->m_gameover_animation; }, 70));
  const int storeLinesBefore = logCount("store:");
  {
    NoRoomForFiles full;
    ASSERT_TRUE(full.active());
    ASSERT_TRUE(advanceUntil([this] { return reports().size() == 4; }, 5));
    store().flush();
  }
  EXPECT_EQ(store().failedWrites(), 2);
  EXPECT_EQ(logCount("store:") - storeLinesBefore, 1) << "one line for the failure";
  advance(3.2);
  EXPECT_EQ(scene->m_lbl_cur_score_val->getString(), nineDigits(7000)) << "the panel shows";
  EXPECT_EQ(scene->m_lbl_best_score_val->getString(), nineDigits(7000));
  EXPECT_NEAR(scene->m_btn_ok->getScale(), getScaleValX(), 1e-5);

  const std::string file = store().getFilePath();
  director().reset();
  KeyValueStore::closeShared();
  KeyValueStore reopened(file);
  EXPECT_EQ(reopened.getInteger("BEST_SCORE"), 5000) << "the stored record is not lost";
  EXPECT_EQ(reopened.getInteger("LAST_SCORE"), 5000);
}

}  // namespace
