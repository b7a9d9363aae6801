#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/Log.h"
#include "host/online/ClientRules.h"
#include "host/online/ClientStore.h"
#include "host/online/LeaderboardApi.h"
#include "host/online/RunClient.h"
#include "host/online/ServerAddress.h"

namespace host::online {

struct ClientSettings {
  ServerAddress server;
  // The client's own store (ClientStore), beside the game's.
  std::string storePath;
  // Open tickets kept ahead, so that games played away from the network can still be handed
  // in later.
  std::size_t spareTickets = 3;
  // Runs kept waiting for the server at most; a game beyond them stays on this machine only.
  std::size_t queueLimit = 32;
  // Unix seconds now; the system clock when unset.
  std::function<std::int64_t()> now;
  LeaderboardApi::Timeouts timeouts;
  // After a failure the client tries again after this long, doubling up to the longest wait.
  int firstRetrySeconds = 5;
  int longestRetrySeconds = 600;
  // A game starts on a ticket only with this much of its lifetime left: the game itself and
  // the way to the server.
  int ticketMarginSeconds = 1800;
  // Where the client's lines go (from its thread); the engine's log when unset.
  std::function<void(engine::LogLevel, const std::string&)> log;
};

// Talks to the leaderboard server on a thread of its own, so that no frame ever waits for the
// network: it makes the player on first use, keeps spare tickets, hands in finished games
// oldest first (each kept in the store until the server has answered it for good, so nothing
// is lost and nothing handed in twice), and asks for scores and boards. Answers reach the
// main thread through poll(), which the game calls at a frame.
class LeaderboardClient final : public RunClient {
 public:
  explicit LeaderboardClient(ClientSettings settings);
  // Keeps every run handed to it (the store's writes are done), breaks off a call in
  // progress, and stops the thread.
  ~LeaderboardClient() override;
  LeaderboardClient(const LeaderboardClient&) = delete;
  LeaderboardClient& operator=(const LeaderboardClient&) = delete;

  // --- main thread (RunClient)
  void poll() override;
  std::optional<Ticket> takeTicket() override;
  void giveBack(const Ticket& ticket) override;
  void dealt(const Ticket& ticket) override;
  void submitRun(const Ticket& ticket, std::string replay, int score) override;
  void requestBest(std::function<void(std::optional<int>)> answer) override;
  void requestLast(std::function<void(std::optional<int>)> answer) override;
  void requestBoards(std::function<void(std::optional<Boards>)> answer) override;
  // Today's daily ticket, waiting for the server (a command asks before its window opens).
  std::optional<Ticket> fetchDaily(std::string& problem);
  // Hands in what waits and fills the spares now, whatever the backoff says.
  void syncNow();

  // --- any thread (tests, tools)
  // Blocks until the thread has nothing to do but wait for a retry.
  void waitIdle();
  std::size_t queuedRuns();
  std::size_t spareTickets();
  const ServerAddress& server() const { return settings_.server; }

 private:
  struct Job {
    std::function<void()> run;
    bool local = false;  // touches only the store: done even when the client stops
  };
  void post(std::function<void()> run, bool local = false);
  void deliver(std::function<void()> answer);
  void answerScore(std::uint64_t id, std::optional<int> score);
  void work();
  std::int64_t now() const;
  void say(engine::LogLevel level, const char* format, ...) const
      __attribute__((format(printf, 3, 4)));

  // --- the thread's own
  // Makes the player, hands in the queue, fills the spares; false when the server could not
  // be reached or would not serve.
  bool sync();
  bool ensurePlayer();
  bool sendQueue();
  bool refillSpares();
  void failed(const ApiAnswer& answer);
  void succeeded();
  void publishTickets();
  std::optional<Boards> readBoards();

  ClientSettings settings_;
  std::string origin_;
  std::unique_ptr<ClientStore> store_;  // opened and used on the thread
  std::unique_ptr<LeaderboardApi> api_;
  std::optional<PlayerCredentials> player_;
  ServerReach reach_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<Job> jobs_;
  bool syncWanted_ = true;
  bool busy_ = false;
  bool stopping_ = false;
  std::optional<std::chrono::steady_clock::time_point> retryAt_;
  std::vector<Ticket> spares_;  // the thread's last look at the store
  std::size_t queued_ = 0;
  std::vector<std::function<void()>> inbox_;

  // --- main thread's: what waits for an answer stays here, so that nothing of the game's
  // (its nodes in a callback) is ever copied or destroyed on the thread.
  std::set<std::string> held_;
  std::uint64_t nextRequest_ = 0;
  std::map<std::uint64_t, std::function<void(std::optional<int>)>> scoreAnswers_;
  std::map<std::uint64_t, std::function<void(std::optional<Boards>)>> boardAnswers_;

  std::thread thread_;
};

}  // namespace host::online
