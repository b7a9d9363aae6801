/*
 * Builds the command that starts a built program, as a word list or as one shell line. Both put
 * the words of the configured emulator first, so without an emulator only the program and its
 * arguments remain.
 */
#include "support/TargetProgram.h"

#include <string_view>

namespace testsupport {

namespace {

// CMake's list of the emulator and its arguments (';'-separated); empty in a native build.
std::vector<std::string> emulator() {
  std::vector<std::string> words;
  std::string_view rest = QT_TARGET_EMULATOR;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    // Empty entries are dropped: "a;;b" gives the words a and b.
    if (end != 0) {
      words.emplace_back(rest.substr(0, end));
    }
    if (end == std::string_view::npos) {
      break;
    }
    rest.remove_prefix(end + 1);
  }
  return words;
}

std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) {
    // Single quotes cannot be escaped inside single quotes, so the quoting is closed, an escaped
    // quote added and the quoting opened again: it's becomes 'it'\''s'.
    if (c == '\'') {
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

}  // namespace

std::vector<std::string> targetCommand(std::vector<std::string> args) {
  std::vector<std::string> command = emulator();
  command.insert(command.end(), args.begin(), args.end());
  return command;
}

std::string targetShellCommand(const std::string& program) {
  std::string line;
  for (const std::string& word : targetCommand({program})) {
    line.append(line.empty() ? "" : " ").append(shellQuoted(word));
  }
  return line;
}

}  // namespace testsupport
