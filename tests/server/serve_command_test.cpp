// `quarterturn serve` as a user starts it: where its records go, and what it says when it
// cannot use them.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "ServerTest.h"
#include "support/TargetProgram.h"

namespace {

struct Ran {
  int status = -1;
  std::string out;
};

// The program with the arguments (quoted by the caller), stderr folded into stdout, with a
// ticket key in its environment and `environment` ("NAME=value …") before it.
Ran serve(const std::string& arguments, const std::string& environment = "") {
  const std::string command = "QUARTERTURN_SERVER_KEY='" + std::string(servertest::kKey) + "' " +
                              "QUARTERTURN_DATABASE= " + environment + " " +
                              testsupport::targetShellCommand(QT_QUARTERTURN) + " serve " +
                              arguments + " --listen 127.0.0.1:1 2>&1";
  Ran ran;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return ran;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
    ran.out.append(buffer, n);
  }
  const int status = pclose(pipe);
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

constexpr const char* kPassword = "hunter2-of-ada";

TEST(ServeCommand, TheRecordsAreInOneFolderOrOneDatabase) {
  struct Case {
    std::string arguments;
    std::string environment;
    std::string says;
  };
  // Port 1 on loopback: nothing serves a database there, so a connection is refused at once.
  const std::string unreachable =
      "postgresql://ada:" + std::string(kPassword) + "@127.0.0.1:1/board?connect_timeout=5";
#ifdef QT_SERVER_POSTGRES
  const std::string unreachableSays = "postgresql://ada:***@127.0.0.1:1/board";
#else
  const std::string unreachableSays = "SQLite only";
#endif
  const Case cases[] = {
      {"", "", "give --data-dir DIR (SQLite in that folder) or --database postgresql://"},
      {"--data-dir /nonexistent/x --database '" + unreachable + "'", "", "not both"},
      {"--database 'mysql://ada:" + std::string(kPassword) + "@db/board'", "",
       "the database must be a postgresql:// URL, not 'mysql://ada:***@db/board'"},
      {"--database 'postgresql://127.0.0.1:1/board?password=" + std::string(kPassword) + "'", "",
       "postgresql://127.0.0.1:1/board?password=***"},
      {"--database '" + unreachable + "'", "", unreachableSays},
      {"", "QUARTERTURN_DATABASE='" + unreachable + "'", unreachableSays},
      {"--data-dir /nonexistent/x --allow-origin https://game.example.org --allow-origin '*'", "",
       "--allow-origin '*' cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " " + c.environment);
    const Ran ran = serve(c.arguments, c.environment);
    EXPECT_EQ(ran.status, 2) << ran.out;
    EXPECT_NE(ran.out.find(c.says), std::string::npos) << ran.out;
    EXPECT_EQ(ran.out.find(kPassword), std::string::npos) << "the password was shown:\n" << ran.out;
  }
}

}  // namespace
