// The leaderboard's address as the command line and the environment give it, and the two
// commands that cannot play without a usable one.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

#include "PlayCommand.h"
#include "host/online/ServerAddress.h"
#include "support/TargetProgram.h"
#include "support/TemporaryDir.h"

namespace {

// A row of the table below. `origin` is the normalised form of an address that is taken; for a
// refused one, `problem` is a part of the message that must be found in it.
struct AddressCase {
  const char* text;
  const char* origin;  // empty: refused
  const char* problem;
};

TEST(LeaderboardAddress, OnlyHttpAndHttpsToAHostAndPortAreTaken) {
  const AddressCase cases[] = {
      {"http://127.0.0.1:8787", "http://127.0.0.1:8787", ""},
      {"https://Board.Example.org/", "https://board.example.org:443", ""},
      {"HTTP://LocalHost", "http://localhost:80", ""},
      {"http://127.1.2.3:80/", "http://127.1.2.3:80", ""},
      {"http://[::1]:9000", "http://[::1]:9000", ""},
      {"https://[2001:db8::1]:8443", "https://[2001:db8::1]:8443", ""},
      {"http://example.org", "", "secret in clear"},
      {"http://127.example.org", "", "secret in clear"},
      {"http://127.0.0.1.example.org", "", "secret in clear"},
      {"http://10.0.0.2:8787", "", "secret in clear"},
      {"", "", "empty"},
      {"example.org:8787", "", "does not start with http"},
      {"ftp://example.org", "", "neither http nor https"},
      {"file:///etc/passwd", "", "neither http nor https"},
      {"http://", "", "names no host"},
      {"http://:8787", "", "names no host"},
      {"https://user:pw@example.org", "", "user name"},
      {"https://example.org/v1/boards", "", "path"},
      {"https://example.org/?x=1", "", "path"},
      {"https://example.org#top", "", "path"},
      {"https://example.org:0", "", "not from 1 to 65535"},
      {"https://example.org:65536", "", "not from 1 to 65535"},
      {"https://example.org:80a", "", "not a number"},
      {"https://example.org:", "", "port after ':' is empty"},
      {"https://exa mple.org", "", "space"},
      {"https://example.org\r\nX: y", "", "control character"},
      {"https://ex_ample.org", "", "letters, digits"},
      {"https://-example.org", "", "starts with '-'"},
      {"http://[::1", "", "not closed"},
      {"http://[::1]x", "", "other than a port"},
  };
  for (const AddressCase& test : cases) {
    SCOPED_TRACE(test.text);
    std::string problem;
    const auto address = host::online::parseServerAddress(test.text, problem);
    if (*test.origin != '\0') {
      // This one is an ASSERT because the next line dereferences the address.
      ASSERT_TRUE(address.has_value()) << problem;
      EXPECT_EQ(address->origin(), test.origin);
      EXPECT_EQ(problem, "");
    } else {
      EXPECT_FALSE(address.has_value());
      EXPECT_NE(problem.find(test.problem), std::string::npos) << problem;
    }
  }
  std::string problem;
  // A host of 2100 letters has only valid characters, so its length alone gets it refused.
  EXPECT_FALSE(host::online::parseServerAddress("http://" + std::string(2100, 'a'), problem));
  EXPECT_NE(problem.find("longer than"), std::string::npos);
}

TEST(LeaderboardAddress, TheOptionWinsOverTheEnvironmentAndEachIsNamedWhenWrong) {
  std::string address;
  std::string problem;
  // No address at all is a success with an empty result, since playing without a leaderboard is
  // allowed. A variable that is set but empty counts the same.
  EXPECT_TRUE(tools::chooseLeaderboard("", nullptr, address, problem));
  EXPECT_EQ(address, "");
  EXPECT_TRUE(tools::chooseLeaderboard("", "", address, problem));
  EXPECT_EQ(address, "");
  // The option is taken without the wrong value in the environment causing a failure.
  EXPECT_TRUE(tools::chooseLeaderboard("https://a.example:1", "ftp://b", address, problem));
  EXPECT_EQ(address, "https://a.example:1");
  EXPECT_TRUE(tools::chooseLeaderboard("", "https://b.example", address, problem));
  EXPECT_EQ(address, "https://b.example");
  EXPECT_FALSE(tools::chooseLeaderboard("", "ftp://b", address, problem));
  EXPECT_NE(problem.find("$QUARTERTURN_LEADERBOARD"), std::string::npos) << problem;
  // A wrong option is an error of its own: it does not fall back to the usable address in the
  // environment.
  EXPECT_FALSE(tools::chooseLeaderboard("gopher://c", "https://b.example", address, problem));
  EXPECT_NE(problem.find("--leaderboard"), std::string::npos) << problem;
}

// The status stays -1 when the program could not be started or did not exit by itself, so it never
// equals an expected exit code.
struct ProgramRun {
  int status = -1;
  std::string output;
};

ProgramRun runProgram(const std::string& arguments, const std::string& environment) {
  testsupport::TemporaryDir data;
  // Clearing both variables keeps the caller's own leaderboard and display out of the test.
  // `environment` comes after the -u options, so a test can still set the address itself. The data
  // directory is a temporary one, and 2>&1 brings error messages into the same pipe.
  const std::string command = "env -u QUARTERTURN_LEADERBOARD -u DISPLAY QUARTERTURN_DATA_DIR='" +
                              data.path() + "' " + environment + " " +
                              testsupport::targetShellCommand(QT_QUARTERTURN) + " " + arguments +
                              " 2>&1";
  ProgramRun run;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) {
    return run;
  }
  std::array<char, 512> buffer{};
  // A line longer than 511 characters comes in pieces, which the appending joins again.
  while (std::fgets(buffer.data(), buffer.size(), pipe) != nullptr) {
    run.output += buffer.data();
  }
  // pclose() waits for the program and returns a wait status, whose exit code means something only
  // after a normal exit. `data` is removed after that, when the function returns.
  const int status = ::pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

TEST(LeaderboardCommands, WithoutAUsableServerTheyStopBeforeAnyWindow) {
  // Exit code 2 is expected of every refusal in this test; the message tells which one it was.
  const ProgramRun daily = runProgram("daily", "");
  EXPECT_EQ(daily.status, 2) << daily.output;
  EXPECT_NE(daily.output.find("the daily board is the leaderboard server's"), std::string::npos)
      << daily.output;
  const ProgramRun wrong = runProgram("--leaderboard ftp://example.org", "");
  EXPECT_EQ(wrong.status, 2) << wrong.output;
  EXPECT_NE(wrong.output.find("neither http nor https"), std::string::npos) << wrong.output;
  // The address is wrong for its user name, and the message must name the variable it came from.
  const ProgramRun environment = runProgram("daily", "QUARTERTURN_LEADERBOARD=https://a@b");
  EXPECT_EQ(environment.status, 2) << environment.output;
  EXPECT_NE(environment.output.find("$QUARTERTURN_LEADERBOARD"), std::string::npos)
      << environment.output;
  // The address itself is valid, so what is refused is the pair of options. Nothing has to listen
  // on that port, because the program stops before connecting.
  const ProgramRun both =
      runProgram("play --leaderboard http://127.0.0.1:9 --record x.qtreplay", "");
  EXPECT_EQ(both.status, 2) << both.output;
  EXPECT_NE(both.output.find("do not go together"), std::string::npos) << both.output;
}

}  // namespace
