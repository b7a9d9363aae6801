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
#include "support/TargetProgram.h"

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
    // A cross build's server runs under its emulator, as every program the tests start.
    std::vector<std::string> command = {QT_QUARTERTURN, "serve",    "--listen",
                                        listen,         "--assets", QT_ASSET_DIR,
                                        "--workers",    "2",        "--quiet"};
    command.insert(command.end(), where.begin(), where.end());
    std::vector<std::string> args = testsupport::targetCommand(command);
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
    EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    // Generous: under an emulator the server takes seconds to load its assets.
    httplib::Client client("127.0.0.1", port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!(ready_ = static_cast<bool>(client.Get("/v1/boards/all-time"))) &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool ready() const { return ready_; }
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
  bool ready_ = false;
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
    ASSERT_TRUE(serve.ready()) << "the server did not start on port " << port;
    httplib::Client http("127.0.0.1", port);
    for (int i = 0; i < 12; ++i) {
      const auto answer = http.Post("/v1/tickets", "", "application/json");
      ASSERT_TRUE(answer) << "no answer to a ticket request: "
                          << httplib::to_string(answer.error());
      const json made = json::parse(answer->body);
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
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (accepted < 3 && std::chrono::steady_clock::now() < deadline) {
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
  ASSERT_TRUE(again.ready()) << "the server did not start again on port " << port;
  httplib::Client http("127.0.0.1", port);
  const auto boardAnswer = http.Get("/v1/boards/all-time?limit=100");
  ASSERT_TRUE(boardAnswer) << "the restarted server does not answer: "
                           << httplib::to_string(boardAnswer.error());
  const json board = json::parse(boardAnswer->body);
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
