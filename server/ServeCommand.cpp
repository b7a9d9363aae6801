/*
 * Turns command-line options and environment variables into a running leaderboard server and an
 * exit status. serveCommand ties the options to one shared ServeOptions and returns the action
 * that hands it to runServeCommand. There the listen address, database choice, origins, key and
 * asset folder are checked in that order, and the first failure returns 2 before a server exists.
 * The calling thread then stays in run() while a second thread waits for a stop signal, so the
 * signals must be blocked before other threads start.
 */
#include "ServeCommand.h"

#include <arpa/inet.h>
#include <sched.h>
#include <sys/stat.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "Assets.h"
#include "CrossOrigin.h"
#include "DatabaseUrl.h"
#include "LeaderboardServer.h"

namespace server {

namespace {
constexpr std::size_t kKeyFileMaxBytes = 4096;

// Counts the cores this process may be scheduled on, not those of the machine: pinned to 2 of 16,
// it gives 2. When the mask cannot be read the answer is 1, so the result is at least 1.
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  return 1;
}

// Strips every trailing CR and LF but no spaces: "abc \r\n" becomes "abc ".
std::string trimmedLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
    text.pop_back();
  }
  return text;
}
}  // namespace

// host and port are written only when the whole text is accepted, so a refused text leaves the
// caller's values as they were.
bool parseListen(const std::string& text, std::string& host, int& port) {
  const std::size_t colon = text.rfind(':');
  // At most five characters may follow the last colon, which keeps the value at 99999 or below and
  // within atoi's range.
  if (colon == std::string::npos || colon == 0 || colon + 1 == text.size() ||
      text.size() - colon - 1 > 5) {
    return false;
  }
  const std::string address = text.substr(0, colon);
  const std::string digits = text.substr(colon + 1);
  // atoi alone would take "80x" as 80, so anything but digits is refused first.
  if (digits.find_first_not_of("0123456789") != std::string::npos) {
    return false;
  }
  // inet_pton accepts only numeric dotted addresses here: "localhost:80" and "::1:80" both fail.
  in_addr parsed{};
  if (inet_pton(AF_INET, address.c_str(), &parsed) != 1) {
    return false;
  }
  const int value = std::atoi(digits.c_str());
  if (value < 1 || value > 65535) {
    return false;
  }
  host = address;
  port = value;
  return true;
}

// A named file is decisive: when it fails, the environment is not tried, so a mistyped path cannot
// silently select another key.
std::string readServerKey(const std::string& keyFile) {
  if (!keyFile.empty()) {
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes, while a directory or a pipe
    // is refused before it is opened.
    if (::stat(keyFile.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
      std::fprintf(stderr, "quarterturn serve: the key file '%s' is not a readable file\n",
                   keyFile.c_str());
      return "";
    }
    if (static_cast<std::size_t>(info.st_size) > kKeyFileMaxBytes) {
      std::fprintf(stderr, "quarterturn serve: the key file '%s' is larger than %zu bytes\n",
                   keyFile.c_str(), kKeyFileMaxBytes);
      return "";
    }
    std::ifstream in(keyFile, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
      std::fprintf(stderr, "quarterturn serve: cannot read the key file '%s'\n", keyFile.c_str());
      return "";
    }
    const std::string key = trimmedLine(text.str());
    if (key.size() < kMinKeyBytes) {
      std::fprintf(stderr,
                   "quarterturn serve: the key in '%s' has %zu bytes; it needs at least %zu\n",
                   keyFile.c_str(), key.size(), kMinKeyBytes);
      return "";
    }
    return key;
  }
  const char* fromEnvironment = std::getenv("QUARTERTURN_SERVER_KEY");
  if (fromEnvironment == nullptr || *fromEnvironment == '\0') {
    std::fprintf(stderr,
                 "quarterturn serve: no ticket key: give --key-file FILE or set "
                 "QUARTERTURN_SERVER_KEY (at least %zu bytes, e.g. from `openssl rand -hex 32`)\n",
                 kMinKeyBytes);
    return "";
  }
  const std::string key = fromEnvironment;
  // The variable's value is taken as it is, without the trimming a file's key gets, so a trailing
  // newline counts and stays in the key.
  if (key.size() < kMinKeyBytes || key.size() > kKeyFileMaxBytes) {
    std::fprintf(stderr,
                 "quarterturn serve: QUARTERTURN_SERVER_KEY has %zu bytes; it needs %zu to %zu\n",
                 key.size(), kMinKeyBytes, kKeyFileMaxBytes);
    return "";
  }
  return key;
}

int runServeCommand(const ServeOptions& options) {
  ServerConfig config;
  if (!parseListen(options.listen, config.host, config.port)) {
    std::fprintf(stderr,
                 "quarterturn serve: --listen must be ADDR:PORT, an IPv4 address and a port from "
                 "1 to 65535, not '%s'\n",
                 options.listen.c_str());
    return 2;
  }
  std::string database = options.database;
  // The variable is read only when neither option was given, so --data-dir wins over a
  // QUARTERTURN_DATABASE left in the environment and does not run into the both-given error below
  // because of it.
  if (database.empty() && options.dataDir.empty()) {
    const char* fromEnvironment = std::getenv("QUARTERTURN_DATABASE");
    database = fromEnvironment != nullptr ? fromEnvironment : "";
  }
  if (database.empty() && options.dataDir.empty()) {
    std::fprintf(stderr,
                 "quarterturn serve: give --data-dir DIR (SQLite in that folder) or --database "
                 "postgresql://… (or set $QUARTERTURN_DATABASE)\n");
    return 2;
  }
  if (!database.empty() && !options.dataDir.empty()) {
    std::fprintf(stderr, "quarterturn serve: give --data-dir or --database, not both\n");
    return 2;
  }
  if (!database.empty() && !isPostgresUrl(database)) {
    std::fprintf(stderr, "quarterturn serve: the database must be a postgresql:// URL, not '%s'\n",
                 redactedUrl(database).c_str());
    return 2;
  }
  for (const std::string& given : options.allowOrigins) {
    std::string problem;
    const std::optional<std::string> origin = normalOrigin(given, problem);
    if (!origin) {
      std::fprintf(stderr, "quarterturn serve: --allow-origin '%.512s' cannot be used: %s\n",
                   given.c_str(), problem.c_str());
      return 2;
    }
    config.allowedOrigins.push_back(*origin);
  }
  config.key = readServerKey(options.keyFile);
  if (config.key.empty()) {
    return 2;
  }
  if (!tools::useAssetFolder(options.assets)) {
    return 2;
  }
  config.dataDir = options.dataDir;
  config.database = database;
  config.workers = options.workers > 0 ? options.workers : usableCores();
  // Uses the worker count settled one line above: with both options 0 on 4 usable cores, 4 workers
  // and a queue of 8.
  config.queue = static_cast<std::size_t>(options.queue > 0 ? options.queue : 2 * config.workers);
  config.perAddressPerMinute = options.perAddressPerMinute;
  config.perPlayerPerMinute = options.perPlayerPerMinute;
  if (!options.quiet) {
    config.log = [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
  }

  // SIGINT and SIGTERM are taken by one thread that stops the server; every other thread,
  // started after this, has them blocked.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // A new thread inherits its creator's signal mask, so this has to come before the server is
  // constructed and the stopper starts. sigwait needs the signals blocked too; unblocked, SIGTERM
  // would end the process by its default action.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::unique_ptr<LeaderboardServer> server;
  int port = 0;
  try {
    server = std::make_unique<LeaderboardServer>(config);
    port = server->bind();
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quarterturn serve: %s\n", error.what());
    return 2;
  }
  std::fprintf(stderr,
               "quarterturn serve: listening on http://%s:%d/ (%d verifying threads, records in "
               "%s)\n",
               config.host.c_str(), port, config.workers,
               database.empty() ? options.dataDir.c_str() : redactedUrl(database).c_str());
  // Releases the stopper when run() returns without the server having been seen running; without
  // it the loop below would not end and the join would hang.
  std::atomic<bool> ended{false};
  std::thread stopper([&] {
    int received = 0;
    sigwait(&stopSignals, &received);
    // A stop before the server listens would be lost.
    while (!ended && !server->running()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server->stop();
  });
  const bool listened = server->run();
  ended = true;
  // A stop that did not come from a signal: wake the stopper with one.
  pthread_kill(stopper.native_handle(), SIGTERM);
  // If a real signal came first, the extra SIGTERM stays blocked and is not acted on. The join
  // must precede the return because the thread uses server, ended and stopSignals by reference.
  stopper.join();
  return listened ? 0 : 2;
}

// CLI11 keeps references to the option fields and fills them after this function has returned.
// Both lambdas therefore hold the shared pointer by value, which keeps the fields alive until the
// command runs.
tools::ExtraCommand serveCommand() {
  auto options = std::make_shared<ServeOptions>();
  return {"serve",
          "run the leaderboard server: tickets, runs verified by replaying them, boards "
          "(docs/server.md)",
          [options](CLI::App& command) -> std::function<int()> {
            command.add_option("--listen", options->listen, "ADDR:PORT to listen on")
                ->capture_default_str();
            command.add_option("--data-dir", options->dataDir,
                               "folder of the server's SQLite database");
            command.add_option("--database", options->database,
                               "postgresql:// URL of a database several servers may share "
                               "(default: $QUARTERTURN_DATABASE; keep a password in ~/.pgpass "
                               "or $PGPASSWORD rather than here, where other users can see it)");
            command.add_option("--key-file", options->keyFile,
                               "file holding the ticket key (default: $QUARTERTURN_SERVER_KEY)");
            command.add_option("--assets", options->assets,
                               "folder of the game's images and sounds");
            // The range check makes CLI11 reject a negative count while parsing, so 0 is the one
            // value that asks for the automatic choice.
            command
                .add_option("--workers", options->workers,
                            "threads replaying runs (0: one per usable core)")
                ->check(CLI::Range(0, 256))
                ->capture_default_str();
            command
                .add_option("--queue", options->queue,
                            "runs waiting to be replayed before the server answers busy "
                            "(0: twice the workers)")
                ->check(CLI::Range(0, 4096))
                ->capture_default_str();
            command
                .add_option("--per-address", options->perAddressPerMinute,
                            "requests per address per minute")
                ->check(CLI::Range(1, 1000000))
                ->capture_default_str();
            command
                .add_option("--per-player", options->perPlayerPerMinute,
                            "requests per player per minute")
                ->check(CLI::Range(1, 1000000))
                ->capture_default_str();
            command.add_option("--allow-origin", options->allowOrigins,
                               "a web page's origin (https://host[:port]) whose browser may "
                               "call the API; repeatable (default: none)");
            command.add_flag("--quiet", options->quiet, "no line for each request");
            return [options] { return runServeCommand(*options); };
          }};
}

}  // namespace server
