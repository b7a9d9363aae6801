/*
 * Judges parsed server answers and works out waits, log lines and table rows from them, without
 * sending, storing or logging anything itself. The small readers (reasonOf, intOf, printable) turn
 * untrusted JSON into bounded values; isRefusal, worthRetrying and runAccepted classify an answer
 * with them, and runOutcome combines those into one verdict. The board functions filter entries
 * through boardEntries before choosing rows. Free functions depend on their arguments alone;
 * ServerReach is the one holder of state, and its failed() and succeeded() must be told how calls
 * ended for the backoff to be right.
 */
#include "host/online/ClientRules.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <ctime>

namespace host::online {

using nlohmann::json;

std::string printable(const std::string& text, std::size_t limit) {
  std::string shown;
  for (const char c : text) {
    if (shown.size() >= limit) {
      shown += "...";
      break;
    }
    // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks.
    shown += c >= ' ' && c <= '~' ? c : '?';
  }
  return shown;
}

// Returns the text raw, so it has to pass through printable before it is shown. Empty stands for a
// missing reason, a non-string one or a body that is no object.
std::string reasonOf(const json& body) {
  const auto reason = body.is_object() ? body.find("reason") : body.end();
  return reason != body.end() && reason->is_string() ? reason->get<std::string>() : "";
}

std::string messageOf(const json& body) {
  const auto message = body.is_object() ? body.find("message") : body.end();
  return message != body.end() && message->is_string() ? printable(message->get<std::string>(), 300)
                                                       : "";
}

std::optional<int> intOf(const json& value) {
  if (!value.is_number_integer()) {
    return std::nullopt;
  }
  // Read as 64 bits first, so that 2147483648 is turned down by the range check instead of being
  // cut to an int.
  const std::int64_t number = value.get<std::int64_t>();
  if (number < INT32_MIN || number > INT32_MAX) {
    return std::nullopt;
  }
  return static_cast<int>(number);
}

bool isRefusal(const ApiAnswer& answer) {
  // The object check must come first: value() throws on JSON that is not an object, such as the
  // null body of an unparsed answer.
  return answer.reached && answer.body.is_object() &&
         answer.body.value("status", json()) == "refused" && !reasonOf(answer.body).empty();
}

// True for an accepted run too, since that is no refusal; callers have to test runAccepted first,
// as runOutcome does. A 404 with a refusal in its body is final, while a 404 carrying a proxy's
// page is retried.
bool worthRetrying(const ApiAnswer& answer) {
  return !answer.reached || answer.status == 408 || answer.status == 429 || answer.status >= 500 ||
         !isRefusal(answer);
}

bool runAccepted(const ApiAnswer& answer) {
  return answeredWithObject(answer) && answer.body.value("status", json()) == "accepted";
}

bool answeredWithObject(const ApiAnswer& answer, int status) {
  return answer.reached && answer.status == status && answer.body.is_object();
}

int nextBackoff(int backoff, int first, int longest) {
  // With first 5 and longest 600 the waits run 5, 10, 20, 40, 80, 160, 320, 600 and then stay at
  // 600.
  return backoff == 0 ? first : std::min(backoff * 2, longest);
}

int retryWait(int backoff, int retryAfter, int longest) {
  // With backoff 5 and longest 600, a Retry-After of 120 gives 120 and one of 3600 gives 600.
  return std::max(backoff, std::min(retryAfter, longest));
}

RunOutcome runOutcome(const ApiAnswer& answer, int claimedScore) {
  RunOutcome outcome;
  char line[1024];  // as long as a line the clients say
  if (runAccepted(answer)) {
    outcome.kind = RunOutcome::Kind::Accepted;
    outcome.score = intOf(answer.body.value("score", json()));
    const json ranks = answer.body.value("ranks", json());
    const std::optional<int> rank =
        ranks.is_object() ? intOf(ranks.value("all-time", json())) : std::nullopt;
    std::snprintf(line, sizeof line, "the game of %d points is accepted (all-time rank %d)",
                  outcome.score.value_or(claimedScore), rank.value_or(0));
  } else if (!worthRetrying(answer)) {
    // Answered for good: handing it in again cannot change the answer.
    outcome.kind = RunOutcome::Kind::Refused;
    // Reached only with a proper refusal in the body; a bare 401 from something in between falls
    // to the next branch and keeps the player.
    outcome.forgetPlayer = answer.status == 401;
    outcome.error = true;
    std::snprintf(line, sizeof line, "the server refuses the game of %d points: %s (%s)",
                  claimedScore, messageOf(answer.body).c_str(),
                  printable(reasonOf(answer.body), 40).c_str());
  } else if (answer.reached && answer.status < 500 && answer.status != 429 &&
             answer.status != 408) {
    // The kind stays Retry here. A 200 whose body does not say "accepted" lands in this branch as
    // well.
    outcome.error = true;
    std::snprintf(line, sizeof line,
                  "the answer to the game of %d points is not one of a leaderboard server (%d, "
                  "%s); it waits and is handed in again later",
                  claimedScore, answer.status,
                  answer.problem.empty() ? "no refusal in it" : answer.problem.c_str());
  } else {
    // Unreachable, busy or failing server: the run waits with nothing said about it.
    line[0] = '\0';
  }
  outcome.line = line;
  return outcome;
}

int ServerReach::failed(const ApiAnswer& answer, int first, int longest, const std::string& origin,
                        std::string& line) {
  // Only the plain backoff is remembered. A long Retry-After stretches this one wait without
  // inflating the later doublings.
  backoff_ = nextBackoff(backoff_, first, longest);
  const int wait = retryWait(backoff_, answer.retryAfter, longest);
  line.clear();
  if (!offline_) {
    offline_ = true;
    line =
        "the leaderboard server " + origin + " does not serve now (" +
        (answer.problem.empty() ? "it answered " + std::to_string(answer.status) : answer.problem) +
        "); games wait and are handed in later, the first retry in " + std::to_string(wait) + " s";
  }
  return wait;
}

void ServerReach::succeeded(const std::string& origin, std::string& line) {
  // The line is chosen before the flag is cleared, as it depends on the old state.
  line = offline_ ? "the leaderboard server " + origin + " serves again" : std::string();
  offline_ = false;
  backoff_ = 0;
}

bool dealable(const Ticket& ticket, std::int64_t now, int margin) {
  return ticket.board == "open" && worthKeeping(ticket, now, margin);
}

bool worthKeeping(const Ticket& ticket, std::int64_t now, int margin) {
  // The margin is inclusive: with 1800, a ticket with exactly 1800 seconds left passes and one
  // with 1799 does not.
  return ticket.expiresAt - now >= margin;
}

std::vector<std::pair<std::string, BoardLine>> boardEntries(const json& list, std::size_t limit) {
  std::vector<std::pair<std::string, BoardLine>> entries;
  if (!list.is_array()) {
    return entries;
  }
  for (const json& entry : list) {
    // Counts the entries kept, so malformed ones skipped below do not use up the limit.
    if (entries.size() >= limit) {
      break;
    }
    if (!entry.is_object()) {
      continue;
    }
    const std::optional<int> rank = intOf(entry.value("rank", json()));
    const std::optional<int> score = intOf(entry.value("score", json()));
    const json player = entry.value("player", json());
    const json name = entry.value("name", json());
    if (!rank || *rank < 1 || !score || !player.is_string() || !name.is_string()) {
      continue;
    }
    std::string shown;
    // Letters go to upper case and anything but letters, digits and spaces to a dash: "Zoë 7" in
    // UTF-8 becomes "ZO-- 7".
    for (const char c : printable(name.get<std::string>(), 20)) {
      shown += std::isalnum(static_cast<unsigned char>(c)) != 0
                   ? static_cast<char>(std::toupper(static_cast<unsigned char>(c)))
                   : (c == ' ' ? ' ' : '-');
    }
    entries.push_back({player.get<std::string>(), BoardLine{*rank, shown, *score, false}});
  }
  return entries;
}

std::optional<int> bestOf(const ApiAnswer& allTime, const std::string& player) {
  std::optional<int> best;
  if (!answeredWithObject(allTime)) {
    return best;
  }
  // A missing "around" reads as null, which boardEntries turns into an empty list, so the result
  // is nothing.
  for (const auto& [id, line] : boardEntries(allTime.body.value("around", json()), 16)) {
    if (id == player) {
      best = line.score;
    }
  }
  return best;
}

std::optional<Boards> boardsOf(const ApiAnswer& daily, const ApiAnswer& allTime,
                               const std::string& mine) {
  // Both answers are needed, but a missing "top" in either merely leaves that board empty.
  if (!answeredWithObject(daily) || !answeredWithObject(allTime)) {
    return std::nullopt;
  }
  Boards boards;
  const json day = daily.body.value("day", json());
  if (day.is_string()) {
    boards.day = printable(day.get<std::string>(), 8);
  }
  for (auto& [player, line] : boardEntries(daily.body.value("top", json()), kBoardLines)) {
    line.mine = player == mine;
    boards.daily.push_back(line);
  }
  bool mineShown = false;
  for (auto& [player, line] : boardEntries(allTime.body.value("top", json()), kBoardLines)) {
    line.mine = player == mine;
    mineShown = mineShown || line.mine;
    boards.allTime.push_back(line);
  }
  // The surrounding entries are searched only when the top rows lack the player, so the same line
  // is not shown twice: at rank 3 mineAllTime stays empty, at rank 40 it comes from "around".
  if (!mineShown) {
    for (auto& [player, line] : boardEntries(allTime.body.value("around", json()), 16)) {
      if (player == mine) {
        line.mine = true;
        boards.mineAllTime = line;
      }
    }
  }
  return boards;
}

std::string utcDay(std::int64_t seconds) {
  const auto moment = static_cast<std::time_t>(seconds);
  std::tm utc{};
  if (gmtime_r(&moment, &utc) == nullptr) {
    return "";
  }
  char text[32];
  // The remainder keeps the year to four digits. Second 86399 gives 19700101 and 86400 gives
  // 19700102.
  std::snprintf(text, sizeof text, "%04d%02d%02d", (utc.tm_year + 1900) % 10000, utc.tm_mon + 1,
                utc.tm_mday);
  return text;
}

}  // namespace host::online
