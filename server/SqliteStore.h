#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "RateLimiter.h"
#include "Store.h"

namespace server {

// The records in one SQLite file, for one server process: every write is one transaction,
// synced to disk before it returns (synchronous FULL).
class SqliteStore : public Store {
 public:
  explicit SqliteStore(const std::string& path);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  void addPlayer(const std::string& id, const std::string& secretHash, const std::string& name,
                 std::int64_t now) override;
  std::optional<std::string> secretHash(const std::string& player) override;
  bool ticketUsed(const std::string& ticket) override;
  bool takeDailyAttempt(const std::string& player, const std::string& day,
                        std::int64_t now) override;

  Stored keepRun(const RunRecord& run, std::int64_t& runId) override;

  std::vector<BoardEntry> top(const BoardFilter& filter, int limit) override;
  std::vector<BoardEntry> around(const BoardFilter& filter, const std::string& player,
                                 int reach) override;
  std::optional<int> rank(const BoardFilter& filter, const std::string& player) override;

  // One process has the file: the counts are kept in its memory.
  bool countRequest(const std::string& key, std::int64_t now, int perMinute,
                    int& retryAfter) override;
  Counts counts() override;
  std::optional<RunRecord> run(std::int64_t id) override;

 private:
  std::vector<BoardEntry> ranked(const BoardFilter& filter, const char* where,
                                 const std::string& player, int number);
  void exec(const char* sql);
  [[noreturn]] void fail(const std::string& what);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
  RateLimiter requests_;
};

}  // namespace server
