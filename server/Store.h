#pragma once

#include <cstdint>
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

// The server's records: players (a hash of their secret, never the secret), used tickets, the
// day's attempts and every run. Each call is one transaction, durable before it returns, and
// safe to make from several threads. Whatever decides between two requests (a ticket used, a
// day's attempt taken, a request counted) lives here and nowhere in the server's memory, so
// that several servers on one database decide as one.
class Store {
 public:
  virtual ~Store() = default;

  virtual void addPlayer(const std::string& id, const std::string& secretHash,
                         const std::string& name, std::int64_t now) = 0;
  virtual std::optional<std::string> secretHash(const std::string& player) = 0;
  virtual bool ticketUsed(const std::string& ticket) = 0;
  // Takes the player's one attempt at the day's board; false when it was taken before.
  virtual bool takeDailyAttempt(const std::string& player, const std::string& day,
                                std::int64_t now) = 0;

  enum class Stored { Kept, TicketAlreadyUsed };
  // Keeps the run and, when it names a ticket, marks the ticket used, together: when the
  // ticket turns out to be used already, nothing is written.
  virtual Stored keepRun(const RunRecord& run, std::int64_t& runId) = 0;

  virtual std::vector<BoardEntry> top(const BoardFilter& filter, int limit) = 0;
  // The player's neighbours on the board, `reach` above and below; empty when not on it.
  virtual std::vector<BoardEntry> around(const BoardFilter& filter, const std::string& player,
                                         int reach) = 0;
  virtual std::optional<int> rank(const BoardFilter& filter, const std::string& player) = 0;

  // Counts a request of the key (an address or a player) in the clock's minute; false when the
  // key has had `perMinute` requests in it already, with the seconds to the next minute in
  // `retryAfter`.
  virtual bool countRequest(const std::string& key, std::int64_t now, int perMinute,
                            int& retryAfter) = 0;

  struct Counts {
    std::int64_t accepted = 0;
    std::int64_t refused = 0;
  };
  virtual Counts counts() = 0;
  virtual std::optional<RunRecord> run(std::int64_t id) = 0;
};

}  // namespace server
