#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "LeaderboardServer.h"
#include "OffscreenEnvironment.h"
#include "TestDatabase.h"
#include "engine/Context.h"
#include "support/TemporaryDir.h"

namespace servertest {

inline constexpr const char* kKey = "test key: thirty-two bytes or more of it";

struct Player {
  std::string id;
  std::string secret;
};

struct Answer {
  int status = 0;
  nlohmann::json body;
  std::string retryAfter;
};

// A leaderboard server in this process on a free loopback port, with a clock the test moves,
// and a client; the test thread has an engine context of its own for playing games. Its records
// are in SQLite, or in a PostgreSQL schema of the test's own when `database()` says so (the
// test is skipped, saying why, when there is no PostgreSQL to test on).
class ServerTest : public ::testing::Test {
 protected:
  virtual Database database() const { return Database::Sqlite; }
  void SetUp() override;
  void TearDown() override;
  // Starts (or starts again) the server on the same data directory with these settings.
  void start(const server::ServerConfig& changes);
  void start();
  server::ServerConfig baseConfig() const;

  Answer post(const std::string& path, const std::string& body,
              const httplib::Headers& headers = {});
  Answer get(const std::string& path);
  // A new player, named `name` when given.
  Player newPlayer(const std::string& name = "");
  // A ticket for the player: the whole "ticket" object of the answer.
  nlohmann::json ticket(const Player& player, const std::string& board = "open");
  // A whole game played by the greedy bot on the start second, as a replay, and its score.
  std::string playGame(std::int64_t seed, int* score = nullptr, std::uint64_t botSeed = 1);
  Answer submit(const Player& player, const std::string& token, const std::string& replay);

  // The port the server listens on (start() with a config's port 0 picks a free one).
  int port = 0;
  std::atomic<std::int64_t> now{1798000000};  // Wednesday 2026-12-23 04:26:40 UTC
  std::unique_ptr<server::LeaderboardServer> server;
  std::unique_ptr<httplib::Client> client;
  testsupport::TemporaryDir dataDir;
  // The test's PostgreSQL schema when it runs on PostgreSQL.
  std::unique_ptr<PostgresSchema> schema;

  // Stops the server; start() starts it again.
  void stop();

 private:
  std::thread serving_;
  testsupport::TemporaryDir replays_;
  std::unique_ptr<engine::Context> context_;
  std::optional<engine::Context::Scope> current_;
  std::unique_ptr<tools::OffscreenEnvironment> environment_;
  int games_ = 0;
};

// The same tests on each database (instantiated with `databases()` and `databaseName`).
class OnEachDatabase : public ServerTest, public ::testing::WithParamInterface<Database> {
 protected:
  Database database() const override { return GetParam(); }
};

}  // namespace servertest
