#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InputLimits.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace server {

class Store;
class VerifierPool;

struct ServerConfig {
  std::string host = "127.0.0.1";
  int port = 8787;  // 0: any free port
  // Where the records are: a PostgreSQL URL that several servers may share, else SQLite in the
  // data directory.
  std::string dataDir;
  std::string database;
  // The ticket key: at least kMinKeyBytes, from a file or the environment, never built in.
  std::string key;
  int workers = 1;
  std::size_t queue = 8;  // runs waiting to be replayed before the server answers busy
  int perAddressPerMinute = 120;
  int perPlayerPerMinute = 60;
  // Unix seconds now; tests move it.
  std::function<std::int64_t()> now;
  // Pages of other origins allowed to call the API from a browser ("https://game.example.org"),
  // each as a browser sends it in Origin; none by default.
  std::vector<std::string> allowedOrigins;
  // Written to for every answer: method, path, status (never a header, a body or a key).
  std::function<void(const std::string&)> log;
};

inline constexpr std::size_t kMinKeyBytes = 32;
// How long a ticket is good for: the longest replay the server takes, at 60 frames a second,
// and ten minutes for the title, the network and a slow queue.
inline constexpr std::int64_t kTicketLifetimeSeconds =
    static_cast<std::int64_t>(tools::kReplayMaxFrames / 60) + 600;
// Display names: 1 to 20 letters, digits, spaces, '-', '_' and '.', no space at either end.
inline constexpr std::size_t kNameMaxBytes = 20;
bool validName(const std::string& name);

// `quarterturn serve`: tickets, runs and boards over HTTP with JSON (docs/server.md).
class LeaderboardServer {
 public:
  // Opens the database (PostgreSQL, or SQLite in the data directory) and starts the verifying
  // threads; throws
  // std::runtime_error naming what is at fault.
  explicit LeaderboardServer(ServerConfig config);
  ~LeaderboardServer();
  LeaderboardServer(const LeaderboardServer&) = delete;
  LeaderboardServer& operator=(const LeaderboardServer&) = delete;

  // Binds the address; returns the port (the one chosen when 0 was asked), throws when the
  // address cannot be bound.
  int bind();
  // Answers requests until stop(); returns false when listening failed.
  bool run();
  // Stops a running server; a stop before run() has started listening is lost, so callers
  // wait for running() first.
  void stop();
  bool running() const;
  Store& store() { return *store_; }

 private:
  std::unique_ptr<Store> openStore() const;
  void routes();
  void postTicket(const httplib::Request& request, httplib::Response& response);
  void postRun(const httplib::Request& request, httplib::Response& response);
  void getBoard(const httplib::Request& request, httplib::Response& response);
  void getPage(const httplib::Request& request, httplib::Response& response);
  // The player the request proves to be, or "" after answering 401.
  std::string authenticate(const httplib::Request& request, httplib::Response& response);
  // Counts the request of the address ("address:…") or player ("player:…") against its share of
  // the minute; false after answering 429.
  bool withinRate(const std::string& key, int perMinute, httplib::Response& response);

  ServerConfig config_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<VerifierPool> verifiers_;
  std::unique_ptr<httplib::Server> http_;
  int listening_ = -1;  // the socket bind() listens on
};

}  // namespace server
