#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <latch>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "DatabaseUrl.h"
#include "LeaderboardServer.h"
#include "SqliteStore.h"
#include "TestDatabase.h"
#include "support/TemporaryDir.h"
#ifdef QT_SERVER_POSTGRES
#include <pqxx/pqxx>

#include "PostgresStore.h"
#endif

namespace {

using servertest::Database;

// Two stores on one database, as two server processes have them.
class Stores : public ::testing::TestWithParam<Database> {
 protected:
  void SetUp() override {
    if (GetParam() == Database::Postgres) {
      std::string why;
      const std::string url = servertest::testPostgresUrl(why);
      if (url.empty()) {
        GTEST_SKIP() << why;
      }
      schema_ = std::make_unique<servertest::PostgresSchema>(url);
    }
    first = open();
    second = open();
  }
  std::unique_ptr<server::Store> open() {
    if (schema_) {
      return openPostgres(schema_->url());
    }
    return std::make_unique<server::SqliteStore>(dir_.path() + "leaderboard.sqlite");
  }
  // Only called once SetUp has found a PostgreSQL, which a build without its store never does.
  static std::unique_ptr<server::Store> openPostgres(const std::string& url) {
#ifdef QT_SERVER_POSTGRES
    return std::make_unique<server::PostgresStore>(url, 8);
#else
    throw std::logic_error("no PostgreSQL store in this build: " + url);
#endif
  }
  void TearDown() override {
    first.reset();
    second.reset();
    schema_.reset();
  }

  std::unique_ptr<server::Store> first;
  std::unique_ptr<server::Store> second;
  std::unique_ptr<servertest::PostgresSchema> schema_;

 private:
  testsupport::TemporaryDir dir_;
};

server::RunRecord acceptedRun(const std::string& ticket, int score) {
  server::RunRecord run;
  run.player = std::string(32, 'b');
  run.ticket = ticket;
  run.board = "open";
  run.seed = 2000000000;
  run.accepted = true;
  run.score = score;
  run.reason = "accepted";
  run.replay = std::string("{\"replay\":1}\n\0\xff binary", 22);
  return run;
}

// Eight threads, four on each store, keep a run on the same ticket at the same moment, ticket
// after ticket: each ticket is kept once, and nothing else is written.
TEST_P(Stores, ATicketIsKeptOnceHoweverManyServersRaceForIt) {
  first->addPlayer(std::string(32, 'b'), "hash", "racer", 1);
  constexpr int kTickets = 20;
  constexpr int kThreads = 8;
  std::vector<std::atomic<int>> kept(kTickets);
  std::atomic<int> failures{0};
  for (int t = 0; t < kTickets; ++t) {
    std::latch ready(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, t, i] {
        server::Store& store = i % 2 == 0 ? *first : *second;
        const server::RunRecord run = acceptedRun("ticket-" + std::to_string(t), 100 * t + i);
        ready.arrive_and_wait();
        try {
          std::int64_t id = 0;
          if (store.keepRun(run, id) == server::Store::Stored::Kept) {
            ++kept[static_cast<std::size_t>(t)];
          }
        } catch (const server::StoreError& error) {
          ++failures;
          ADD_FAILURE() << error.what();
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(kept[static_cast<std::size_t>(t)].load(), 1) << "ticket " << t;
    EXPECT_TRUE(second->ticketUsed("ticket-" + std::to_string(t)));
  }
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(first->counts().accepted, kTickets);
  EXPECT_EQ(second->counts().refused, 0);
  EXPECT_FALSE(first->ticketUsed("ticket-" + std::to_string(kTickets)));
}

TEST_P(Stores, ADaysAttemptIsTakenOnceHoweverManyRaceForIt) {
  constexpr int kThreads = 8;
  std::latch ready(kThreads);
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&, i] {
      server::Store& store = i % 2 == 0 ? *first : *second;
      ready.arrive_and_wait();
      if (store.takeDailyAttempt(std::string(32, 'c'), "20261224", 1)) {
        ++taken;
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(taken.load(), 1);
  EXPECT_TRUE(first->takeDailyAttempt(std::string(32, 'c'), "20261225", 1)) << "another day";
  EXPECT_TRUE(second->takeDailyAttempt(std::string(32, 'd'), "20261224", 1)) << "another player";
}

// Whatever a run holds comes back as it went in, bytes that are no text included; a refusal's
// message that quotes broken text is kept readable.
TEST_P(Stores, ARunReadsBackAsKept) {
  first->addPlayer(std::string(32, 'b'), "hash", "keeper", 1);
  server::RunRecord run = acceptedRun("a-ticket", 4321);
  run.receivedAt = 1798000000;
  run.address = "127.0.0.1";
  run.accepted = false;
  run.reason = "replay-unreadable";
  run.message = "line 2: not JSON: \xc3(";
  std::int64_t id = 0;
  ASSERT_EQ(first->keepRun(run, id), server::Store::Stored::Kept);
  const std::optional<server::RunRecord> read = second->run(id);
  ASSERT_TRUE(read);
  EXPECT_EQ(read->replay, run.replay);
  EXPECT_EQ(read->receivedAt, run.receivedAt);
  EXPECT_EQ(read->address, run.address);
  EXPECT_EQ(read->player, run.player);
  EXPECT_EQ(read->ticket, run.ticket);
  EXPECT_EQ(read->board, "open");
  EXPECT_EQ(read->seed, run.seed);
  EXPECT_EQ(read->score, 4321);
  EXPECT_FALSE(read->accepted);
  EXPECT_EQ(read->reason, run.reason);
  EXPECT_EQ(read->message.rfind("line 2: not JSON: ", 0), 0u) << read->message;
  EXPECT_FALSE(second->run(id + 1000));
  EXPECT_TRUE(second->top({}, 10).empty()) << "a refused run is on no board";

  // A run with no trusted ticket keeps no board and no seed.
  server::RunRecord untrusted = run;
  untrusted.ticket.clear();
  untrusted.reason = "bad-ticket";
  ASSERT_EQ(second->keepRun(untrusted, id), server::Store::Stored::Kept);
  ASSERT_EQ(second->keepRun(untrusted, id), server::Store::Stored::Kept) << "no ticket to use";
  EXPECT_EQ(first->run(id)->board, "");
  EXPECT_EQ(first->run(id)->seed, 0);
  EXPECT_EQ(first->counts().refused, 3);
}

INSTANTIATE_TEST_SUITE_P(, Stores, servertest::databases(), servertest::databaseName);

class StoreOnPostgres : public Stores {};

// The database ends the server's connections (a restart, a fail-over, a proxy's idle timeout):
// the next calls find them broken and go on, on new ones.
TEST_P(StoreOnPostgres, ConnectionsTheDatabaseEndedAreReplaced) {
  first->addPlayer(std::string(32, 'b'), "hash", "survivor", 1);
  ASSERT_EQ(first->secretHash(std::string(32, 'b')), "hash");
  ASSERT_GE(schema_->dropConnections(), 2) << "both stores had a connection";
  EXPECT_EQ(first->secretHash(std::string(32, 'b')), "hash");
  std::int64_t id = 0;
  EXPECT_EQ(second->keepRun(acceptedRun("after-the-drop", 10), id), server::Store::Stored::Kept);
  int retryAfter = 0;
  EXPECT_TRUE(second->countRequest("address:127.0.0.1", 60, 5, retryAfter));
  EXPECT_EQ(first->counts().accepted, 1);
}

#ifdef QT_SERVER_POSTGRES
// How many of the schema's connections wait for a lock.
int waitingForALock(const servertest::PostgresSchema& schema) {
  pqxx::connection connection(schema.databaseUrl());
  pqxx::nontransaction work(connection);
  return work
      .exec_params1(
          "SELECT COUNT(*) FROM pg_stat_activity WHERE application_name = $1 AND "
          "wait_event_type = 'Lock'",
          schema.name())[0]
      .as<int>();
}

bool waitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The database ends a connection while a statement runs on it (here one that waits for a lock):
// the statement is sent again on a new connection, and the caller sees only its answer.
TEST_P(StoreOnPostgres, AStatementWhoseConnectionEndsUnderItIsSentAgain) {
  first->addPlayer(std::string(32, 'b'), "hash", "waiter", 1);
  pqxx::connection locker(schema_->databaseUrl());
  pqxx::work lock(locker);
  lock.exec("LOCK TABLE " + lock.quote_name(schema_->name()) + ".players IN ACCESS EXCLUSIVE MODE");
  std::optional<std::string> read;
  std::string failure;
  std::thread reader([&] {
    try {
      read = first->secretHash(std::string(32, 'b'));
    } catch (const std::exception& error) {
      failure = error.what();
    }
  });
  const bool waited = waitUntil([&] { return waitingForALock(*schema_) == 1; });
  EXPECT_TRUE(waited) << "the read never waited for the lock";
  EXPECT_GE(schema_->dropConnections(), 1);
  const bool again = waitUntil([&] { return waitingForALock(*schema_) == 1; });
  EXPECT_TRUE(again) << "the read was not sent again";
  lock.commit();
  reader.join();
  EXPECT_EQ(failure, "");
  EXPECT_EQ(read, "hash");
}
#endif

// A database whose transactions are all serializable (a setting its owner may choose) rolls the
// loser of a race back instead of letting it wait: tried again, it finds the ticket used.
TEST_P(StoreOnPostgres, UnderSerializableTransactionsATicketIsStillKeptOnce) {
  const std::string url = schema_->urlWith("default_transaction_isolation=serializable");
  const std::unique_ptr<server::Store> one = openPostgres(url);
  const std::unique_ptr<server::Store> other = openPostgres(url);
  constexpr int kTickets = 10;
  constexpr int kThreads = 8;
  for (int t = 0; t < kTickets; ++t) {
    std::latch ready(kThreads);
    std::atomic<int> kept{0};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
      threads.emplace_back([&, i] {
        server::Store& store = i % 2 == 0 ? *one : *other;
        ready.arrive_and_wait();
        try {
          std::int64_t id = 0;
          if (store.keepRun(acceptedRun("serial-" + std::to_string(t), i), id) ==
              server::Store::Stored::Kept) {
            ++kept;
          }
        } catch (const server::StoreError& error) {
          ++failures;
          ADD_FAILURE() << error.what();
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(kept.load(), 1) << "ticket " << t;
    EXPECT_EQ(failures.load(), 0);
  }
  EXPECT_EQ(one->counts().accepted, kTickets);
}

INSTANTIATE_TEST_SUITE_P(, StoreOnPostgres, ::testing::Values(Database::Postgres),
                         servertest::databaseName);

TEST(DatabaseUrl, APasswordIsNeverShown) {
  struct Case {
    std::string url;
    std::string redacted;
  };
  const Case cases[] = {
      {"postgresql://ada:s3cr%40t@db.example:5432/board",
       "postgresql://ada:***@db.example:5432/board"},
      {"postgresql://ada@db.example/board", "postgresql://ada@db.example/board"},
      {"postgres:///board?host=/run/pg&password=s3cr%40t&user=ada",
       "postgres:///board?host=/run/pg&password=***&user=ada"},
      {"postgresql://ada:pw@host/db?password=other", "postgresql://ada:***@host/db?password=***"},
      {"postgresql://host/db?x=1&password=", "postgresql://host/db?x=1&password=***"},
      {"host=db password=s3cret", "***"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(server::redactedUrl(c.url), c.redacted) << c.url;
  }
  const std::string url = "postgresql://ada:s3cr%40t@db.example/board";
  EXPECT_EQ(server::withoutSecret("failed for " + url + ": wrong password s3cr@t or s3cr%40t", url),
            "failed for postgresql://ada:***@db.example/board: wrong password *** or ***");
  EXPECT_TRUE(server::isPostgresUrl("postgresql://h/d"));
  EXPECT_TRUE(server::isPostgresUrl("postgres://h/d"));
  EXPECT_FALSE(server::isPostgresUrl("sqlite:///x"));
  EXPECT_FALSE(server::isPostgresUrl("POSTGRESQL://h/d"));
}

// A database that cannot be reached is named in the error, its password is not.
TEST(DatabaseUrl, AServerThatCannotReachItsDatabaseSaysSoWithoutThePassword) {
  server::ServerConfig config;
  config.key = "a key of thirty-two bytes or more, for tests";
  // Port 1 on loopback: nothing listens there, the connection is refused at once.
  config.database = "postgresql://ada:pa55word-of-ada@127.0.0.1:1/board?connect_timeout=5";
  try {
    server::LeaderboardServer server(config);
    FAIL() << "a server started on a database nobody serves";
  } catch (const std::exception& error) {
    const std::string message = error.what();
    EXPECT_EQ(message.find("pa55word-of-ada"), std::string::npos) << message;
#ifdef QT_SERVER_POSTGRES
    EXPECT_NE(message.find("postgresql://ada:***@127.0.0.1:1/board"), std::string::npos) << message;
#endif
  }
}

}  // namespace
