#pragma once

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Outcome.h"
#include "ReplayFormat.h"
#include "engine/Geometry.h"
#include "engine/InputObserver.h"
#include "host/RemoteLeaderboard.h"
#include "host/online/RunClient.h"

namespace tools {

// Whether the running scene is the title exactly as a fresh launch shows it: no slide, no
// finger down, no panel open or moving, nothing of the host's over it, the sound on, nothing of a
// past game left in the shared finger state. A replay that starts there is a replay from the
// launch: the server plays it from a fresh start and meets the same game.
bool titleAtRest();

// Online play, on the desktop and in a browser. As the director's input observer it records each
// game played on a ticket, from the last moment the title was at rest to the score panel, on the
// wall clock pinned to the ticket's start second, and hands the replay to the client; as the host's
// remote leaderboard it asks the client for scores and boards. At every frame it runs the client's
// answers first. A game started before a ticket was at hand is played on the real clock and
// stays on this machine.
class OnlinePlay final : public engine::InputObserver, public host::RemoteLeaderboard {
 public:
  explicit OnlinePlay(std::shared_ptr<host::online::RunClient> client);
  ~OnlinePlay() override;

  // The first game is played on this ticket (a daily one) instead of a spare.
  void playFirstOn(const host::online::Ticket& ticket) { next_ = ticket; }

  void touchArrived(TouchPhase phase, int id, float x, float y) override;
  void frameStarting(double dt) override;
  void runEnding() override;

  void gameFinished(int score) override;
  void requestBest(std::function<void(std::optional<int>)> answer) override;
  void requestLast(std::function<void(std::optional<int>)> answer) override;
  void requestBoards(std::function<void(std::optional<std::vector<std::string>>)> answer) override;

  host::online::RunClient& client() { return *client_; }
  // Games handed to the client so far.
  int gamesHandedIn() const { return handedIn_; }
  // Whether a game on a ticket is being recorded now.
  bool recording() const { return recording_; }

 private:
  void begin();
  void finish();
  void abandon(const char* why);
  // Gives the wall clock back as it was before the game's recording pinned it.
  void releaseClock();

  std::shared_ptr<host::online::RunClient> client_;
  std::optional<host::online::Ticket> next_;    // the daily ticket, until its game starts
  std::optional<host::online::Ticket> ticket_;  // held for the game being recorded
  bool recording_ = false;
  bool dealt_ = false;
  bool finishing_ = false;
  std::ostringstream text_;
  std::unique_ptr<ReplayWriter> writer_;
  OutcomeTracker tracker_;
  std::uint64_t frames_ = 0;
  engine::Size screen_;  // as the recording's header says
  int handedIn_ = 0;
  // The wall clock before the first recording pinned it: unpinned on the desktop; pinned to a
  // second that follows the game's time in tools and tests, which it then follows again.
  bool clockTaken_ = false;
  bool clockWasPinned_ = false;
  std::time_t clockWasAt_ = 0;
  double clockTakenAtSeconds_ = 0;
};

// The leaderboard table's lines for the server's boards.
std::vector<std::string> boardLines(const host::online::Boards& boards);

}  // namespace tools
