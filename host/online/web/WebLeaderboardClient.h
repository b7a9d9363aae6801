#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "host/online/ClientRules.h"
#include "host/online/LeaderboardApi.h"
#include "host/online/RunClient.h"
#include "host/online/ServerAddress.h"

namespace host::online {

struct WebClientSettings {
  ServerAddress server;
  // As on the desktop (ClientSettings).
  std::size_t spareTickets = 3;
  std::size_t queueLimit = 32;
  int firstRetrySeconds = 5;
  int longestRetrySeconds = 600;
  int ticketMarginSeconds = 1800;
  // How long a request may take before it counts as unanswered.
  int timeoutSeconds = 30;
  // Unix seconds now; the browser's clock when unset.
  std::function<std::int64_t()> now;
};

// What the page's client keeps in the browser's storage, per server: the player (its secret
// included), the spare tickets, the runs waiting to be handed in and the last accepted score.
// Items of their own ("quarterturn-online/ORIGIN/…"), each written at once, every one read
// back as hostile; storage the page may not use keeps nothing (every write fails).
class WebClientStore {
 public:
  explicit WebClientStore(std::string origin);

  std::optional<PlayerCredentials> player();
  bool setPlayer(const PlayerCredentials& player);
  void forgetPlayer();

  std::vector<Ticket> tickets();
  bool addTicket(const Ticket& ticket);
  void removeTicket(const std::string& token);

  // The run's replay first, then its place in the queue, then its ticket off the spares: a
  // page closed between them keeps the run (a spare left behind is refused as used, at worst).
  bool queueRun(const Ticket& ticket, const std::string& replay, int score, std::size_t limit);
  struct Waiting {
    std::int64_t id = 0;
    Ticket ticket;
    int score = 0;
  };
  // Oldest first.
  std::vector<Waiting> queue();
  std::optional<std::string> replay(std::int64_t id);
  void removeRun(std::int64_t id);

  std::optional<int> lastAccepted();
  void setLastAccepted(int score);

 private:
  std::string key(const std::string& name) const;
  bool writeQueue(const std::vector<Waiting>& waiting);
  bool writeTickets(const std::vector<Ticket>& tickets);
  std::string prefix_;
};

// The leaderboard client of the page: the desktop's rules (ClientRules) with the browser's
// fetch for transport and its storage for the store. Everything happens on the page's one
// thread without ever waiting: a request goes out and its answer comes back as an event
// between frames; the answers to the game wait for the next poll(), at a frame. One request
// at a time, in order, so that the queue is handed in oldest first and once.
class WebLeaderboardClient final : public RunClient {
 public:
  explicit WebLeaderboardClient(WebClientSettings settings);
  ~WebLeaderboardClient() override;
  WebLeaderboardClient(const WebLeaderboardClient&) = delete;
  WebLeaderboardClient& operator=(const WebLeaderboardClient&) = delete;

  void poll() override;
  std::optional<Ticket> takeTicket() override;
  void giveBack(const Ticket& ticket) override;
  void dealt(const Ticket& ticket) override;
  void submitRun(const Ticket& ticket, std::string replay, int score) override;
  void requestBest(std::function<void(std::optional<int>)> answer) override;
  void requestLast(std::function<void(std::optional<int>)> answer) override;
  void requestBoards(std::function<void(std::optional<Boards>)> answer) override;

  // The page's fetch has an answer (or none) to a request.
  void answered(int request, ApiAnswer answer);

 private:
  using Then = std::function<void(const ApiAnswer&)>;
  using Done = std::function<void(bool)>;
  // A step of the client's work; it calls `next` when it is over.
  using Job = std::function<void(std::function<void()> next)>;

  void send(const std::string& method, const std::string& path,
            const std::vector<std::pair<std::string, std::string>>& headers,
            const std::string& body, const char* contentType, Then then);
  void post(Job job);
  void runNext();
  void deliver(std::function<void()> answer);
  std::int64_t now() const;
  void say(engine::LogLevel level, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));

  void sync(Done done);
  void ensurePlayer(Done done);
  void sendQueue(Done done);
  void refillSpares(Done done);
  void failed(const ApiAnswer& answer);
  void succeeded();
  void publish();

  WebClientSettings settings_;
  std::string origin_;
  WebClientStore store_;
  std::optional<PlayerCredentials> player_;
  ServerReach reach_;
  bool syncWanted_ = true;
  double retryAt_ = 0;  // milliseconds of the page's clock; 0: no retry waiting
  bool busy_ = false;
  std::deque<Job> jobs_;
  int nextRequest_ = 0;
  std::map<int, Then> inFlight_;
  std::vector<std::function<void()>> inbox_;
  std::set<std::string> held_;
  std::set<std::string> dealtTokens_;
  std::vector<Ticket> spares_;  // the store's tickets, as last published
};

}  // namespace host::online
