#pragma once

#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/online/LeaderboardApi.h"

namespace host::online {

// What every client of the leaderboard server decides the same way, whatever carries its
// requests (a thread of its own on the desktop, the page's fetch in a browser): which answers
// are final, how long to wait after a failure, which spare ticket may deal a game, and what the
// boards say.

// The fact under which the score of the last run the server accepted is kept.
inline constexpr const char* kLastAcceptedFact = "last-accepted-score";
// How many lines of each board the table shows.
inline constexpr int kBoardLines = 5;

// One line of a board as the leaderboard table shows it.
struct BoardLine {
  int rank = 0;
  std::string name;  // only what the table's characters can show
  int score = 0;
  bool mine = false;
};
struct Boards {
  std::string day;  // YYYYMMDD of the daily board
  std::vector<BoardLine> daily;
  std::vector<BoardLine> allTime;
  std::optional<BoardLine> mineAllTime;  // the player's own line when not among the top
};

// A display name or a message from the server as a log line or the table may show it: printable
// ASCII, at most `limit` bytes.
std::string printable(const std::string& text, std::size_t limit);

std::string reasonOf(const nlohmann::json& body);
// The answer's message, printable and bounded.
std::string messageOf(const nlohmann::json& body);
std::optional<int> intOf(const nlohmann::json& value);

// An answer of our server that refuses something, reason and all.
bool isRefusal(const ApiAnswer& answer);
// Worth asking again later: no answer, the server busy or failing, or an answer that is not
// one of ours (a proxy's page, garbage).
bool worthRetrying(const ApiAnswer& answer);
// A run the server took: its answer says so.
bool runAccepted(const ApiAnswer& answer);
// A 200 answer holding a JSON object (a board, a ticket).
bool answeredWithObject(const ApiAnswer& answer, int status = 200);

// The wait after one more failure, from the last one (0 after a success): the first wait,
// doubling up to the longest.
int nextBackoff(int backoff, int first, int longest);
// How long to wait before the next try: the backoff, or the server's Retry-After when longer
// (within the longest wait).
int retryWait(int backoff, int retryAfter, int longest);

// What the server's answer to a handed-in run means for the queue, and the line to say of it
// (empty for none). A refusal is final; anything else that is no acceptance waits for a retry.
struct RunOutcome {
  enum class Kind { Accepted, Refused, Retry };
  Kind kind = Kind::Retry;
  std::optional<int> score;   // the score the server accepted, when it says it
  bool forgetPlayer = false;  // refused because the server no longer knows the player
  bool error = false;         // the line is an error's
  std::string line;
};
RunOutcome runOutcome(const ApiAnswer& answer, int claimedScore);

// Whether the server serves, as the client last found it, and how long it waits after a failure.
class ServerReach {
 public:
  // A call that failed: the seconds to wait before the next. `line` is what to say when the
  // server has just stopped serving (once, not at every failure), else empty.
  int failed(const ApiAnswer& answer, int first, int longest, const std::string& origin,
             std::string& line);
  // A call that worked: `line` is what to say when the server serves again, else empty.
  void succeeded(const std::string& origin, std::string& line);
  bool offline() const { return offline_; }

 private:
  int backoff_ = 0;
  bool offline_ = false;
};

// Whether a spare may deal a game now: an open ticket with at least `margin` seconds left.
bool dealable(const Ticket& ticket, std::int64_t now, int margin);
// Whether a kept ticket is still worth keeping.
bool worthKeeping(const Ticket& ticket, std::int64_t now, int margin);

// The well-formed entries of a board answer's list (player id and line), at most `limit`.
std::vector<std::pair<std::string, BoardLine>> boardEntries(const nlohmann::json& list,
                                                            std::size_t limit);
// The player's score on an all-time board answer asked with `around`; nothing when absent.
std::optional<int> bestOf(const ApiAnswer& allTime, const std::string& player);
// The table's boards from the answers to the daily and the all-time board (asked around the
// player); nothing unless both are boards.
std::optional<Boards> boardsOf(const ApiAnswer& daily, const ApiAnswer& allTime,
                               const std::string& mine);

// YYYYMMDD of the UTC day of a moment; "" when it cannot be converted.
std::string utcDay(std::int64_t seconds);

}  // namespace host::online
