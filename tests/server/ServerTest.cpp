/*
 * Runs a leaderboard server on a thread of the test process and talks to it over HTTP on loopback,
 * so that a test sees what a client would. SetUp() makes the database, the engine context and the
 * offscreen environment before start(), and TearDown() takes them apart in reverse after stop().
 * Answers come back through toAnswer() as a status, a Retry-After and parsed JSON. A run's path is
 * newPlayer(), ticket(), playGame() on the ticket's seed, then submit() with its token.
 */
#include "ServerTest.h"

#include <chrono>
#include <fstream>
#include <sstream>

#include "SimGame.h"
#include "engine/Files.h"

namespace servertest {

void ServerTest::SetUp() {
  if (database() == Database::Postgres) {
    std::string why;
    const std::string url = testPostgresUrl(why);
    if (url.empty()) {
      // The skip returns from SetUp() with nothing built; TearDown() still runs, so it and stop()
      // must cope with empty members.
      GTEST_SKIP() << why;
    }
    schema = std::make_unique<PostgresSchema>(url);
  }
  engine::files::setAssetRoot(QT_ASSET_DIR);
  context_ = std::make_unique<engine::Context>();
  current_.emplace(*context_);
  environment_ = std::make_unique<tools::OffscreenEnvironment>(false);
  start();
}

void ServerTest::TearDown() {
  stop();
  environment_.reset();
  current_.reset();
  context_.reset();
  schema.reset();
}

server::ServerConfig ServerTest::baseConfig() const {
  server::ServerConfig config;
  config.host = "127.0.0.1";
  config.port = 0;
  if (schema) {
    config.database = schema->url();
  } else {
    config.dataDir = dataDir.path() + "data";
  }
  config.key = kKey;
  config.workers = 2;
  config.queue = 4;
  config.perAddressPerMinute = 1000;
  config.perPlayerPerMinute = 1000;
  return config;
}

void ServerTest::start() { start(baseConfig()); }

void ServerTest::start(const server::ServerConfig& changes) {
  stop();
  server::ServerConfig config = changes;
  // The server reads the atomic `now` at each call, so a test moves the time of a running server
  // without a restart. This replaces any clock in `changes`.
  config.now = [this] { return now.load(); };
  server = std::make_unique<server::LeaderboardServer>(config);
  // The port is known once bind() returns, before the thread serves; waiting for running() keeps
  // the first request from coming too early.
  port = server->bind();
  serving_ = std::thread([this] { server->run(); });
  while (!server->running()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  client = std::make_unique<httplib::Client>("127.0.0.1", port);
  client->set_read_timeout(60, 0);
}

void ServerTest::stop() {
  // start() calls this too, so it must work with nothing running. The server is destroyed only
  // after the thread inside its run() has been joined.
  if (server) {
    server->stop();
  }
  if (serving_.joinable()) {
    serving_.join();
  }
  client.reset();
  server.reset();
}

namespace {
Answer toAnswer(const httplib::Result& result) {
  Answer answer;
  // A failed connection is recorded without ending the test; the caller gets status 0, which no
  // HTTP answer has.
  if (!result) {
    ADD_FAILURE() << "no answer: " << httplib::to_string(result.error());
    return answer;
  }
  answer.status = result->status;
  answer.retryAfter = result->get_header_value("Retry-After");
  // With exceptions off, a body that is not JSON becomes a discarded value instead of throwing.
  answer.body = nlohmann::json::parse(result->body, nullptr, false);
  return answer;
}
}  // namespace

Answer ServerTest::post(const std::string& path, const std::string& body,
                        const httplib::Headers& headers) {
  return toAnswer(client->Post(path.c_str(), headers, body, "application/json"));
}

Answer ServerTest::get(const std::string& path) { return toAnswer(client->Get(path.c_str())); }

Player ServerTest::newPlayer(const std::string& name) {
  // Without a name the body is empty, not a JSON object with an empty name.
  const Answer answer =
      post("/v1/tickets", name.empty() ? "" : nlohmann::json{{"name", name}}.dump());
  EXPECT_EQ(answer.status, 201) << answer.body.dump();
  return {answer.body["player"]["id"], answer.body["player"]["secret"]};
}

nlohmann::json ServerTest::ticket(const Player& player, const std::string& board) {
  const Answer answer =
      post("/v1/tickets", nlohmann::json{{"board", board}}.dump(),
           {{"X-Quarterturn-Player", player.id}, {"X-Quarterturn-Secret", player.secret}});
  EXPECT_EQ(answer.status, 200) << answer.body.dump();
  return answer.body["ticket"];
}

std::string ServerTest::playGame(std::int64_t seed, int* score, std::uint64_t botSeed) {
  tools::SimGameSettings settings;
  settings.startSecond = static_cast<std::time_t>(seed);
  settings.bot = "greedy";
  settings.botSeed = botSeed;
  // The counter gives each game of a test a replay file of its own.
  settings.replayPath = replays_.path() + "game-" + std::to_string(++games_) + ".qtreplay";
  const tools::GameResult result = tools::playWholeGame(settings);
  EXPECT_TRUE(result.finished) << result.problem;
  if (score != nullptr) {
    *score = result.score;
  }
  std::ifstream in(settings.replayPath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

Answer ServerTest::submit(const Player& player, const std::string& token,
                          const std::string& replay) {
  return toAnswer(client->Post("/v1/runs",
                               {{"X-Quarterturn-Player", player.id},
                                {"X-Quarterturn-Secret", player.secret},
                                {"X-Quarterturn-Ticket", token}},
                               replay, "application/x-ndjson"));
}

}  // namespace servertest
