#include "host/online/LeaderboardApi.h"

#include <httplib.h>
#include <unistd.h>

#include <stdexcept>

namespace host::online {

namespace {
using nlohmann::json;

constexpr const char* kPlayerHeader = "X-Quarterturn-Player";
constexpr const char* kSecretHeader = "X-Quarterturn-Secret";
constexpr const char* kTicketHeader = "X-Quarterturn-Ticket";
// No answer of the server nests deeper than a board's entries.
constexpr int kMaxAnswerDepth = 4;
constexpr const char* kSystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";
// A longer wait than this is not what a server of ours asks for.
constexpr int kMaxRetryAfter = 3600;
constexpr std::size_t kMaxTokenBytes = 512;
constexpr std::size_t kMaxBoardBytes = 32;

struct TooDeep : std::runtime_error {
  TooDeep() : std::runtime_error("too deep") {}
};

json parseAnswer(const std::string& text) {
  try {
    json parsed = json::parse(
        text,
        [](int depth, json::parse_event_t event, json&) {
          if ((event == json::parse_event_t::object_start ||
               event == json::parse_event_t::array_start) &&
              depth >= kMaxAnswerDepth) {
            throw TooDeep();
          }
          return true;
        },
        false);
    return parsed.is_object() ? parsed : json();
  } catch (const TooDeep&) {
    return json();
  }
}

int retryAfterSeconds(const std::string& text) {
  if (text.empty() || text.size() > 6 ||
      text.find_first_not_of("0123456789") != std::string::npos) {
    return 0;
  }
  const int seconds = std::stoi(text);
  return seconds > kMaxRetryAfter ? kMaxRetryAfter : seconds;
}

bool hexOf(const json& value, std::size_t length) {
  if (!value.is_string()) {
    return false;
  }
  const std::string& text = value.get_ref<const std::string&>();
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}
}  // namespace

LeaderboardApi::LeaderboardApi(const ServerAddress& server, Timeouts timeouts)
    : client_(std::make_unique<httplib::Client>(server.origin())) {
  client_->set_connection_timeout(timeouts.connectSeconds, 0);
  client_->set_read_timeout(timeouts.readSeconds, 0);
  client_->set_write_timeout(timeouts.readSeconds, 0);
  client_->set_follow_location(false);
  client_->set_keep_alive(true);
  if (server.scheme == "https") {
    client_->enable_server_certificate_verification(true);
    if (::access(kSystemAuthorities, R_OK) == 0) {
      client_->set_ca_cert_path(kSystemAuthorities);
    }
  }
}

LeaderboardApi::~LeaderboardApi() = default;

void LeaderboardApi::stop() {
  stopped_ = true;
  client_->stop();
}

ApiAnswer LeaderboardApi::send(const std::string& method, const std::string& path,
                               const std::vector<std::pair<std::string, std::string>>& headers,
                               const std::string& body, const std::string& contentType) {
  ApiAnswer answer;
  if (stopped_) {
    answer.problem = "the program ends";
    return answer;
  }
  httplib::Request request;
  request.method = method;
  request.path = path;
  for (const auto& [name, value] : headers) {
    request.headers.emplace(name, value);
  }
  if (method == "POST") {
    request.headers.emplace("Content-Type", contentType);
    request.body = body;
  }
  std::string received;
  bool tooLarge = false;
  request.content_receiver = [&](const char* data, std::size_t length, std::uint64_t,
                                 std::uint64_t) {
    if (received.size() + length > kMaxAnswerBytes) {
      tooLarge = true;
      return false;
    }
    received.append(data, length);
    return true;
  };
  httplib::Response response;
  httplib::Error error = httplib::Error::Success;
  const bool sent = client_->send(request, response, error);
  if (tooLarge) {
    answer.problem = "the answer to " + method + " " + path + " is larger than " +
                     std::to_string(kMaxAnswerBytes) + " bytes";
    return answer;
  }
  if (!sent) {
    answer.problem = "no answer to " + method + " " + path + ": " + httplib::to_string(error);
    return answer;
  }
  answer.reached = true;
  answer.status = response.status;
  answer.retryAfter = retryAfterSeconds(response.get_header_value("Retry-After"));
  answer.body = parseAnswer(received);
  if (answer.body.is_null()) {
    answer.problem = "the answer to " + method + " " + path + " (" +
                     std::to_string(response.status) + ") is not a JSON object";
  }
  return answer;
}

ApiAnswer LeaderboardApi::newPlayer() {
  return send("POST", "/v1/tickets", {}, "", "application/json");
}

ApiAnswer LeaderboardApi::ticket(const PlayerCredentials& player, const std::string& board) {
  return send("POST", "/v1/tickets", {{kPlayerHeader, player.id}, {kSecretHeader, player.secret}},
              json{{"board", board}}.dump(), "application/json");
}

ApiAnswer LeaderboardApi::submitRun(const PlayerCredentials& player, const std::string& token,
                                    const std::string& replay) {
  return send("POST", "/v1/runs",
              {{kPlayerHeader, player.id}, {kSecretHeader, player.secret}, {kTicketHeader, token}},
              replay, "application/x-ndjson");
}

ApiAnswer LeaderboardApi::board(const std::string& name, int limit, const std::string& around) {
  std::string path = "/v1/boards/" + name + "?limit=" + std::to_string(limit);
  if (!around.empty()) {
    path += "&around=" + around;
  }
  return send("GET", path, {}, "", "");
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
