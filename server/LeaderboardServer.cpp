#include "LeaderboardServer.h"

#include <httplib.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "BoardPage.h"
#include "CrossOrigin.h"
#include "Crypto.h"
#include "DatabaseUrl.h"
#include "JsonInput.h"
#include "ReplayFormat.h"
#include "SqliteStore.h"
#include "Ticket.h"
#include "Verifier.h"
#ifdef QT_SERVER_POSTGRES
#include "PostgresStore.h"
#endif

namespace server {

namespace {
using nlohmann::json;

constexpr const char* kPlayerHeader = "X-Quarterturn-Player";
constexpr const char* kSecretHeader = "X-Quarterturn-Secret";
constexpr const char* kTicketHeader = "X-Quarterturn-Ticket";
// A ticket request is a small JSON object.
constexpr std::size_t kTicketRequestMaxBytes = 4096;
// A refused run's replay is kept for a look, up to this much of it.
constexpr std::size_t kRefusedReplayKeptBytes = 1024 * 1024;
constexpr int kBoardMaxLimit = 100;
constexpr int kAroundReach = 2;
// Connections waiting to be accepted (the system caps it at net.core.somaxconn).
constexpr int kListenQueue = 1024;

void answer(httplib::Response& response, int status, const json& body) {
  response.status = status;
  response.set_content(tools::dumpJson(body) + "\n", "application/json");
}

void refuse(httplib::Response& response, int status, const std::string& reason,
            const std::string& message) {
  answer(response, status, {{"status", "refused"}, {"reason", reason}, {"message", message}});
}

bool allHex(const std::string& text, std::size_t length) {
  return text.size() == length && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

json entriesJson(const std::vector<BoardEntry>& entries) {
  json list = json::array();
  for (const BoardEntry& entry : entries) {
    list.push_back({{"rank", entry.rank},
                    {"player", entry.player},
                    {"name", entry.name},
                    {"score", entry.score}});
  }
  return list;
}

// Why a run is refused: the code a client acts on and the sentence a person reads.
struct Refusal {
  std::string reason;
  std::string message;
};
}  // namespace

bool validName(const std::string& name) {
  if (name.empty() || name.size() > kNameMaxBytes || name.front() == ' ' || name.back() == ' ') {
    return false;
  }
  for (const char c : name) {
    const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == ' ' || c == '-' || c == '_' || c == '.';
    if (!allowed) {
      return false;
    }
  }
  return true;
}

LeaderboardServer::LeaderboardServer(ServerConfig config) : config_(std::move(config)) {
  if (config_.key.size() < kMinKeyBytes) {
    throw std::runtime_error("the ticket key is " + std::to_string(config_.key.size()) +
                             " bytes long; it must have at least " + std::to_string(kMinKeyBytes));
  }
  if (!config_.now) {
    config_.now = systemNow;
  }
  if (config_.workers < 1 || config_.queue < 1) {
    throw std::runtime_error("the server needs at least one verifying thread and a queue");
  }
  store_ = openStore();
  verifiers_ = std::make_unique<VerifierPool>(config_.workers, config_.queue);
  http_ = std::make_unique<httplib::Server>();
  routes();
}

std::unique_ptr<Store> LeaderboardServer::openStore() const {
  if (!config_.database.empty()) {
#ifdef QT_SERVER_POSTGRES
    // A connection for each request thread and verifier that may wait on it at once.
    return std::make_unique<PostgresStore>(config_.database, 16 + config_.workers);
#else
    throw std::runtime_error(
        "this build keeps its records in SQLite only (it was configured "
        "without libpqxx), so it cannot use " +
        redactedUrl(config_.database));
#endif
  }
  std::error_code error;
  std::filesystem::create_directories(config_.dataDir, error);
  if (error || !std::filesystem::is_directory(config_.dataDir)) {
    throw std::runtime_error("cannot make the data directory '" + config_.dataDir +
                             "': " + error.message());
  }
  // Player hashes and replays: nobody else on the machine reads them.
  ::chmod(config_.dataDir.c_str(), 0700);
  return std::make_unique<SqliteStore>(
      (std::filesystem::path(config_.dataDir) / "leaderboard.sqlite").string());
}

LeaderboardServer::~LeaderboardServer() {
  stop();
  http_.reset();
  verifiers_.reset();
}

int LeaderboardServer::bind() {
  int port = config_.port;
  if (port == 0) {
    port = http_->bind_to_any_port(config_.host);
  } else if (!http_->bind_to_port(config_.host, port)) {
    port = -1;
  }
  if (port < 0 || listening_ < 0) {
    throw std::runtime_error("cannot listen on " + config_.host + ":" +
                             std::to_string(config_.port));
  }
  // cpp-httplib listens with a queue of five: more clients connecting at once than that have
  // their connection dropped, and their system tries again only a second later.
  ::listen(listening_, kListenQueue);
  return port;
}

bool LeaderboardServer::run() { return http_->listen_after_bind(); }

bool LeaderboardServer::running() const { return http_ && http_->is_running(); }

void LeaderboardServer::stop() {
  if (http_) {
    http_->stop();
  }
}

void LeaderboardServer::routes() {
  // The listening socket takes SO_REUSEADDR, so that a restarted server has its port back at
  // once, instead of cpp-httplib's SO_REUSEPORT, under which a second server started on the
  // same port would share it without a word and answer half of its requests.
  http_->set_socket_options([this](int socket) {
    const int yes = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    listening_ = socket;
  });
  // The largest body is a run's replay; the parser checks it again, line by line.
  http_->set_payload_max_length(tools::kReplayMaxBytes);
  http_->set_read_timeout(10, 0);
  http_->set_write_timeout(10, 0);
  http_->set_exception_handler(
      [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
        refuse(response, 500, "internal", "the server failed on this request");
      });
  http_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    if (config_.log) {
      config_.log(request.method + " " + request.path + " " + std::to_string(response.status));
    }
  });
  if (!config_.allowedOrigins.empty()) {
    auto crossOrigin = std::make_shared<CrossOrigin>(config_.allowedOrigins);
    http_->set_post_routing_handler(
        [crossOrigin](const httplib::Request& request, httplib::Response& response) {
          crossOrigin->decorate(request, response);
        });
    http_->Options(R"(/v1/.*)",
                   [crossOrigin](const httplib::Request& request, httplib::Response& response) {
                     crossOrigin->preflight(request, response);
                   });
  }
  http_->Post("/v1/tickets", [this](const httplib::Request& request, httplib::Response& response) {
    postTicket(request, response);
  });
  http_->Post("/v1/runs", [this](const httplib::Request& request, httplib::Response& response) {
    postRun(request, response);
  });
  http_->Get(R"(/v1/boards/([a-z-]{1,16}))",
             [this](const httplib::Request& request, httplib::Response& response) {
               getBoard(request, response);
             });
  http_->Get("/", [this](const httplib::Request& request, httplib::Response& response) {
    getPage(request, response);
  });
}

bool LeaderboardServer::withinRate(const std::string& key, int perMinute,
                                   httplib::Response& response) {
  int retryAfter = 0;
  if (store_->countRequest(key, config_.now(), perMinute, retryAfter)) {
    return true;
  }
  response.set_header("Retry-After", std::to_string(retryAfter));
  refuse(response, 429, "rate-limited",
         "too many requests this minute; try again in " + std::to_string(retryAfter) + " s");
  return false;
}

std::string LeaderboardServer::authenticate(const httplib::Request& request,
                                            httplib::Response& response) {
  const std::string player = request.get_header_value(kPlayerHeader);
  const std::string secret = request.get_header_value(kSecretHeader);
  if (allHex(player, 32) && allHex(secret, 64)) {
    const std::optional<std::string> hash = store_->secretHash(player);
    if (hash && sameBytes(*hash, toHex(sha256(secret)))) {
      return player;
    }
  }
  refuse(response, 401, "unknown-player",
         "the player id and secret do not match a player of this server");
  return "";
}

void LeaderboardServer::postTicket(const httplib::Request& request, httplib::Response& response) {
  if (!withinRate("address:" + request.remote_addr, config_.perAddressPerMinute, response)) {
    return;
  }
  if (request.body.size() > kTicketRequestMaxBytes) {
    refuse(response, 413, "too-large",
           "a ticket request is at most " + std::to_string(kTicketRequestMaxBytes) + " bytes");
    return;
  }
  json body = json::object();
  if (!request.body.empty()) {
    try {
      body = tools::parseJsonInput(request.body, 2, false);
    } catch (const tools::JsonInputError& error) {
      refuse(response, 400, "bad-request", std::string("the body is not JSON: ") + error.what());
      return;
    }
  }
  if (!body.is_object()) {
    refuse(response, 400, "bad-request", "the body must be a JSON object");
    return;
  }
  std::string boardKind = "open";
  if (body.contains("board")) {
    if (!body["board"].is_string() || (body["board"] != "open" && body["board"] != "daily")) {
      refuse(response, 400, "bad-board", "\"board\" must be \"open\" or \"daily\"");
      return;
    }
    boardKind = body["board"].get<std::string>();
  }
  const std::int64_t now = config_.now();
  json reply = json::object();
  std::string player;
  const bool known = request.has_header(kPlayerHeader) || request.has_header(kSecretHeader);
  if (known) {
    if (body.contains("name")) {
      refuse(response, 400, "name-fixed", "a player's name is given once, when it is made");
      return;
    }
    player = authenticate(request, response);
    if (player.empty()) {
      return;
    }
  } else {
    std::string name = "player";
    if (body.contains("name")) {
      if (!body["name"].is_string() || !validName(body["name"].get<std::string>())) {
        refuse(response, 400, "bad-name",
               "a name has 1 to " + std::to_string(kNameMaxBytes) +
                   " letters, digits, spaces, '-', '_' or '.', and no space at either end");
        return;
      }
      name = body["name"].get<std::string>();
    }
    player = toHex(randomBytes(16));
    const std::string secret = toHex(randomBytes(32));
    store_->addPlayer(player, toHex(sha256(secret)), name, now);
    reply["player"] = {{"id", player}, {"secret", secret}, {"name", name}};
  }
  if (!withinRate("player:" + player, config_.perPlayerPerMinute, response)) {
    return;
  }
  Ticket ticket;
  ticket.id = toHex(randomBytes(16));
  ticket.player = player;
  ticket.issuedAt = now;
  if (boardKind == "daily") {
    const std::string day = utcDay(now);
    if (!store_->takeDailyAttempt(player, day, now)) {
      refuse(response, 409, "daily-attempt-used",
             "this player has had today's daily board already; there is a new one tomorrow (UTC)");
      return;
    }
    ticket.board = "daily-" + day;
    ticket.seed = dailySeed(day, config_.key);
  } else {
    ticket.board = "open";
    ticket.seed = randomSeed();
  }
  reply["ticket"] = {{"token", signTicket(ticket, config_.key)},
                     {"seed", ticket.seed},
                     {"board", ticket.board},
                     {"expiresAt", ticket.issuedAt + kTicketLifetimeSeconds}};
  answer(response, known ? 200 : 201, reply);
}

void LeaderboardServer::postRun(const httplib::Request& request, httplib::Response& response) {
  if (!withinRate("address:" + request.remote_addr, config_.perAddressPerMinute, response)) {
    return;
  }
  const std::string player = authenticate(request, response);
  if (player.empty() || !withinRate("player:" + player, config_.perPlayerPerMinute, response)) {
    return;
  }
  const std::int64_t now = config_.now();
  RunRecord run;
  run.receivedAt = now;
  run.address = request.remote_addr;
  run.player = player;

  // Keeps a refused run with its reason (and, when the ticket was good, uses the ticket up),
  // and says why.
  auto refuseRun = [&](const Refusal& refusal, bool ticketTrusted) {
    run.accepted = false;
    run.reason = refusal.reason;
    run.message = refusal.message;
    if (!ticketTrusted) {
      run.ticket.clear();
    }
    if (run.replay.empty()) {
      run.replay = request.body.substr(0, kRefusedReplayKeptBytes);
    }
    std::int64_t id = 0;
    if (store_->keepRun(run, id) == Store::Stored::TicketAlreadyUsed) {
      run.ticket.clear();
      run.reason = "ticket-used";
      run.message = "this ticket has been handed in before";
      store_->keepRun(run, id);
    }
    answer(response, 422,
           {{"status", "refused"}, {"reason", run.reason}, {"message", run.message}, {"run", id}});
  };

  const ReadTicket read = readTicket(request.get_header_value(kTicketHeader), config_.key);
  if (read.problem == TicketProblem::Malformed) {
    refuseRun({"bad-ticket", "the " + std::string(kTicketHeader) +
                                 " header does not hold a ticket of this server"},
              false);
    return;
  }
  if (read.problem == TicketProblem::BadSignature) {
    refuseRun({"bad-signature", "the ticket's signature is not this server's"}, false);
    return;
  }
  const Ticket& ticket = read.ticket;
  run.ticket = ticket.id;
  run.board = ticket.board;
  run.seed = ticket.seed;
  if (ticket.player != player) {
    refuseRun({"ticket-not-yours", "the ticket was issued to another player"}, false);
    return;
  }
  if (store_->ticketUsed(ticket.id)) {
    refuseRun({"ticket-used", "this ticket has been handed in before"}, false);
    return;
  }
  if (now > ticket.issuedAt + kTicketLifetimeSeconds) {
    refuseRun(
        {"ticket-expired", "the ticket expired " +
                               std::to_string(now - ticket.issuedAt - kTicketLifetimeSeconds) +
                               " s ago: no game lasts that long"},
        true);
    return;
  }
  std::shared_ptr<tools::Replay> replay;
  try {
    replay = std::make_shared<tools::Replay>(tools::parseReplay(request.body, "replay", false));
  } catch (const tools::ReplayError& error) {
    refuseRun({"replay-unreadable", error.what()}, true);
    return;
  }
  if (replay->header.startSecond != ticket.seed) {
    refuseRun({"wrong-seed", "the replay was played on start second " +
                                 std::to_string(replay->header.startSecond) + ", the ticket's is " +
                                 std::to_string(ticket.seed)},
              true);
    return;
  }
  if (replay->end->games.size() != 1) {
    refuseRun({"not-one-game",
               "a run is one game; the replay holds " + std::to_string(replay->end->games.size())},
              true);
    return;
  }
  run.score = replay->end->games.front().score;
  std::optional<std::future<Verdict>> pending = verifiers_->submit(replay);
  if (!pending) {
    response.set_header("Retry-After", "2");
    refuse(response, 503, "busy",
           "every verifier is busy; the ticket is still good, send it again");
    return;
  }
  const Verdict verdict = pending->get();
  run.replay = request.body;
  switch (verdict.result) {
    case Verdict::Result::Reproduced:
      break;
    case Verdict::Result::ScoreDiffers:
      refuseRun(
          {"score-not-reproduced", "the replay scores " + std::to_string(verdict.score) +
                                       ", not the " + std::to_string(run.score) + " it claims"},
          true);
      return;
    case Verdict::Result::Diverged:
      refuseRun({"replay-diverged",
                 "the replay does not reproduce the game it records: " + verdict.detail},
                true);
      return;
    case Verdict::Result::Unfinished:
      refuseRun({"unfinished", "the replay stops before its game's end"}, true);
      return;
    case Verdict::Result::Failed:
      refuseRun({"not-verified", "the replay could not be played: " + verdict.detail}, true);
      return;
  }
  run.accepted = true;
  run.reason = "accepted";
  run.message = "the replay reproduces the score";
  std::int64_t id = 0;
  if (store_->keepRun(run, id) == Store::Stored::TicketAlreadyUsed) {
    run.replay = request.body.substr(0, kRefusedReplayKeptBytes);
    refuseRun({"ticket-used", "this ticket has been handed in before"}, false);
    return;
  }
  json ranks = json::object();
  ranks["all-time"] = store_->rank({}, player).value_or(0);
  ranks["week"] = store_->rank({weekStart(now), ""}, player).value_or(0);
  if (ticket.board != "open") {
    ranks["daily"] = store_->rank({0, ticket.board}, player).value_or(0);
  }
  answer(response, 200,
         {{"status", "accepted"},
          {"reason", "accepted"},
          {"message", "the replay reproduces the score of " + std::to_string(run.score)},
          {"run", id},
          {"score", run.score},
          {"ranks", ranks}});
}

void LeaderboardServer::getBoard(const httplib::Request& request, httplib::Response& response) {
  if (!withinRate("address:" + request.remote_addr, config_.perAddressPerMinute, response)) {
    return;
  }
  const std::string name = request.matches[1];
  const std::int64_t now = config_.now();
  BoardFilter filter;
  if (name == "week") {
    filter.since = weekStart(now);
  } else if (name == "daily") {
    filter.board = "daily-" + utcDay(now);
  } else if (name != "all-time") {
    refuse(response, 404, "no-board", "the boards are all-time, week and daily");
    return;
  }
  int limit = 10;
  if (request.has_param("limit")) {
    const std::string text = request.get_param_value("limit");
    if (text.empty() || text.size() > 3 ||
        text.find_first_not_of("0123456789") != std::string::npos || std::stoi(text) < 1 ||
        std::stoi(text) > kBoardMaxLimit) {
      refuse(response, 400, "bad-limit",
             "limit is a whole number from 1 to " + std::to_string(kBoardMaxLimit));
      return;
    }
    limit = std::stoi(text);
  }
  json reply = {{"board", name}, {"top", entriesJson(store_->top(filter, limit))}};
  if (filter.board.size() > 0) {
    reply["day"] = filter.board.substr(6);
  }
  if (request.has_param("around")) {
    const std::string player = request.get_param_value("around");
    if (!allHex(player, 32)) {
      refuse(response, 400, "bad-player", "around is a player id of 32 hexadecimal digits");
      return;
    }
    reply["around"] = entriesJson(store_->around(filter, player, kAroundReach));
  }
  answer(response, 200, reply);
}

void LeaderboardServer::getPage(const httplib::Request& request, httplib::Response& response) {
  if (!withinRate("address:" + request.remote_addr, config_.perAddressPerMinute, response)) {
    return;
  }
  const std::int64_t now = config_.now();
  const std::string day = utcDay(now);
  response.status = 200;
  response.set_header("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  response.set_content(boardPage(day, store_->top({0, "daily-" + day}, 20), store_->top({}, 20)),
                       "text/html; charset=utf-8");
}

}  // namespace server
