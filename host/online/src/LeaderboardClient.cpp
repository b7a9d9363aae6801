/*
 * Runs online play on a worker thread: calls from the main thread post jobs, work() carries them
 * out one at a time against the store and the server, and answers return through inbox_ to be run
 * by poll() on the main thread. mutex_ guards what both sides touch, namely the jobs, the inbox,
 * the flags, the retry time and the published copies spares_ and queued_. held_ and the maps of
 * waiting answers belong to the main thread and store_, player_ and reach_ to the worker, so they
 * need no lock. poll() has to be called regularly, or requested scores and boards never arrive.
 */
#include "host/online/LeaderboardClient.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <future>

#include "engine/Log.h"

namespace host::online {

namespace {
using nlohmann::json;

constexpr const char* kTag = "leaderboard client";

std::int64_t systemNow() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}
}  // namespace

LeaderboardClient::LeaderboardClient(ClientSettings settings)
    : settings_(std::move(settings)), origin_(settings_.server.origin()) {
  if (!settings_.now) {
    settings_.now = systemNow;
  }
  api_ = std::make_unique<LeaderboardApi>(settings_.server, settings_.timeouts);
  // Started last, because the worker uses settings_ and api_ from its first steps.
  thread_ = std::thread([this] { work(); });
}

// The flag is set under the lock so that the worker cannot miss it between its check and its wait.
// Stopping the API then breaks off a request in progress, which keeps join() from waiting for a
// timeout. Answers still in inbox_ are dropped without being called.
LeaderboardClient::~LeaderboardClient() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  api_->stop();
  thread_.join();
}

std::int64_t LeaderboardClient::now() const { return settings_.now(); }

void LeaderboardClient::say(engine::LogLevel level, const char* format, ...) const {
  // vsnprintf cuts a longer message to 1023 characters and still ends it with a zero.
  char line[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (settings_.log) {
    settings_.log(level, line);
  } else {
    engine::log(level, kTag, "%s", line);
  }
}

// local marks a job that must still run during shutdown; submitRun() sets it.
void LeaderboardClient::post(std::function<void()> run, bool local) {
  {
    std::lock_guard lock(mutex_);
    jobs_.push_back({std::move(run), local});
  }
  wake_.notify_all();
}

void LeaderboardClient::deliver(std::function<void()> answer) {
  std::lock_guard lock(mutex_);
  inbox_.push_back(std::move(answer));
}

void LeaderboardClient::poll() {
  std::vector<std::function<void()>> ready;
  {
    std::lock_guard lock(mutex_);
    // Swapping lets the answers run without the lock. An answer may make a new request, and post()
    // takes mutex_ too. What arrives meanwhile waits for the next poll().
    ready.swap(inbox_);
  }
  for (std::function<void()>& answer : ready) {
    answer();
  }
}

void LeaderboardClient::work() {
  // Opened on this thread, so the integrity check does not hold up the main thread. The tickets
  // already on disk are published before any network traffic, so games can be dealt from them at
  // once.
  store_ = std::make_unique<ClientStore>(settings_.storePath);
  player_ = store_->player(origin_);
  publishTickets();
  while (true) {
    std::function<void()> job;
    bool doSync = false;
    {
      std::unique_lock lock(mutex_);
      // Cleared under the same lock that guards jobs_, so waitIdle() cannot see an idle worker
      // between two jobs.
      busy_ = false;
      idle_.notify_all();
      while (!stopping_ && jobs_.empty() && !syncWanted_) {
        // After a failure the sleep ends at the retry time at the latest, and the timeout itself
        // asks for a sync. Without a pending retry the worker sleeps until it is woken; the loop
        // checks its conditions again after every wake-up.
        if (retryAt_) {
          if (wake_.wait_until(lock, *retryAt_) == std::cv_status::timeout) {
            retryAt_.reset();
            syncWanted_ = true;
          }
        } else {
          wake_.wait(lock);
        }
      }
      // With a network job, a local job and another network job waiting, the first pass drops the
      // first and runs the second; the next pass drops the third, finds nothing left and ends the
      // thread.
      if (stopping_) {
        // What is handed over is kept; the network waits for the next launch.
        while (!jobs_.empty() && !jobs_.front().local) {
          jobs_.pop_front();
        }
        if (jobs_.empty()) {
          break;
        }
      }
      busy_ = true;
      // Posted jobs go before a wanted sync. The flag is cleared before sync() starts, so several
      // wishes become one pass, while a wish raised during the pass causes another.
      if (!jobs_.empty()) {
        job = std::move(jobs_.front().run);
        jobs_.pop_front();
      } else {
        syncWanted_ = false;
        doSync = true;
      }
    }
    // Runs without the lock, since jobs take it themselves in publishTickets() and deliver().
    if (job) {
      job();
    } else if (doSync) {
      sync();
    }
  }
  {
    std::lock_guard lock(mutex_);
    busy_ = false;
    jobs_.clear();
  }
  idle_.notify_all();
  store_.reset();
}

// A retry that is only scheduled does not count as work, so this returns while the server is
// unreachable. It also returns once the client is stopping.
void LeaderboardClient::waitIdle() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return stopping_ || (!busy_ && jobs_.empty() && !syncWanted_); });
}

// Reads the count last published by the worker, because the store itself belongs to that thread.
std::size_t LeaderboardClient::queuedRuns() {
  std::lock_guard lock(mutex_);
  return queued_;
}

std::size_t LeaderboardClient::spareTickets() {
  std::lock_guard lock(mutex_);
  return spares_.size();
}

void LeaderboardClient::syncNow() {
  {
    std::lock_guard lock(mutex_);
    syncWanted_ = true;
  }
  wake_.notify_all();
}

// Has to follow changes to the stored tickets or runs, or the main thread keeps seeing the old
// ones. The store is read before the lock is taken, so a slow disk does not block the main thread.
void LeaderboardClient::publishTickets() {
  std::vector<Ticket> tickets = store_->tickets(origin_);
  const std::size_t queued = store_->queuedCount(origin_);
  std::lock_guard lock(mutex_);
  spares_ = std::move(tickets);
  queued_ = queued;
}

// --- main thread --------------------------------------------------------------------------

std::optional<Ticket> LeaderboardClient::takeTicket() {
  std::vector<Ticket> spares;
  {
    std::lock_guard lock(mutex_);
    spares = spares_;
  }
  const std::int64_t at = now();
  for (const Ticket& ticket : spares) {
    // The insert comes second, so a ticket that cannot be dealt is not marked as held. It fails
    // for a token already handed out, which can remain in spares_ until the worker publishes
    // again.
    if (dealable(ticket, at, settings_.ticketMarginSeconds) && held_.insert(ticket.token).second) {
      return ticket;
    }
  }
  return std::nullopt;
}

// The ticket never left the store, so clearing the mark is enough for takeTicket() to offer it
// again.
void LeaderboardClient::giveBack(const Ticket& ticket) { held_.erase(ticket.token); }

// Unlike giveBack(), this removes the ticket from the store for good. The token stays in held_, so
// the copy in spares_ cannot be dealt again before the worker has published the new list.
void LeaderboardClient::dealt(const Ticket& ticket) {
  post([this, token = ticket.token] {
    store_->removeTicket(token);
    publishTickets();
    refillSpares();
  });
}

void LeaderboardClient::submitRun(const Ticket& ticket, std::string replay, int score) {
  // The worker gets its own copies of ticket and replay, so the caller need not keep either.
  held_.erase(ticket.token);
  post(
      [this, ticket, replay = std::move(replay), score] {
        QueuedRun run;
        run.ticket = ticket;
        run.score = score;
        run.replay = replay;
        if (!store_->queueRun(origin_, run, settings_.queueLimit, now())) {
          say(engine::LogLevel::Error,
              "the game of %d points cannot wait for the server (%zu runs wait already, "
              "or the online store cannot be written); it is kept on this machine only",
              score, store_->queuedCount(origin_));
          // A failed queueRun() rolls back and may leave the ticket stored; it is removed so that
          // a played ticket is not dealt again.
          store_->removeTicket(ticket.token);
        }
        publishTickets();
        {
          std::lock_guard lock(mutex_);
          // Only asks for a sync and does not run it, so this job stays off the network and can
          // finish during shutdown.
          syncWanted_ = true;
        }
      },
      true);
}

// The callback stays in scoreAnswers_ on the main thread and only its id travels to the worker.
// The sync comes first so that waiting runs are sent before the best score is read; any failure
// answers nullopt.
void LeaderboardClient::requestBest(std::function<void(std::optional<int>)> answer) {
  const std::uint64_t id = ++nextRequest_;
  scoreAnswers_[id] = std::move(answer);
  post([this, id] {
    std::optional<int> best;
    if (sync() && player_) {
      const ApiAnswer board = api_->board("all-time", 1, player_->id);
      if (answeredWithObject(board)) {
        best = bestOf(board, player_->id);
      } else {
        failed(board);
      }
    }
    deliver([this, id, best] { answerScore(id, best); });
  });
}

void LeaderboardClient::requestLast(std::function<void(std::optional<int>)> answer) {
  const std::uint64_t id = ++nextRequest_;
  scoreAnswers_[id] = std::move(answer);
  post([this, id] {
    std::optional<int> last;
    // sendQueue() records this fact, so the queue is emptied before it is read. A failed sync
    // gives nullopt and not the older score.
    if (sync()) {
      last = store_->fact(origin_, kLastAcceptedFact);
    }
    deliver([this, id, last] { answerScore(id, last); });
  });
}

void LeaderboardClient::answerScore(std::uint64_t id, std::optional<int> score) {
  const auto found = scoreAnswers_.find(id);
  if (found == scoreAnswers_.end()) {
    return;
  }
  const std::function<void(std::optional<int>)> answer = std::move(found->second);
  // Erased before the call, because the answer may make a new request and so change the map.
  scoreAnswers_.erase(found);
  answer(score);
}

void LeaderboardClient::requestBoards(std::function<void(std::optional<Boards>)> answer) {
  const std::uint64_t id = ++nextRequest_;
  boardAnswers_[id] = std::move(answer);
  post([this, id] {
    std::optional<Boards> boards;
    // Boards need a player but not an empty queue, so waiting runs are not sent first.
    if (ensurePlayer()) {
      boards = readBoards();
    }
    deliver([this, id, boards] {
      const auto found = boardAnswers_.find(id);
      if (found == boardAnswers_.end()) {
        return;
      }
      const std::function<void(std::optional<Boards>)> answer = std::move(found->second);
      boardAnswers_.erase(found);
      answer(boards);
    });
  });
}

std::optional<Boards> LeaderboardClient::readBoards() {
  const std::string mine = player_ ? player_->id : "";
  const ApiAnswer daily = api_->board("daily", kBoardLines, "");
  const ApiAnswer allTime = api_->board("all-time", kBoardLines, mine);
  std::optional<Boards> boards = boardsOf(daily, allTime, mine);
  if (!boards) {
    // Reports the answer that spoiled the pair: daily if it holds no object, otherwise the
    // all-time one.
    failed(answeredWithObject(daily) ? allTime : daily);
    return std::nullopt;
  }
  succeeded();
  return boards;
}

std::optional<Ticket> LeaderboardClient::fetchDaily(std::string& problem) {
  // std::function must be copyable and a promise is not, hence the shared pointer.
  auto promise = std::make_shared<std::promise<std::optional<Ticket>>>();
  std::future<std::optional<Ticket>> result = promise->get_future();
  auto why = std::make_shared<std::string>();
  post([this, promise, why] {
    // A daily ticket had today and not yet played (the program ended on the title) is still
    // the day's one attempt.
    const std::string today = "daily-" + utcDay(now());
    for (const Ticket& kept : store_->tickets(origin_)) {
      if (kept.board == today && worthKeeping(kept, now(), settings_.ticketMarginSeconds)) {
        promise->set_value(kept);
        return;
      }
    }
    if (!ensurePlayer()) {
      *why = "the leaderboard server " + origin_ + " cannot be reached or made no player";
      promise->set_value(std::nullopt);
      return;
    }
    const ApiAnswer answer = api_->ticket(*player_, "daily");
    Ticket ticket;
    if (answer.reached && answer.status == 200 && answer.body.is_object() &&
        readTicket(answer.body.value("ticket", json()), ticket)) {
      store_->addTicket(origin_, ticket, now());
      publishTickets();
      promise->set_value(ticket);
      return;
    }
    if (isRefusal(answer)) {
      *why = "the server refuses a daily ticket: " + messageOf(answer.body) + " (" +
             printable(reasonOf(answer.body), 40) + ")";
    } else {
      *why = answer.problem.empty() ? "the server's answer holds no ticket" : answer.problem;
    }
    promise->set_value(std::nullopt);
  });
  // Blocks the caller until the worker has finished the jobs ahead of this one and any requests
  // they make. The job writes why before it sets the promise, so the text is complete when get()
  // returns.
  std::optional<Ticket> ticket = result.get();
  problem = *why;
  return ticket;
}

// --- the thread's own -----------------------------------------------------------------------

void LeaderboardClient::failed(const ApiAnswer& answer) {
  std::string line;
  // reach_ chooses the wait from the two limits and leaves line empty when there is nothing new to
  // log.
  const int wait = reach_.failed(answer, settings_.firstRetrySeconds, settings_.longestRetrySeconds,
                                 origin_, line);
  if (!line.empty()) {
    say(engine::LogLevel::Info, "%s", line.c_str());
  }
  std::lock_guard lock(mutex_);
  // Measured on the steady clock, so a change of the system time does not move the retry.
  retryAt_ = std::chrono::steady_clock::now() + std::chrono::seconds(wait);
}

void LeaderboardClient::succeeded() {
  std::string line;
  reach_.succeeded(origin_, line);
  if (!line.empty()) {
    say(engine::LogLevel::Info, "%s", line.c_str());
  }
}

// The order matters: sending and refilling both need a player, and waiting games go before new
// tickets. Only a pass in which all three steps succeed counts as a success.
bool LeaderboardClient::sync() {
  if (!ensurePlayer() || !sendQueue() || !refillSpares()) {
    return false;
  }
  succeeded();
  return true;
}

bool LeaderboardClient::ensurePlayer() {
  if (player_) {
    return true;
  }
  const ApiAnswer answer = api_->newPlayer();
  PlayerCredentials made;
  Ticket ticket;
  if (!answer.reached || answer.status != 201 || !answer.body.is_object() ||
      !readPlayer(answer.body.value("player", json()), made)) {
    failed(answer);
    return false;
  }
  // A store that cannot be written does not stop play; player_ still holds the new player until
  // the program ends.
  if (!store_->setPlayer(origin_, made)) {
    say(engine::LogLevel::Error,
        "the player made by %s cannot be kept in the online store; it is used for this "
        "session only",
        origin_.c_str());
  }
  say(engine::LogLevel::Info, "playing on %s as player %s", origin_.c_str(), made.id.c_str());
  player_ = made;
  // The first ticket is a bonus: if it cannot be read, the player still counts as made.
  if (readTicket(answer.body.value("ticket", json()), ticket)) {
    store_->addTicket(origin_, ticket, now());
    publishTickets();
  }
  return true;
}

// Sends the oldest run first, one at a time, until none is left. An accepted or refused run leaves
// the queue; any other outcome keeps it, schedules a retry and ends the pass.
bool LeaderboardClient::sendQueue() {
  while (player_) {
    const std::vector<QueuedRun> next = store_->queuedRuns(origin_, 1);
    if (next.empty()) {
      return true;
    }
    const QueuedRun& run = next.front();
    // A run is still sent in the very second its ticket expires: with expiresAt 1000 it goes out
    // at 1000 and is dropped at 1001.
    if (now() > run.ticket.expiresAt) {
      say(engine::LogLevel::Error,
          "the game of %d points waited longer than its ticket lasts; the server would "
          "refuse it, so it stays on this machine only",
          run.score);
      store_->removeRun(run.id);
      publishTickets();
      continue;
    }
    const ApiAnswer answer = api_->submitRun(*player_, run.ticket.token, run.replay);
    const RunOutcome outcome = runOutcome(answer, run.score);
    if (!outcome.line.empty()) {
      say(outcome.error ? engine::LogLevel::Error : engine::LogLevel::Info, "%s",
          outcome.line.c_str());
    }
    if (outcome.kind == RunOutcome::Kind::Accepted) {
      if (outcome.score) {
        store_->setFact(origin_, kLastAcceptedFact, *outcome.score);
      }
      store_->removeRun(run.id);
      publishTickets();
      continue;
    }
    if (outcome.kind == RunOutcome::Kind::Refused) {
      store_->removeRun(run.id);
      publishTickets();
      if (outcome.forgetPlayer) {
        // It no longer knows this player: the next request makes a new one.
        store_->forgetPlayer(origin_);
        player_.reset();
        publishTickets();
        return false;
      }
      continue;
    }
    failed(answer);
    return false;
  }
  return false;
}

bool LeaderboardClient::refillSpares() {
  if (!player_) {
    // Recurses once at most, because ensurePlayer() returns true only with player_ set.
    return ensurePlayer() && refillSpares();
  }
  const std::int64_t at = now();
  for (const Ticket& ticket : store_->tickets(origin_)) {
    if (!worthKeeping(ticket, at, settings_.ticketMarginSeconds)) {
      store_->removeTicket(ticket.token);
    }
  }
  // Counted afresh from the store on each turn, so a ticket just added is included. With
  // spareTickets at 3 and a store of two open tickets and one daily, the count is 2 and one more
  // is requested.
  auto openSpares = [this] {
    std::size_t open = 0;
    for (const Ticket& ticket : store_->tickets(origin_)) {
      open += ticket.board == "open" ? 1 : 0;
    }
    return open;
  };
  while (player_ && openSpares() < settings_.spareTickets) {
    const ApiAnswer answer = api_->ticket(*player_, "open");
    Ticket ticket;
    if (answer.reached && answer.status == 200 && answer.body.is_object() &&
        readTicket(answer.body.value("ticket", json()), ticket)) {
      if (!store_->addTicket(origin_, ticket, now())) {
        break;  // the store takes none: games are played locally
      }
      continue;
    }
    // The stored player is dropped so that the next ensurePlayer() makes a new one. failed() still
    // runs below and schedules that attempt.
    if (answer.status == 401 && isRefusal(answer)) {
      say(engine::LogLevel::Error,
          "the server %s does not know the stored player; a new one is made", origin_.c_str());
      store_->forgetPlayer(origin_);
      player_.reset();
    }
    // Needed on failure too, since outdated tickets were removed and some new ones may have been
    // added before the request that failed.
    publishTickets();
    failed(answer);
    return false;
  }
  publishTickets();
  return true;
}

}  // namespace host::online
