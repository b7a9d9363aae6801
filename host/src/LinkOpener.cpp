/*
 * Checks web addresses and hands them to an external opener program. openLink runs
 * linkAddressProblem first, starts the program with the address as its last argument and leaves a
 * background thread to collect its exit. An address that fails the check is logged through
 * printableAddress, so its raw control bytes do not reach the log.
 */
#include "host/LinkOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "engine/Log.h"

extern char** environ;

namespace host {

namespace {

constexpr const char* kTag = "link";
constexpr std::size_t kLongestAddress = 2048;

// Only the text is lowered, so the prefix must be given in lower case.
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    const char c =
        text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] - 'A' + 'a') : text[i];
    if (c != prefix[i]) {
      return false;
    }
  }
  return true;
}

// The opener may take a long time (it can be the browser itself); waiting for it here would stall
// the frame loop, and not waiting at all would leave a zombie.
void reapInBackground(pid_t child) {
  std::thread([child] {
    int status = 0;
    // A signal can interrupt the wait, so EINTR tries again; any other error ends the thread.
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::string linkAddressFromEnvironment() {
  const char* configured = std::getenv("QUARTERTURN_LINK");
  return configured != nullptr && *configured != '\0' ? configured : kDefaultLinkAddress;
}

// An empty result means the address is accepted; otherwise the text describes the first problem
// found.
std::string linkAddressProblem(std::string_view address) {
  if (address.empty()) {
    return "it is empty";
  }
  if (address.size() > kLongestAddress) {
    return "it is longer than " + std::to_string(kLongestAddress) + " characters";
  }
  for (const char c : address) {
    // Where char is signed, a byte such as 0xC3 would be negative and be taken for a control
    // character.
    const auto byte = static_cast<unsigned char>(c);
    if (byte == ' ') {
      return "it contains a space";
    }
    if (byte < 0x20 || byte == 0x7f) {
      return "it contains a control character";
    }
    if (byte >= 0x80) {
      return "it contains characters outside ASCII (percent-encode them)";
    }
  }
  std::size_t rest = 0;
  if (startsWithIgnoringCase(address, "https://")) {
    rest = 8;
  } else if (startsWithIgnoringCase(address, "http://")) {
    rest = 7;
  } else {
    return "only http:// and https:// addresses are opened";
  }
  if (rest == address.size() || address[rest] == '/' || address[rest] == '?' ||
      address[rest] == '#') {
    return "it names no host";
  }
  return {};
}

std::string printableAddress(std::string_view address) {
  std::string shown;
  for (const char c : address) {
    const auto byte = static_cast<unsigned char>(c);
    // The backslash is escaped too, so a literal \x0a in the address cannot be mistaken for an
    // escaped newline.
    if (byte < 0x20 || byte >= 0x7f || byte == '\\') {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

bool openLink(const std::vector<std::string>& command, std::string_view address) {
  const std::string problem = linkAddressProblem(address);
  if (!problem.empty()) {
    engine::log(engine::LogLevel::Error, kTag, "not opening '%s': %s",
                printableAddress(address).c_str(), problem.c_str());
    return false;
  }
  if (command.empty() || command.front().empty()) {
    engine::log(engine::LogLevel::Error, kTag, "not opening '%s': no opener program is set",
                std::string(address).c_str());
    return false;
  }
  std::vector<std::string> words = command;
  words.emplace_back(address);
  // argv points into the strings of words, so words must not change once the pointers are
  // collected.
  std::vector<char*> argv;
  for (std::string& word : words) {
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);
  pid_t child = 0;
  // posix_spawnp returns its error number instead of setting errno. No shell is involved, so
  // characters such as & reach the opener unchanged.
  const int failed = posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ);
  if (failed != 0) {
    engine::log(engine::LogLevel::Error, kTag, "cannot start '%s' to open '%s': %s", argv[0],
                words.back().c_str(), std::strerror(failed));
    return false;
  }
  engine::log(engine::LogLevel::Info, kTag, "opening '%s' with %s", words.back().c_str(), argv[0]);
  reapInBackground(child);
  // True means the opener was started, not that it opened the address.
  return true;
}

void warnOfUnusableLink(const char* tag, std::string_view address) {
  const std::string problem = linkAddressProblem(address);
  if (!problem.empty()) {
    engine::log(engine::LogLevel::Error, tag, "the promoted link '%s' will not be opened: %s",
                printableAddress(address).c_str(), problem.c_str());
  }
}

}  // namespace host
