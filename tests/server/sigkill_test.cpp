#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "ServerTest.h"

extern char** environ;

using nlohmann::json;

namespace {

// A loopback port nothing listens on now.
int freePort() {
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

// `quarterturn serve` as a child process on the port, its records where `where` says
// (--data-dir DIR or --database URL).
class ServeProcess {
 public:
  ServeProcess(const std::vector<std::string>& where, int port) {
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    std::vector<std::string> args = {QT_QUARTERTURN, "serve",     "--listen", listen,   "--assets",
                                     QT_ASSET_DIR,   "--workers", "2",        "--quiet"};
    args.insert(args.end(), where.begin(), where.end());
    std::vector<char*> argv;
    for (std::string& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> environment = {std::string("QUARTERTURN_SERVER_KEY=") +
                                            servertest::kKey};
    for (char** entry = environ; *entry != nullptr; ++entry) {
      environment.emplace_back(*entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
      envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, QT_QUARTERTURN, nullptr, nullptr, argv.data(), envp.data()), 0);
    httplib::Client client("127.0.0.1", port);
    for (int i = 0; i < 500 && !client.Get("/v1/boards/all-time"); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  ~ServeProcess() { kill(SIGTERM); }
  void kill(int signal) {
    if (pid_ > 0) {
      ::kill(pid_, signal);
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
    }
  }

 private:
  pid_t pid_ = -1;
};

class Sigkill : public servertest::OnEachDatabase {};

// Killed while runs are being handed in, the server has kept every run it answered as accepted,
// and each of their tickets stays used.
TEST_P(Sigkill, EveryRunAnsweredAcceptedIsOnTheBoardAfterARestart) {
  stop();  // this test's server is a child process
  const std::vector<std::string> data =
      schema ? std::vector<std::string>{"--database", schema->url()}
             : std::vector<std::string>{"--data-dir", dataDir.path() + "served"};
  const int port = freePort();
  struct Run {
    servertest::Player player;
    std::string token;
    std::string replay;
  };
  std::vector<Run> runs;
  std::atomic<int> accepted{0};
  std::vector<int> answered(12, 0);
  {
    ServeProcess serve(data, port);
    httplib::Client http("127.0.0.1", port);
    for (int i = 0; i < 12; ++i) {
      const json made = json::parse(http.Post("/v1/tickets", "", "application/json")->body);
      Run run;
      run.player = {made["player"]["id"], made["player"]["secret"]};
      run.token = made["ticket"]["token"];
      run.replay = playGame(made["ticket"]["seed"].get<std::int64_t>(), nullptr,
                            static_cast<std::uint64_t>(i));
      runs.push_back(std::move(run));
    }
    std::vector<std::thread> senders;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      senders.emplace_back([&, i] {
        httplib::Client client("127.0.0.1", port);
        client.set_read_timeout(30, 0);
        const auto answer = client.Post("/v1/runs",
                                        {{"X-Quarterturn-Player", runs[i].player.id},
                                         {"X-Quarterturn-Secret", runs[i].player.secret},
                                         {"X-Quarterturn-Ticket", runs[i].token}},
                                        runs[i].replay, "application/x-ndjson");
        if (answer && answer->status == 200) {
          answered[i] = 1;
          ++accepted;
        }
      });
    }
    for (int i = 0; i < 1000 && accepted < 3; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    serve.kill(SIGKILL);
    for (std::thread& sender : senders) {
      sender.join();
    }
  }
  ASSERT_GE(accepted.load(), 3);
  RecordProperty("accepted_before_the_kill", accepted.load());

  ServeProcess again(data, port);
  httplib::Client http("127.0.0.1", port);
  const json board = json::parse(http.Get("/v1/boards/all-time?limit=100")->body);
  std::vector<std::string> onBoard;
  for (const json& entry : board["top"]) {
    onBoard.push_back(entry["player"]);
  }
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (!answered[i]) {
      continue;
    }
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_NE(std::find(onBoard.begin(), onBoard.end(), runs[i].player.id), onBoard.end());
    const auto resent = http.Post("/v1/runs",
                                  {{"X-Quarterturn-Player", runs[i].player.id},
                                   {"X-Quarterturn-Secret", runs[i].player.secret},
                                   {"X-Quarterturn-Ticket", runs[i].token}},
                                  runs[i].replay, "application/x-ndjson");
    ASSERT_TRUE(resent);
    EXPECT_EQ(json::parse(resent->body)["reason"], "ticket-used");
  }
}

INSTANTIATE_TEST_SUITE_P(, Sigkill, servertest::databases(), servertest::databaseName);

}  // namespace
