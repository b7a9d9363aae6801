#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/online/LeaderboardApi.h"

struct sqlite3;

namespace host::online {

// A finished game waiting to be handed in: its ticket and its replay, title to score panel.
struct QueuedRun {
  std::int64_t id = 0;  // the order it was queued in
  Ticket ticket;
  int score = 0;  // the score the replay claims
  std::string replay;
};

// What the online client keeps between launches, per server: the player (its secret included),
// spare tickets, the runs waiting to be handed in and the last score the server accepted. One
// SQLite file beside the game's store, kept as the game's store is kept: WAL, every change its
// own transaction, synced to disk (synchronous FULL) before it returns; a damaged file is moved
// aside with a log line and a new one started. Used from one thread at a time.
class ClientStore {
 public:
  static constexpr const char* kFileName = "leaderboard-client.sqlite3";

  // Opens or creates the file; when it cannot be used at all, the store keeps nothing (every
  // read is empty, every write fails) and says so once.
  explicit ClientStore(const std::string& path);
  ~ClientStore();
  ClientStore(const ClientStore&) = delete;
  ClientStore& operator=(const ClientStore&) = delete;

  bool usable() const { return db_ != nullptr; }

  std::optional<PlayerCredentials> player(const std::string& server);
  bool setPlayer(const std::string& server, const PlayerCredentials& player);
  // Forgets the player and its spare tickets (the server no longer knows it).
  void forgetPlayer(const std::string& server);

  // Oldest first.
  std::vector<Ticket> tickets(const std::string& server);
  bool addTicket(const std::string& server, const Ticket& ticket, std::int64_t now);
  void removeTicket(const std::string& token);

  // False when the run cannot be kept (the queue holds `limit` runs, or the write failed); the
  // run's ticket leaves the spares in the same transaction.
  bool queueRun(const std::string& server, const QueuedRun& run, std::size_t limit,
                std::int64_t now);
  // Oldest first, replays included, at most `count`.
  std::vector<QueuedRun> queuedRuns(const std::string& server, std::size_t count);
  std::size_t queuedCount(const std::string& server);
  void removeRun(std::int64_t id);

  std::optional<int> fact(const std::string& server, const std::string& name);
  void setFact(const std::string& server, const std::string& name, int value);

 private:
  bool exec(const char* sql);
  bool open(const std::string& path, std::string& problem);
  void close();

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace host::online
