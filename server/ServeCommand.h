#pragma once

#include <string>
#include <vector>

#include "Cli.h"

namespace server {

struct ServeOptions {
  std::string listen = "127.0.0.1:8787";
  std::string dataDir;
  std::string database;  // a postgresql:// URL; else $QUARTERTURN_DATABASE; else SQLite in dataDir
  std::string keyFile;   // else $QUARTERTURN_SERVER_KEY
  std::string assets;
  int workers = 0;  // 0: one per usable core
  int queue = 0;    // 0: twice the workers
  int perAddressPerMinute = 120;
  int perPlayerPerMinute = 60;
  // Pages of these origins may call the API from a browser.
  std::vector<std::string> allowOrigins;
  bool quiet = false;
};

// Splits "ADDR:PORT" (an IPv4 address, a port from 1 to 65535); false when it is not that.
bool parseListen(const std::string& text, std::string& host, int& port);
// The ticket key from the file, else from $QUARTERTURN_SERVER_KEY; "" after saying in one line
// why there is none. The key itself is never printed.
std::string readServerKey(const std::string& keyFile);

// `quarterturn serve`: runs the leaderboard server until SIGINT or SIGTERM. 0 after a clean
// stop, 2 for unusable options or a data directory, key or address it cannot use.
int runServeCommand(const ServeOptions& options);

// The subcommand as the quarterturn command adds it.
tools::ExtraCommand serveCommand();

}  // namespace server
