/*
 * Tests the scores kept on this machine: the best, the last and a short list of dated games, held
 * in a key-value store on disk. Each test has its own store file in a temporary directory, and the
 * history is also read back through a reopened store. The date tests expect yyyymmdd numbers and
 * rely on the process running in UTC.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "engine/Storage.h"
#include "host/LocalLeaderboard.h"
#include "support/LogCapture.h"
#include "support/TemporaryDir.h"

namespace {

using host::FinishedGame;
using host::LocalLeaderboard;

class LocalLeaderboardTest : public testing::Test {
 protected:
  std::string file() const { return dir_.path() + "store.sqlite3"; }
  void reopen() {
    // The old store must close first; a plain assignment would open the file a second time before
    // closing it. board_ still points to the old store afterwards, so a test must make a new
    // board.
    store_.reset();
    store_ = std::make_unique<engine::KeyValueStore>(file());
  }

  // The order of these members matters: the directory must exist before the store opens its file
  // in it, and board_ borrows the store's pointer. Destruction runs the other way round.
  testsupport::TemporaryDir dir_;
  testsupport::LogCapture log_;
  std::unique_ptr<engine::KeyValueStore> store_ = std::make_unique<engine::KeyValueStore>(file());
  LocalLeaderboard board_{store_.get()};
};

TEST_F(LocalLeaderboardTest, IsEmptyUntilSomethingIsSubmitted) {
  EXPECT_EQ(board_.best(), std::nullopt);
  EXPECT_EQ(board_.last(), std::nullopt);
  EXPECT_TRUE(board_.history().empty());
  EXPECT_EQ(log_.dump(), "");
}

TEST_F(LocalLeaderboardTest, TheBestOnlyGoesUpAndTheLastIsWhateverCameLast) {
  board_.submitBest(-20);  // a first score counts, even below zero
  EXPECT_EQ(board_.best(), -20);
  board_.submitBest(900);
  board_.submitBest(400);
  EXPECT_EQ(board_.best(), 900);
  board_.submitLast(700, 20231114);
  // Zero is a real last score, distinct from the nullopt of an empty board.
  board_.submitLast(0, 20231115);
  EXPECT_EQ(board_.last(), 0);
  EXPECT_EQ(board_.best(), 900);
}

TEST_F(LocalLeaderboardTest, HistoryKeepsTheTenNewestGamesNewestFirstAcrossReopening) {
  for (int game = 1; game <= 13; ++game) {
    board_.submitLast(game * 100, 20231100 + game);
  }
  std::vector<FinishedGame> expected;
  // Of 13 games the first three have dropped out, leaving 1300 down to 400, which is ten entries.
  for (int game = 13; game >= 4; --game) {
    expected.push_back({game * 100, 20231100 + game});
  }
  EXPECT_EQ(board_.history(), expected);

  reopen();
  LocalLeaderboard again(store_.get());
  EXPECT_EQ(again.history(), expected);
  EXPECT_EQ(again.last(), 1300);
  again.submitLast(5, 20231201);
  expected.insert(expected.begin(), FinishedGame{5, 20231201});
  // The eleventh game pushes out the oldest one left, the 400.
  expected.pop_back();
  EXPECT_EQ(again.history(), expected);
}

TEST_F(LocalLeaderboardTest, ADamagedHistoryIsReportedAndStartsAgain) {
  board_.submitLast(100, 20231114);
  // Goes past the board straight into the store, to plant a value that history() must reject.
  store_->setInteger("LEADERBOARD_GAMES", 37);
  EXPECT_TRUE(board_.history().empty());
  EXPECT_NE(log_.dump().find("damaged (LEADERBOARD_GAMES = 37"), std::string::npos) << log_.dump();

  board_.submitLast(200, 20231115);
  EXPECT_EQ(board_.history(), (std::vector<FinishedGame>{{200, 20231115}}));
  EXPECT_EQ(board_.last(), 200);
}

TEST(DateNumberTest, IsTheLocalCalendarDate) {
  // In a zone two hours ahead this moment would already fall on the 15th.
  EXPECT_EQ(host::dateNumber(1700000000), 20231114);  // 22:13:20 UTC
  EXPECT_EQ(host::dateNumber(0), 19700101);
  EXPECT_EQ(host::dateNumber(951782400), 20000229);  // a leap day
}

}  // namespace
