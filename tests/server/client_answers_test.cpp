// What the online client makes of answers no leaderboard server of ours gives: it does not
// crash, keeps a run it cannot tell the fate of, and drops one the server refused for good,
// saying so.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "ClientSession.h"
#include "OnlinePlay.h"
#include "host/online/ClientStore.h"
#include "host/online/LeaderboardClient.h"
#include "support/TemporaryDir.h"

namespace {

using host::online::ClientSettings;
using host::online::LeaderboardClient;

// The tests store this player before the client starts. The secret is also searched for in the
// log, where it must not appear.
constexpr const char* kPlayer = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecret = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
// The client's clock stands still at this second, on 23 December 2026 UTC, the day the canned
// daily board names.
constexpr std::int64_t kNow = 1798000000;

// The tests fill this in braces, so the order of the fields matters. An empty `retryAfter` sends
// no such header.
struct Canned {
  int status = 200;
  std::string body;
  std::string retryAfter;
};

// A server that answers every request of a path with what the test put there.
class CannedServer {
 public:
  CannedServer() {
    // The handlers read the public members at each request, so a test can change an answer while
    // the server runs, between two clients.
    server_.Post("/v1/runs", [this](const httplib::Request&, httplib::Response& response) {
      answer(runs, response);
      // Counted before the handler returns, and so before the answer is sent: a client that has
      // its answer is already in the count.
      ++runRequests;
    });
    server_.Post("/v1/tickets", [this](const httplib::Request&, httplib::Response& response) {
      answer(tickets, response);
    });
    server_.Get(R"(/v1/boards/([a-z-]+))",
                [this](const httplib::Request& request, httplib::Response& response) {
                  // Any board but "daily" gets the all-time answer.
                  answer(request.matches[1] == "daily" ? daily : allTime, response);
                });
    // Binding before the thread starts makes `port` known to settings(); the loop below then waits
    // until requests are served.
    port = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  ~CannedServer() {
    // listen_after_bind() returns only once the server is stopped, so the join would otherwise
    // wait forever.
    server_.stop();
    thread_.join();
  }

  Canned runs;
  // Asking for tickets is answered with "busy" unless a test changes it, so no test gets a ticket
  // from here unasked.
  Canned tickets{503, R"({"status":"refused","reason":"busy","message":"busy"})", "1"};
  Canned allTime;
  Canned daily{200, R"({"board":"daily","day":"20261223","top":[]})", ""};
  // Written on the server's threads and read by the test.
  std::atomic<int> runRequests{0};
  int port = 0;

 private:
  static void answer(const Canned& canned, httplib::Response& response) {
    response.status = canned.status;
    if (!canned.retryAfter.empty()) {
      response.set_header("Retry-After", canned.retryAfter);
    }
    response.set_content(canned.body, "application/json");
  }
  httplib::Server server_;
  std::thread thread_;
};

class ClientAnswersTest : public ::testing::Test {
 protected:
  // Each call builds the same settings from the same port and directory, so a store or client made
  // after another finds what the first one left, as a later launch would.
  ClientSettings settings() {
    ClientSettings settings;
    std::string problem;
    settings.server =
        *host::online::parseServerAddress("http://127.0.0.1:" + std::to_string(fake.port), problem);
    settings.storePath = dir.path() + host::online::ClientStore::kFileName;
    settings.now = [] { return kNow; };
    settings.spareTickets = 0;
    // A retry is a minute away, longer than a test's client lives, so a run that is kept is sent
    // exactly once by each client.
    settings.firstRetrySeconds = 60;
    settings.longestRetrySeconds = 60;
    settings.timeouts = {2, 10};
    // Called on the client's thread, which is why ClientLog locks. The fixture's log outlives the
    // clients, which are locals of the tests.
    settings.log = [this](engine::LogLevel, const std::string& line) { log.add(line); };
    return settings;
  }

  // A player of this server and one finished game waiting for it, as an earlier launch left.
  void queueOneRun() {
    // The store is closed again when this function returns, before a client opens the same file.
    host::online::ClientStore store(settings().storePath);
    const std::string origin = settings().server.origin();
    ASSERT_TRUE(store.setPlayer(origin, {kPlayer, kSecret, "Ada"}));
    host::online::QueuedRun run;
    // The ticket's last field is its expiry, here an hour after the fixed clock, so the run is
    // still worth sending.
    run.ticket = {"qt1.canned", 1428571428, "open", kNow + 3600};
    run.score = 4200;
    run.replay = "{\"quarterturn-replay\":1}\n";
    // The 32 is the most runs the queue may hold, and is not reached here.
    ASSERT_TRUE(store.queueRun(origin, run, 32, kNow));
  }

  testsupport::TemporaryDir dir;
  CannedServer fake;
  servertest::ClientLog log;
};

// `kept` says whether the run is still queued after the answer, and `logged` is a part of a line
// the log must then contain.
struct RunCase {
  const char* name;
  Canned answer;
  bool kept;
  const char* logged;
};

// A run leaves the queue only on a well-formed "accepted" or on a refusal with a 4xx status. A 422
// with the reason "replay-diverged" drops it, but a 422 whose "status" is a number is not
// recognised and keeps it. A 503 or 500 keeps it even with a well-formed refusal, since the server
// may serve later.
TEST_F(ClientAnswersTest, ARunIsKeptUnlessTheServerAnsweredItForGood) {
  // Valid JSON that says "accepted", with 1048576 letters of filling: only its size keeps it from
  // counting.
  const std::string huge = "{\"status\":\"accepted\",\"x\":\"" + std::string(1 << 20, 'x') + "\"}";
  const RunCase cases[] = {
      {"garbage", {200, "{{{ not json", ""}, true, "not a JSON object"},
      {"a list", {200, "[1, 2, 3]", ""}, true, "not a JSON object"},
      {"deep", {422, std::string(100000, '['), ""}, true, "not a JSON object"},
      {"huge", {200, huge, ""}, true, "larger than"},
      {"wrong types",
       {422, R"({"status":422,"reason":["x"],"message":{}})", ""},
       true,
       "not one of a leaderboard server"},
      {"a proxy's page", {404, "<html>not here</html>", ""}, true, "not one of a leaderboard"},
      {"busy",
       {503, R"({"status":"refused","reason":"busy","message":"busy"})", "1"},
       true,
       "does not serve now"},
      {"failing",
       {500, R"({"status":"refused","reason":"internal","message":"x"})", ""},
       true,
       "does not serve now"},
      {"refused",
       {422, R"({"status":"refused","reason":"replay-diverged","message":"cell 3"})", ""},
       false,
       "refuses the game of 4200 points: cell 3 (replay-diverged)"},
      {"refused, message of another type",
       {422, R"({"status":"refused","reason":"ticket-used","message":12})", ""},
       false,
       "(ticket-used)"},
      {"accepted",
       {200, R"({"status":"accepted","score":4200,"ranks":{"all-time":"first"}})", ""},
       false,
       "accepted"},
  };
  for (const RunCase& test : cases) {
    SCOPED_TRACE(test.name);
    // The same ticket is queued again for each case, which works because the case before ended
    // with an empty queue.
    queueOneRun();
    fake.runs = test.answer;
    fake.runRequests = 0;
    {
      LeaderboardClient client(settings());
      // Counts and queue are looked at only after the client has finished its work, since it sends
      // on a thread of its own.
      client.waitIdle();
      EXPECT_EQ(fake.runRequests, 1);
      EXPECT_EQ(client.queuedRuns(), test.kept ? 1u : 0u) << log.dump();
      EXPECT_TRUE(log.contains(test.logged)) << log.dump();
      EXPECT_FALSE(log.contains(kSecret));
    }
    // What was kept is still there for the next launch, and handed in then.
    fake.runs = {200, R"({"status":"accepted","score":4200})", ""};
    // The first client is gone by now, so this one knows only what the store kept. It sends a
    // second request when the run was kept and none otherwise, hence 2 or 1 in all.
    LeaderboardClient next(settings());
    next.waitIdle();
    EXPECT_EQ(fake.runRequests, test.kept ? 2 : 1);
    EXPECT_EQ(next.queuedRuns(), 0u);
  }
}

TEST_F(ClientAnswersTest, ARunWhoseTicketHasExpiredIsNotSentAndSaysSo) {
  {
    host::online::ClientStore store(settings().storePath);
    const std::string origin = settings().server.origin();
    ASSERT_TRUE(store.setPlayer(origin, {kPlayer, kSecret, "Ada"}));
    host::online::QueuedRun run;
    // Expired by one second on the client's clock, though still valid at the time of queueing,
    // 20000 seconds earlier.
    run.ticket = {"qt1.old", 1428571428, "open", kNow - 1};
    run.score = 300;
    run.replay = "x\n";
    ASSERT_TRUE(store.queueRun(origin, run, 32, kNow - 20000));
  }
  // The server would accept the run, so a count of 0 requests shows that the client itself decided
  // not to send it.
  fake.runs = {200, R"({"status":"accepted","score":300})", ""};
  LeaderboardClient client(settings());
  client.waitIdle();
  EXPECT_EQ(fake.runRequests, 0);
  EXPECT_EQ(client.queuedRuns(), 0u);
  EXPECT_TRUE(log.contains("the game of 300 points waited longer than its ticket lasts"))
      << log.dump();
}

TEST(ClientStoreTest, TheQueueIsBoundedAndADamagedFileIsSetAsideForANewOne) {
  testsupport::TemporaryDir dir;
  const std::string path = dir.path() + host::online::ClientStore::kFileName;
  {
    // The inner scope closes the stream, so the damaged bytes are in the file before the store
    // opens it.
    std::ofstream damaged(path, std::ios::binary);
    damaged << "not a database, whatever the name says" << std::string(5000, 'x');
  }
  host::online::ClientStore store(path);
  ASSERT_TRUE(store.usable());
  bool setAside = false;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    // rfind() with position 0 tests for the beginning of the name: the old file is renamed with a
    // suffix whose end is not fixed.
    setAside =
        setAside || entry.path().filename().string().rfind(
                        std::string(host::online::ClientStore::kFileName) + ".damaged-", 0) == 0;
  }
  EXPECT_TRUE(setAside);

  const std::string server = "https://example.org:443";
  for (int i = 0; i < 3; ++i) {
    const host::online::Ticket ticket{"qt1.t" + std::to_string(i), 1428571428 + i, "open", kNow};
    // The ticket is first put among the spares, so that the check below can see whether queueing
    // took it out.
    ASSERT_TRUE(store.addTicket(server, ticket, kNow));
    host::online::QueuedRun run;
    run.ticket = ticket;
    run.score = i;
    run.replay = std::string(1000, 'r');
    // The limit is 2: runs 0 and 1 are queued, and run 2 is refused while the older ones stay.
    EXPECT_EQ(store.queueRun(server, run, 2, kNow), i < 2) << i;
  }
  EXPECT_EQ(store.queuedCount(server), 2u);
  // A queued run's ticket has left the spares; the one of the run refused is still there.
  const std::vector<host::online::Ticket> spares = store.tickets(server);
  ASSERT_EQ(spares.size(), 1u);
  EXPECT_EQ(spares[0].token, "qt1.t2");
  const std::vector<host::online::QueuedRun> runs = store.queuedRuns(server, 10);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].score, 0) << "oldest first";
  EXPECT_EQ(runs[1].replay, std::string(1000, 'r'));
  // Queues are separate for each server origin, so another server sees none of these runs.
  EXPECT_EQ(store.queuedCount("https://another.example:443"), 0u);
}

// An empty `best` means that the callback is still called, but with no score.
struct BestCase {
  const char* name;
  Canned answer;
  std::optional<int> best;
};

TEST_F(ClientAnswersTest, TheBestScoreIsTakenOnlyFromAWellFormedEntryOfThePlayer) {
  // Puts the fields of one entry into an all-time answer, in the "around" list where the client
  // looks for its own player.
  auto entry = [](const std::string& fields) {
    return std::string(R"({"board":"all-time","top":[],"around":[)") + fields + "]}";
  };
  const std::string mine = std::string(R"("player":")") + kPlayer + R"(")";
  // Most cases spoil one thing in the well-formed entry. 1e12 is a whole number but beyond an int,
  // so it must not be cut down to one. The huge answer is valid JSON behind 1048576 spaces, and
  // fails by size.
  const BestCase cases[] = {
      {"well formed",
       {200, entry("{\"rank\":1," + mine + ",\"name\":\"Ada\",\"score\":5}"), ""},
       5},
      {"rank as text",
       {200, entry("{\"rank\":\"1\"," + mine + ",\"name\":\"Ada\",\"score\":5}"), ""},
       std::nullopt},
      {"score not whole",
       {200, entry("{\"rank\":1," + mine + ",\"name\":\"Ada\",\"score\":5.5}"), ""},
       std::nullopt},
      {"score beyond an int",
       {200, entry("{\"rank\":1," + mine + ",\"name\":\"Ada\",\"score\":1e12}"), ""},
       std::nullopt},
      {"another player",
       {200,
        entry(R"({"rank":1,"player":"ffffffffffffffffffffffffffffffff","name":"B","score":5})"),
        ""},
       std::nullopt},
      {"not a list", {200, R"({"around":{"rank":1}})", ""}, std::nullopt},
      {"garbage", {200, "}}}", ""}, std::nullopt},
      {"huge", {200, std::string(1 << 20, ' ') + "{}", ""}, std::nullopt},
      {"server error", {500, "{}", ""}, std::nullopt},
  };
  {
    // The player has to be stored first, because the client tells its own entry by this id.
    host::online::ClientStore store(settings().storePath);
    ASSERT_TRUE(store.setPlayer(settings().server.origin(), {kPlayer, kSecret, "Ada"}));
  }
  for (const BestCase& test : cases) {
    SCOPED_TRACE(test.name);
    fake.allTime = test.answer;
    LeaderboardClient client(settings());
    bool answered = false;
    std::optional<int> best;
    // The callback runs inside poll() on this thread, so it may write to locals without a lock.
    client.requestBest([&](std::optional<int> score) {
      answered = true;
      best = score;
    });
    client.waitIdle();
    // waitIdle() finishes the requests but runs no callback; only poll() does.
    EXPECT_FALSE(answered) << "answers wait for the main thread";
    client.poll();
    // Checked apart from `best`, which would be empty too if the callback had never come.
    EXPECT_TRUE(answered);
    EXPECT_EQ(best, test.best);
  }
}

TEST_F(ClientAnswersTest, TheTableShowsNamesOnlyInCharactersItHas) {
  {
    host::online::ClientStore store(settings().storePath);
    ASSERT_TRUE(store.setPlayer(settings().server.origin(), {kPlayer, kSecret, "Ada"}));
  }
  fake.allTime = {200,
                  std::string(R"({"top":[{"rank":1,"player":"ffffffffffffffffffffffffffffffff",)") +
                      R"("name":"b\u0001<i>.x_y","score":900},{"rank":"2"}],"around":[{"rank":7,)" +
                      R"("player":")" + kPlayer + R"(","name":"Ada","score":300}]})",
                  ""};
  LeaderboardClient client(settings());
  std::optional<host::online::Boards> boards;
  client.requestBoards([&](std::optional<host::online::Boards> answer) { boards = answer; });
  client.waitIdle();
  client.poll();
  ASSERT_TRUE(boards.has_value()) << log.dump();
  ASSERT_EQ(boards->allTime.size(), 1u) << "the malformed entry is left out";
  EXPECT_EQ(boards->allTime[0].name, "B--I--X-Y");
  // Taken from "around", as the player is not in "top".
  ASSERT_TRUE(boards->mineAllTime.has_value());
  EXPECT_EQ(boards->mineAllTime->rank, 7);
  EXPECT_TRUE(boards->mineAllTime->mine);
  const std::vector<std::string> lines = tools::boardLines(*boards);
  // The '>' marks the player's own line; the score of 300 is filled with zeros to nine digits.
  EXPECT_NE(std::find(lines.begin(), lines.end(), ">  7 ADA        000000300"), lines.end())
      << testing::PrintToString(lines);
  // The day comes from the canned daily answer, "20261223", and gets its dashes here.
  EXPECT_NE(std::find(lines.begin(), lines.end(), "DAILY 2026-12-23"), lines.end());
}

}  // namespace
