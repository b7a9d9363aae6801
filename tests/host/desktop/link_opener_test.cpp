/*
 * Tests the check that an address must pass before it goes to a desktop opener program, and the
 * starting of that program. The address checks compare the returned reason text, where an empty
 * text means accepted. The launch tests start a helper that records its arguments in a file inside
 * a temporary directory, poll until that file appears, and scan /proc to see that the child was
 * reaped. Refusals and failed starts are read back from the captured log.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/LinkOpener.h"
#include "support/LogCapture.h"
#include "support/TargetProgram.h"
#include "support/TemporaryDir.h"

namespace {

using testing::HasSubstr;

struct RefusedCase {
  const char* address;
  const char* why;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter. Escaping keeps a
// case such as ESC [2J from clearing the terminal that shows the test's output.
void PrintTo(const RefusedCase& c, std::ostream* os) {
  *os << '"' << host::printableAddress(c.address) << '"';
}

class RefusedAddressTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedAddressTest, IsRefusedWithItsReason) {
  EXPECT_THAT(host::linkAddressProblem(GetParam().address), HasSubstr(GetParam().why));
}

INSTANTIATE_TEST_SUITE_P(
    Addresses, RefusedAddressTest,
    testing::Values(RefusedCase{"", "empty"},
                    RefusedCase{"ftp://example.com/", "only http:// and https://"},
                    RefusedCase{"file:///etc/passwd", "only http:// and https://"},
                    RefusedCase{"javascript:alert(1)", "only http:// and https://"},
                    RefusedCase{"example.com", "only http:// and https://"},
                    RefusedCase{"--help https://example.com/", "space"},
                    RefusedCase{"https://example.com/a b", "space"},
                    RefusedCase{"https://example.com/\n", "control character"},
                    RefusedCase{"https://example.com/\x1b[2J", "control character"},
                    RefusedCase{"https://exa\x7fmple.com/", "control character"},
                    RefusedCase{"https://b\xc3\xa4r.example/", "outside ASCII"},
                    RefusedCase{"http://", "no host"}, RefusedCase{"https:///etc", "no host"},
                    RefusedCase{"https://?q", "no host"}),
    [](const testing::TestParamInfo<RefusedCase>& info) {
      // Test names may hold only letters, digits and underscores, so the index stands in for the
      // address: the empty address is Case0 and the one with --help is Case5. Inserting a case
      // renumbers those after it.
      return "Case" + std::to_string(info.index);
    });

TEST(LinkAddressTest, AcceptsHttpAndHttpsAddressesAsTheyAre) {
  // The scheme is matched without regard to case, and shell characters are no reason to refuse,
  // because the address is passed on as one argument.
  for (const char* address :
       {"http://example.com", "https://example.com/", "HTTPS://Example.COM/app?id=1#top",
        "https://example.com/?q=$(touch%20x);echo|cat&x='y'"}) {
    EXPECT_EQ(host::linkAddressProblem(address), "") << address;
  }
}

TEST(LinkAddressTest, AnOverlongAddressIsRefused) {
  // The address is 20 + 3000 = 3020 characters long, well past the limit; the exact boundary is
  // not probed.
  EXPECT_THAT(host::linkAddressProblem("https://example.com/" + std::string(3000, 'a')),
              HasSubstr("longer than 2048"));
}

TEST(LinkAddressTest, LogLinesShowControlCharactersEscaped) {
  // The backslash is escaped too, as \x5c, so an address that literally contains the text \x1b
  // cannot be confused with one that holds the control character.
  EXPECT_EQ(host::printableAddress("https://x/\x1b[2J\n\\"), "https://x/\\x1b[2J\\x0a\\x5c");
}

// Children of this process that have ended but were not reaped.
int zombieChildren() {
  int zombies = 0;
  const std::string self = std::to_string(getpid());
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    // Entries of /proc that are not processes have no readable stat line, and a process can end
    // between the listing and the read; both are skipped.
    if (!std::getline(stat, line)) {
      continue;
    }
    // pid (comm) state ppid ...; comm may hold spaces, so read after the last ')'.
    const auto close = line.rfind(')');
    if (close == std::string::npos) {
      continue;
    }
    // For "42 (a) b) Z 7 ..." the rest is " Z 7 ...", which gives state "Z" and parent "7".
    std::istringstream rest(line.substr(close + 1));
    std::string state;
    std::string parent;
    rest >> state >> parent;
    zombies += state == "Z" && parent == self ? 1 : 0;
  }
  return zombies;
}

// Waits (up to a generous limit, for slow machines) for a condition that a child makes true.
template <class Condition>
bool eventually(Condition condition) {
  // 500 rounds of 10 ms make about five seconds at most, and a condition that is already true
  // costs no wait.
  for (int i = 0; i < 500; ++i) {
    if (condition()) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // One last look, so that a change during the final sleep still counts.
  return condition();
}

// A missing file gives an empty list. An argument that had been split into words would show up as
// several lines.
std::vector<std::string> linesOf(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

class OpenLinkTest : public testing::Test {
 protected:
  std::string output() const { return dir_.path() + "opened.txt"; }
  // The output path is the helper's first argument, which it does not record; the address that
  // openLink adds comes after it and is the only line expected in the file.
  std::vector<std::string> opener() const {
    return testsupport::targetCommand({QT_RECORD_ARGS, output()});
  }

  testsupport::TemporaryDir dir_;
  testsupport::LogCapture log_;
};

TEST_F(OpenLinkTest, StartsTheOpenerWithTheAddressAsOneVerbatimArgumentAndReapsIt) {
  // Everything a shell would act on stays part of the one argument.
  const std::string address = "https://example.com/?q=$(touch%20x);echo|cat&x='y'`id`";
  ASSERT_TRUE(host::openLink(opener(), address)) << log_.dump();
  // openLink returns without waiting for the child's output, so the file is polled for. This is an
  // ASSERT because the next line reads the file.
  ASSERT_TRUE(eventually([&] { return std::filesystem::exists(output()); }));
  EXPECT_EQ(linesOf(output()), std::vector<std::string>{address});
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
  EXPECT_TRUE(eventually([] { return zombieChildren() == 0; })) << "the opener was not reaped";
}

TEST_F(OpenLinkTest, ARefusedAddressStartsNothingAndSaysWhy) {
  // Both the scheme and the trailing control character are wrong here; the log names the control
  // character, and shows it escaped.
  EXPECT_FALSE(host::openLink(opener(), "file:///etc/passwd\x1b"));
  EXPECT_THAT(log_.dump(),
              HasSubstr("not opening 'file:///etc/passwd\\x1b': it contains a control"));
  // That nothing happens cannot be polled for, so a wrongly started child gets 50 ms to leave its
  // file.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(std::filesystem::exists(output()));
}

TEST_F(OpenLinkTest, AMissingOpenerIsReported) {
  EXPECT_FALSE(host::openLink({"quarterturn-no-such-opener"}, "https://example.com/"));
  EXPECT_THAT(log_.dump(), HasSubstr("cannot start 'quarterturn-no-such-opener'"));
  // An empty command has no program to name, so it fails with a message of its own.
  EXPECT_FALSE(host::openLink({}, "https://example.com/"));
  EXPECT_THAT(log_.dump(), HasSubstr("no opener program"));
}

}  // namespace
