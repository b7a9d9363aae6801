#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/online/ServerAddress.h"

namespace httplib {
class Client;
}

namespace host::online {

// A player as the server made it. The secret proves the player; it is kept in the client's
// store and is never logged or shown.
struct PlayerCredentials {
  std::string id;
  std::string secret;
  std::string name;
};

struct Ticket {
  std::string token;
  std::int64_t seed = 0;  // the game's start second
  std::string board;      // "open" or "daily-YYYYMMDD"
  std::int64_t expiresAt = 0;
  bool operator==(const Ticket&) const = default;
};

// One answer of the server, or why there was none. The body is the parsed JSON object when it
// was one of at most kMaxAnswerBytes and little nesting; anything else leaves it null.
struct ApiAnswer {
  bool reached = false;  // false: no HTTP answer at all (no network, refused, timed out)
  int status = 0;
  nlohmann::json body;  // null unless a JSON object
  int retryAfter = 0;   // seconds, from Retry-After (0 when absent or unusable)
  std::string problem;  // what went wrong, for a log line (never holds a secret)
};

inline constexpr std::size_t kMaxAnswerBytes = 256 * 1024;

// The leaderboard server's HTTP API (docs/server.md), one synchronous call at a time, for the
// client's worker thread. https checks the server's certificate against the system's
// authorities.
class LeaderboardApi {
 public:
  struct Timeouts {
    int connectSeconds = 5;
    int readSeconds = 30;
  };
  LeaderboardApi(const ServerAddress& server, Timeouts timeouts);
  ~LeaderboardApi();
  LeaderboardApi(const LeaderboardApi&) = delete;
  LeaderboardApi& operator=(const LeaderboardApi&) = delete;

  // POST /v1/tickets: without a player, makes one.
  ApiAnswer newPlayer();
  ApiAnswer ticket(const PlayerCredentials& player, const std::string& board);
  ApiAnswer submitRun(const PlayerCredentials& player, const std::string& token,
                      const std::string& replay);
  // GET /v1/boards/{name}?limit=N[&around=PLAYER]
  ApiAnswer board(const std::string& name, int limit, const std::string& around);
  // Breaks off a call in progress from another thread (the program ends); every later call
  // fails at once.
  void stop();

 private:
  ApiAnswer send(const std::string& method, const std::string& path,
                 const std::vector<std::pair<std::string, std::string>>& headers,
                 const std::string& body, const std::string& contentType);
  std::unique_ptr<httplib::Client> client_;
  std::atomic<bool> stopped_{false};
};

// The body of an answer as a JSON object: null when it is not one, is larger than
// kMaxAnswerBytes or nests deeper than any answer of the server.
nlohmann::json parseAnswerBody(const std::string& text);
// Seconds of a Retry-After header (0 when absent or unusable, at most an hour).
int retryAfterSeconds(const std::string& text);

// Whether a ticket's token and board can go back to the server as they are (the token in a
// header): printable ASCII without spaces, a board of lower-case letters, digits and '-', a
// start second the game's clock holds. Kept tickets are checked again when read.
bool validTicket(const Ticket& ticket);
// Whether a player's id and secret are what the server makes: 32 and 64 hexadecimal digits.
bool validPlayer(const PlayerCredentials& player);

// Reads a ticket object ({"token","seed","board","expiresAt"}) of an answer, checking every
// field's type and range; false when it is not one.
bool readTicket(const nlohmann::json& value, Ticket& ticket);
bool readPlayer(const nlohmann::json& value, PlayerCredentials& player);

}  // namespace host::online
