#include "host/online/LeaderboardApi.h"

// Reading the server's answers: shared by every transport of the client.
namespace host::online {

namespace {
using nlohmann::json;

// No answer of the server nests deeper than a board's entries.
constexpr int kMaxAnswerDepth = 4;
// A longer wait than this is not what a server of ours asks for.
constexpr int kMaxRetryAfter = 3600;
constexpr std::size_t kMaxTokenBytes = 512;
constexpr std::size_t kMaxBoardBytes = 32;

// Whether the JSON text opens more than `limit` objects or arrays inside each other (brackets
// inside strings do not count). Checked before parsing, so that no parser recursion or
// exception is needed to refuse it.
bool nestsDeeper(const std::string& text, int limit) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '{' || c == '[') {
      if (++depth > limit) {
        return true;
      }
    } else if (c == '}' || c == ']') {
      --depth;
    }
  }
  return false;
}

bool hexOf(const json& value, std::size_t length) {
  if (!value.is_string()) {
    return false;
  }
  const std::string& text = value.get_ref<const std::string&>();
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

json parseAnswerBody(const std::string& text) {
  if (text.size() > kMaxAnswerBytes || nestsDeeper(text, kMaxAnswerDepth)) {
    return json();
  }
  json parsed = json::parse(text, nullptr, false);
  return !parsed.is_discarded() && parsed.is_object() ? parsed : json();
}

int retryAfterSeconds(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const int seconds = std::stoi(text);
  return seconds > kMaxRetryAfter ? kMaxRetryAfter : seconds;
}

bool validTicket(const Ticket& ticket) {
  if (ticket.token.empty() || ticket.token.size() > kMaxTokenBytes || ticket.board.empty() ||
      ticket.board.size() > kMaxBoardBytes || ticket.seed < 0 || ticket.seed > 0x7fffffffLL) {
    return false;
  }
  for (const char c : ticket.token) {
    if (c <= ' ' || c > '~') {
      return false;
    }
  }
  for (const char c : ticket.board) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) {
      return false;
    }
  }
  return true;
}

bool validPlayer(const PlayerCredentials& player) {
  return hexOf(json(player.id), 32) && hexOf(json(player.secret), 64);
}

bool readTicket(const json& value, Ticket& ticket) {
  if (!value.is_object()) {
    return false;
  }
  const auto token = value.find("token");
  const auto seed = value.find("seed");
  const auto board = value.find("board");
  const auto expires = value.find("expiresAt");
  if (token == value.end() || !token->is_string() || seed == value.end() ||
      !seed->is_number_integer() || board == value.end() || !board->is_string() ||
      expires == value.end() || !expires->is_number_integer()) {
    return false;
  }
  Ticket read;
  read.token = token->get<std::string>();
  read.board = board->get<std::string>();
  read.seed = seed->get<std::int64_t>();
  read.expiresAt = expires->get<std::int64_t>();
  if (!validTicket(read)) {
    return false;
  }
  ticket = std::move(read);
  return true;
}

bool readPlayer(const json& value, PlayerCredentials& player) {
  if (!value.is_object() || !hexOf(value.value("id", json()), 32) ||
      !hexOf(value.value("secret", json()), 64)) {
    return false;
  }
  player.id = value["id"].get<std::string>();
  player.secret = value["secret"].get<std::string>();
  const json name = value.value("name", json());
  player.name = name.is_string() && name.get_ref<const std::string&>().size() <= 64
                    ? name.get<std::string>()
                    : "";
  return true;
}

}  // namespace host::online
