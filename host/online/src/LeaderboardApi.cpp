/*
 * Turns each question to the leaderboard server into one HTTP request and its outcome into an
 * ApiAnswer. The public calls only choose path, headers and body; send() does the rest, including
 * the limit on the size of an answer and the refusal to start once stop() was called. In the
 * result, reached tells whether a whole response came back, status and body are for the caller to
 * judge, and problem holds text for the log.
 */
#include "host/online/LeaderboardApi.h"

#include <httplib.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

namespace host::online {

namespace {
using nlohmann::json;

constexpr const char* kPlayerHeader = "X-Quarterturn-Player";
constexpr const char* kSecretHeader = "X-Quarterturn-Secret";
constexpr const char* kTicketHeader = "X-Quarterturn-Ticket";
constexpr const char* kSystemAuthorities = "/etc/ssl/certs/ca-certificates.crt";
}  // namespace

LeaderboardApi::LeaderboardApi(const ServerAddress& server, Timeouts timeouts)
    : client_(std::make_unique<httplib::Client>(server.origin())) {
  client_->set_connection_timeout(timeouts.connectSeconds, 0);
  client_->set_read_timeout(timeouts.readSeconds, 0);
  client_->set_write_timeout(timeouts.readSeconds, 0);
  // A redirect comes back as an ordinary status, so the headers with the player's id and secret go
  // to the configured origin and are not repeated to another one.
  client_->set_follow_location(false);
  client_->set_keep_alive(true);
  if (server.scheme == "https") {
    client_->enable_server_certificate_verification(true);
    // Without a readable bundle at this path the library's own choice of authorities stays in
    // force; verification is on either way.
    if (::access(kSystemAuthorities, R_OK) == 0) {
      client_->set_ca_cert_path(kSystemAuthorities);
    }
  }
}

// Defined here because the unique_ptr must see the complete httplib::Client to delete it.
LeaderboardApi::~LeaderboardApi() = default;

// Called from another thread than the one in send(). The flag is set first, so requests that start
// later are turned away, while the client's own stop() breaks off one in progress.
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
  // With a receiver set, the body arrives here in pieces and not in response.body. A piece that
  // brings the total to exactly kMaxAnswerBytes is taken; one byte more returns false, which makes
  // httplib give up the transfer.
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
  // Has to come before the test of sent: the refused piece makes send() fail too, and its error
  // would hide the real cause. reached stays false.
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
  answer.body = parseAnswerBody(received);
  // reached stays true here, so a caller can still act on the status of an answer whose body is no
  // use.
  if (answer.body.is_null()) {
    answer.problem = "the answer to " + method + " " + path + " (" +
                     std::to_string(response.status) + ") is not a JSON object";
  }
  return answer;
}

// Uses the same path as ticket() but without player headers; LeaderboardClient expects a 201 that
// carries a new player and possibly a first ticket.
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

// name and around are joined in unchanged, so neither may hold characters such as '&' or '?' that
// mean something in a URL.
ApiAnswer LeaderboardApi::board(const std::string& name, int limit, const std::string& around) {
  std::string path = "/v1/boards/" + name + "?limit=" + std::to_string(limit);
  if (!around.empty()) {
    path += "&around=" + around;
  }
  return send("GET", path, {}, "", "");
}

}  // namespace host::online
