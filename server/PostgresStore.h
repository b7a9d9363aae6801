#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Store.h"

namespace server {

struct PostgresConnection;

// The records in a PostgreSQL database that several server processes share. Everything that
// decides between two requests is a row under a unique key, written by one statement that says
// whether it wrote (INSERT … ON CONFLICT DO NOTHING): a ticket used, a day's attempt taken, a
// run kept with its ticket in one transaction. Two servers handed one ticket at once therefore
// keep one run: the second insert waits for the first transaction and then finds the row.
// Transactions the database rolls back for a conflict, and statements that lost their
// connection before committing, are tried again on a new connection. The connection URL may
// hold a password: no error or message of this class carries it.
class PostgresStore : public Store {
 public:
  // Connects, and makes the tables when they are missing (one server at a time). Throws
  // StoreError naming the database by its redacted URL.
  explicit PostgresStore(const std::string& url, int maxConnections = 16);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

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
  // Counted in the database, so that the limits hold across every server on it.
  bool countRequest(const std::string& key, std::int64_t now, int perMinute,
                    int& retryAfter) override;
  Counts counts() override;
  std::optional<RunRecord> run(std::int64_t id) override;

 private:
  template <typename Work>
  auto withConnection(const char* what, Work work);
  std::unique_ptr<PostgresConnection> connect();
  void giveBack(std::unique_ptr<PostgresConnection> connection);
  void dropped();
  [[noreturn]] void fail(const std::string& what, const std::exception& error);

  std::string url_;
  int maxConnections_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<std::unique_ptr<PostgresConnection>> idle_;
  int open_ = 0;
  std::int64_t sweptMinute_ = 0;
};

}  // namespace server
