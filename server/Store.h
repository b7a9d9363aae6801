#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace server {

class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One handed-in run, accepted or refused, as it is kept.
struct RunRecord {
  std::int64_t receivedAt = 0;
  std::string address;
  std::string player;  // empty when the ticket named none that could be trusted
  std::string ticket;  // the ticket's id; empty when it could not be trusted
  std::string board;   // the ticket's board ("open", "daily-YYYYMMDD")
  std::int64_t seed = 0;
  int score = 0;  // the replayed score of an accepted run; the claimed one otherwise
  bool accepted = false;
  std::string reason;  // refusal code
  std::string message;
  std::string replay;
};

struct BoardEntry {
  int rank = 0;
  std::string player;
  std::string name;
  int score = 0;
};

// Which runs a board ranks: every accepted run, those received since a second, or those of one
// day's shared board. Each player is ranked by their best; a tie goes to whoever reached it first.
struct BoardFilter {
  std::int64_t since = 0;
  std::string board;  // "" for any
};

// The server's records in one SQLite file: players (a hash of their secret, never the secret),
// used tickets, the day's attempts and every run. Every write is one transaction, synced to disk
// before it returns (synchronous FULL). Safe to use from several threads.
class Store {
 public:
  explicit Store(const std::string& path);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  void addPlayer(const std::string& id, const std::string& secretHash, const std::string& name,
                 std::int64_t now);
  std::optional<std::string> secretHash(const std::string& player);
  bool ticketUsed(const std::string& ticket);
  // Takes the player's one attempt at the day's board; false when it was taken before.
  bool takeDailyAttempt(const std::string& player, const std::string& day, std::int64_t now);

  enum class Stored { Kept, TicketAlreadyUsed };
  // Keeps the run and, when it names a ticket, marks the ticket used, together: when the
  // ticket turns out to be used already, nothing is written.
  Stored keepRun(const RunRecord& run, std::int64_t& runId);

  std::vector<BoardEntry> top(const BoardFilter& filter, int limit);
  // The player's neighbours on the board, `reach` above and below; empty when not on it.
  std::vector<BoardEntry> around(const BoardFilter& filter, const std::string& player, int reach);
  std::optional<int> rank(const BoardFilter& filter, const std::string& player);

  struct Counts {
    std::int64_t accepted = 0;
    std::int64_t refused = 0;
  };
  Counts counts();
  std::optional<RunRecord> run(std::int64_t id);

 private:
  std::vector<BoardEntry> ranked(const BoardFilter& filter, const char* where,
                                 const std::string& player, int number);
  void exec(const char* sql);
  [[noreturn]] void fail(const std::string& what);

  std::string path_;
  sqlite3* db_ = nullptr;
  std::mutex mutex_;
};

}  // namespace server
