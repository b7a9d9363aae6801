#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "LeaderboardServer.h"
#include "ServerTest.h"
#include "Store.h"

using nlohmann::json;
using servertest::Answer;
using servertest::Player;

namespace {

// A second server on the test server's database, as another machine behind a load balancer
// would run it, with a client of its own.
class SecondServer {
 public:
  explicit SecondServer(const server::ServerConfig& config)
      : server_(std::make_unique<server::LeaderboardServer>(config)) {
    const int port = server_->bind();
    serving_ = std::thread([this] { server_->run(); });
    while (!server_->running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    client = std::make_unique<httplib::Client>("127.0.0.1", port);
    client->set_read_timeout(60, 0);
  }
  ~SecondServer() {
    server_->stop();
    serving_.join();
  }
  server::Store& store() { return server_->store(); }
  std::unique_ptr<httplib::Client> client;

 private:
  std::unique_ptr<server::LeaderboardServer> server_;
  std::thread serving_;
};

httplib::Result postRun(httplib::Client& client, const Player& player, const std::string& token,
                        const std::string& replay) {
  return client.Post("/v1/runs",
                     {{"X-Quarterturn-Player", player.id},
                      {"X-Quarterturn-Secret", player.secret},
                      {"X-Quarterturn-Ticket", token}},
                     replay, "application/x-ndjson");
}

class SeveralServers : public servertest::OnEachDatabase {
 protected:
  server::ServerConfig sharedConfig() {
    server::ServerConfig config = baseConfig();
    config.now = [this] { return now.load(); };
    return config;
  }
};

// The same ticket handed to two servers at the same moment: each replays the run, and then
// both try to keep it; the database lets one of them.
TEST_P(SeveralServers, TwoServersHandedOneTicketAtOnceAcceptItOnce) {
  SecondServer second(sharedConfig());
  const Player player = newPlayer("Twice");
  constexpr int kTickets = 6;
  int best = 0;
  for (int i = 0; i < kTickets; ++i) {
    SCOPED_TRACE("ticket " + std::to_string(i));
    const json ticket = this->ticket(player);
    int score = 0;
    const std::string replay =
        playGame(ticket["seed"].get<std::int64_t>(), &score, static_cast<std::uint64_t>(i));
    best = std::max(best, score);
    httplib::Client& firstClient = *client;
    httplib::Client& secondClient = *second.client;
    std::latch ready(2);
    std::optional<httplib::Result> answers[2];
    std::thread toFirst([&] {
      ready.arrive_and_wait();
      answers[0] = postRun(firstClient, player, ticket["token"], replay);
    });
    std::thread toSecond([&] {
      ready.arrive_and_wait();
      answers[1] = postRun(secondClient, player, ticket["token"], replay);
    });
    toFirst.join();
    toSecond.join();
    ASSERT_TRUE(*answers[0] && *answers[1]);
    int accepted = 0;
    for (const std::optional<httplib::Result>& sent : answers) {
      const httplib::Result& answer = *sent;
      const json body = json::parse(answer->body);
      if (answer->status == 200) {
        ++accepted;
        // Kept where either server reads it.
        const std::optional<server::RunRecord> kept = second.store().run(body["run"]);
        ASSERT_TRUE(kept);
        EXPECT_TRUE(kept->accepted);
        EXPECT_EQ(kept->replay, replay);
      } else {
        EXPECT_EQ(answer->status, 422) << answer->body;
        EXPECT_EQ(body["reason"], "ticket-used") << answer->body;
      }
    }
    EXPECT_EQ(accepted, 1);
  }
  const server::Store::Counts counts = server->store().counts();
  EXPECT_EQ(counts.accepted, kTickets);
  EXPECT_EQ(counts.refused, kTickets);
  const Answer board = get("/v1/boards/all-time");
  ASSERT_EQ(board.body["top"].size(), 1u);
  EXPECT_EQ(board.body["top"][0]["score"], best);
}

// A day's attempt taken through one server is taken for all of them.
TEST_P(SeveralServers, TheDaysAttemptIsOneAcrossServers) {
  SecondServer second(sharedConfig());
  const Player player = newPlayer();
  EXPECT_EQ(ticket(player, "daily")["board"], "daily-20261223");
  const auto again = second.client->Post(
      "/v1/tickets", {{"X-Quarterturn-Player", player.id}, {"X-Quarterturn-Secret", player.secret}},
      json{{"board", "daily"}}.dump(), "application/json");
  ASSERT_TRUE(again);
  EXPECT_EQ(again->status, 409);
  EXPECT_EQ(json::parse(again->body)["reason"], "daily-attempt-used");
}

INSTANTIATE_TEST_SUITE_P(, SeveralServers, servertest::databases(), servertest::databaseName);

class SeveralServersOnPostgres : public SeveralServers {
 protected:
  servertest::Database database() const override { return servertest::Database::Postgres; }
};

// The minute's share of an address is counted in the database: a client that spreads its
// requests over the servers has no more of them.
TEST_F(SeveralServersOnPostgres, RequestsAreCountedAcrossServers) {
  server::ServerConfig config = sharedConfig();
  config.perAddressPerMinute = 4;
  start(config);
  SecondServer second(config);
  now = 1797999980;  // 40 s before the minute ends
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(get("/v1/boards/all-time").status, 200);
    const auto answer = second.client->Get("/v1/boards/all-time");
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
  }
  const auto refused = second.client->Get("/v1/boards/all-time");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  EXPECT_EQ(refused->get_header_value("Retry-After"), "40");
  EXPECT_EQ(get("/v1/boards/all-time").status, 429);
  now += 40;
  EXPECT_EQ(get("/v1/boards/all-time").status, 200);
}

}  // namespace
