// A program writing the records is killed (SIGKILL) at random moments, over and over; after
// every kill the store must open clean and hold, for each record, the last value committed to it
// or the one before.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <thread>

#include "engine/Storage.h"
#include "faults/support/Child.h"
#include "support/LogCapture.h"
#include "support/TemporaryDir.h"

namespace {

constexpr int kKills = 200;

// The seed of this run: $QT_FAULT_SEED when set, so that a failure can be repeated.
std::uint64_t runSeed() {
  if (const char* given = std::getenv("QT_FAULT_SEED"); given != nullptr && *given != '\0') {
    return std::strtoull(given, nullptr, 10);
  }
  return std::random_device{}();
}

std::string integrityOf(const std::string& path) {
  sqlite3* db = nullptr;
  std::string verdict = "cannot open";
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr) == SQLITE_OK &&
        sqlite3_step(check) == SQLITE_ROW) {
      verdict = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
    } else {
      verdict = sqlite3_errmsg(db);
    }
    sqlite3_finalize(check);
  }
  sqlite3_close(db);
  return verdict;
}

bool anythingSetAside(const std::string& folder) {
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.path().filename().string().find(".damaged-") != std::string::npos) {
      return true;
    }
  }
  return false;
}

TEST(StoreKill, EveryKillLeavesEachRecordAtItsLastCommitOrTheOneBefore) {
  const std::uint64_t seed = runSeed();
  std::cout << "store kill seed " << seed << " (QT_FAULT_SEED=" << seed << " repeats it)\n";
  RecordProperty("seed", std::to_string(seed));
  std::mt19937_64 random(seed);

  testsupport::TemporaryDir dir;
  const std::string file = dir.path() + engine::KeyValueStore::kFileName;
  int last = 0;  // the records as the previous round left them
  int best = 0;
  int killedWhileWriting = 0;

  for (int round = 0; round < kKills; ++round) {
    SCOPED_TRACE("round " + std::to_string(round) + ", seed " + std::to_string(seed));
    faults::ChildOptions writer;
    writer.args = {QT_RECORD_WRITER, dir.path()};
    writer.pipeStdout = true;
    faults::Child child(writer);
    ASSERT_TRUE(child.started()) << child.startError();

    // Either any moment from the start (opening, creating the file, the first commits), or a
    // moment in the middle of the writes.
    std::string line;
    int acknowledged = -1;  // the last value the writer said it had committed, if any
    if (random() % 2 == 0) {
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    } else {
      const int lines = 1 + static_cast<int>(random() % 30);
      for (int i = 0; i < lines; ++i) {
        ASSERT_TRUE(child.readLine(line)) << "the writer stopped: " << child.stderrText();
        acknowledged = std::stoi(line);
      }
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    child.signal(SIGKILL);
    const int status = child.wait();
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << faults::describeStatus(status) << "\n"
        << child.stderrText();

    while (child.readLine(line)) {
      acknowledged = std::stoi(line);
    }
    const int startedFrom = std::max(last, best);
    const int lastBefore = acknowledged >= 0 ? acknowledged : last;
    const int bestBefore = acknowledged >= 0 ? acknowledged : best;
    const int inFlight = (acknowledged >= 0 ? acknowledged : startedFrom) + 1;
    killedWhileWriting += acknowledged >= 0 ? 1 : 0;

    testsupport::LogCapture log;
    {
      engine::KeyValueStore store(file);
      ASSERT_TRUE(store.isPersistent()) << log.dump();
      last = store.getInteger("LAST_SCORE");
      best = store.getInteger("BEST_SCORE");
    }
    ASSERT_EQ(log.dump(), "") << "the store opened with complaints";
    ASSERT_FALSE(anythingSetAside(dir.path()));
    ASSERT_EQ(integrityOf(file), "ok");

    ASSERT_TRUE(last == lastBefore || last == inFlight)
        << "LAST_SCORE " << last << ", expected " << lastBefore << " or " << inFlight;
    ASSERT_TRUE(best == bestBefore || best == inFlight)
        << "BEST_SCORE " << best << ", expected " << bestBefore << " or " << inFlight;
    ASSERT_FALSE(best == inFlight && last != inFlight)
        << "BEST_SCORE was committed before LAST_SCORE: " << last << ", " << best;
  }
  std::cout << killedWhileWriting << " of " << kKills << " kills came after commits\n";
  EXPECT_GT(killedWhileWriting, kKills / 4) << "too few kills landed among the writes";
  EXPECT_GT(last, 0);
}

}  // namespace
