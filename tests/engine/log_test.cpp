/*
 * Checks that log lines reach the installed sink one at a time, even while several threads write
 * and the sink is swapped, and that a line logged by the sink itself goes to standard error. A
 * recording sink counts into one SinkRecord, and the counts are read once the writers are joined.
 * Each test finishes with setLogSink({}), because its sinks refer to the test's local variables.
 */
#include "engine/Log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// What one installed sink saw. Plain fields: the log calls its sink one call at a time and never
// after replacing it, so nothing here needs a lock of its own (ThreadSanitizer checks that).
struct SinkRecord {
  int calls = 0;
  bool replaced = false;
  int callsAfterReplaced = 0;
};

engine::LogSink recordingSink(SinkRecord& record) {
  return [&record](engine::LogLevel, const std::string&, const std::string&) {
    ++record.calls;
    if (record.replaced) {
      ++record.callsAfterReplaced;
    }
  };
}

TEST(Log, LinesFromManyThreadsEachReachOneSinkWhileTheSinkIsReplaced) {
  constexpr int kThreads = 4;
  constexpr int kLinesEach = 2000;
  constexpr int kSinks = 300;
  std::vector<SinkRecord> records(kSinks);
  engine::setLogSink(recordingSink(records[0]));

  std::atomic<bool> go{false};
  std::vector<std::thread> writers;
  for (int t = 0; t < kThreads; ++t) {
    writers.emplace_back([&go, t] {
      // Writers spin until all have been created, so that their lines overlap with the swapping
      // below.
      while (!go.load()) {
      }
      for (int i = 0; i < kLinesEach; ++i) {
        engine::log(engine::LogLevel::Info, "writer", "thread %d line %d", t, i);
      }
    });
  }
  go.store(true);
  for (int s = 1; s < kSinks; ++s) {
    engine::setLogSink(recordingSink(records[s]));
    // Once setLogSink returns, the old sink must no longer be running; this write without a lock
    // relies on that.
    records[s - 1].replaced = true;
  }
  for (std::thread& writer : writers) {
    writer.join();
  }
  engine::setLogSink({});

  int total = 0;
  for (int s = 0; s < kSinks; ++s) {
    total += records[s].calls;
    EXPECT_EQ(records[s].callsAfterReplaced, 0) << "sink " << s;
  }
  EXPECT_EQ(total, kThreads * kLinesEach);
}

TEST(Log, ALineLoggedFromInsideTheSinkGoesToStandardErrorInstead) {
  std::vector<std::string> seen;
  engine::setLogSink([&seen](engine::LogLevel, const std::string& tag, const std::string& line) {
    seen.push_back(tag + ": " + line);
    // Feeding this line back to the sink would recurse without end, so seen must hold only the
    // outer one.
    engine::log(engine::LogLevel::Error, "inner", "said while logging %d", 7);
  });
  testing::internal::CaptureStderr();
  engine::log(engine::LogLevel::Info, "outer", "first");
  const std::string printed = testing::internal::GetCapturedStderr();
  engine::setLogSink({});

  EXPECT_EQ(seen, std::vector<std::string>{"outer: first"});
  EXPECT_THAT(printed, HasSubstr("quarterturn error [inner] said while logging 7"));
  EXPECT_THAT(printed, Not(HasSubstr("first")));
}

}  // namespace
