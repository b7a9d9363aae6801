#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/online/ClientRules.h"
#include "host/online/LeaderboardApi.h"

namespace host::online {

// What the game's side sees of a leaderboard client, on the main thread: spare tickets to deal
// games on, finished games to hand in, and the scores and boards the title asks for. Every
// answer runs in poll(), at a frame, never inside the request; it may never come.
class RunClient {
 public:
  virtual ~RunClient() = default;
  // Runs the answers that have arrived.
  virtual void poll() = 0;
  // The oldest spare open ticket with enough lifetime left, held for one game until dealt()
  // or giveBack(); nothing when there is none.
  virtual std::optional<Ticket> takeTicket() = 0;
  virtual void giveBack(const Ticket& ticket) = 0;
  // The ticket's board has been dealt: it serves no other game.
  virtual void dealt(const Ticket& ticket) = 0;
  // A finished game on a ticket: kept in the store, then handed in.
  virtual void submitRun(const Ticket& ticket, std::string replay, int score) = 0;
  // The player's best score on the all-time board, and the score of the last run the server
  // accepted; nothing when the server cannot say (offline, no such run).
  virtual void requestBest(std::function<void(std::optional<int>)> answer) = 0;
  virtual void requestLast(std::function<void(std::optional<int>)> answer) = 0;
  virtual void requestBoards(std::function<void(std::optional<Boards>)> answer) = 0;
};

}  // namespace host::online
