/*
 * Carries a game's leaderboard traffic from inside a browser page. Calls from the game become jobs
 * that run one after another; a job sends requests through fetch, and each answer re-enters
 * through qt_online_answered and g_client to the callback kept in inFlight_. Results meant for the
 * game collect in inbox_ until poll() hands them over, and poll() also starts wanted syncs and due
 * retries, so it has to be called regularly. The store keeps its lists as JSON items in
 * localStorage and rewrites a whole list on each change. spares_ is a memory copy of the stored
 * tickets that publish() refreshes, so a change to the store has to be followed by publish().
 */
#include "WebLeaderboardClient.h"

#include <emscripten/emscripten.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <nlohmann/json.hpp>

namespace host::online {

namespace {
using nlohmann::json;

constexpr const char* kTag = "leaderboard client";
// Changing this orphans what browsers already hold: items under the old prefix are no longer
// found, read or removed.
constexpr const char* kPrefix = "quarterturn-online/";
// Player and secret go with runs and with requests for spare tickets, the ticket with runs only.
// Being custom headers, they make a browser ask a cross-origin server for permission first, so the
// server has to allow them by name.
constexpr const char* kPlayerHeader = "X-Quarterturn-Player";
constexpr const char* kSecretHeader = "X-Quarterturn-Secret";
constexpr const char* kTicketHeader = "X-Quarterturn-Ticket";
// A kept replay larger than this was not written by the client (it records at most half of
// what the server takes).
constexpr std::size_t kMaxKeptReplay = 32 * 1024 * 1024;
// Runs the index may name: twice the queue, so that a damaged index cannot name millions.
constexpr std::size_t kMaxIndexed = 64;

// The C callback gets no object, so answers find their client here. The client constructed last
// receives them.
WebLeaderboardClient* g_client = nullptr;

// The value of a storage item, in a buffer the caller frees; null when there is none or the
// page may not use its storage.
// clang-format off
EM_JS(char*, qt_online_get, (const char* keyPointer), {
  try {
    var value = window.localStorage.getItem(UTF8ToString(keyPointer));
    // Only a missing item is null. An item holding an empty string still comes back as a buffer
    // with just the terminator.
    if (value === null) {
      return 0;
    }
    // Counted in UTF-8 bytes, not in JavaScript characters, plus one for the terminator: "aé" has
    // 2 characters but 3 bytes, so it needs 4.
    var size = lengthBytesUTF8(value) + 1;
    var buffer = _malloc(size);
    stringToUTF8(value, buffer, size);
    return buffer;
  } catch (e) {
    // Merely touching window.localStorage can throw where storage is denied, which is why the
    // access itself sits inside the try.
    return 0;
  }
});
EM_JS(int, qt_online_set, (const char* keyPointer, const char* valuePointer), {
  try {
    // setItem throws when the quota is used up and leaves the item's earlier value in place; the 0
    // below is how the caller learns of it.
    window.localStorage.setItem(UTF8ToString(keyPointer), UTF8ToString(valuePointer));
    return 1;
  } catch (e) {
    return 0;
  }
});
EM_JS(void, qt_online_remove, (const char* keyPointer), {
  try {
    window.localStorage.removeItem(UTF8ToString(keyPointer));
  } catch (e) {
  }
});
// The request goes out with fetch; its answer (or why there is none) comes back through
// qt_online_answered, later, as an event of the page. No cookie or other credential of the
// page goes with it, no redirect is followed, and nothing is cached.
EM_JS(void, qt_online_fetch, (int request, const char* methodPointer, const char* urlPointer,
                             const char* headersPointer, const char* bodyPointer, int bodyLength,
                             int timeoutMs, int maxBytes), {
  var method = UTF8ToString(methodPointer);
  var url = UTF8ToString(urlPointer);
  var options = {method: method, headers: JSON.parse(UTF8ToString(headersPointer)),
                 credentials: "omit", cache: "no-store", redirect: "error", mode: "cors",
                 referrerPolicy: "no-referrer"};
  if (bodyLength >= 0) {
    // A length of -1 means no body, while 0 sends an empty one. slice copies the bytes out of the
    // program's memory, so the C++ string may go as soon as this call returns.
    options.body = HEAPU8.slice(bodyPointer, bodyPointer + bodyLength);
  }
  var controller = typeof AbortController !== "undefined" ? new AbortController() : null;
  var timer = null;
  if (controller) {
    options.signal = controller.signal;
    // Aborting rejects the pending promise with an AbortError, which the catch at the end turns
    // into "timed out".
    timer = setTimeout(function() { controller.abort(); }, timeoutMs);
  }
  var where = method + " " + new URL(url).pathname;
  var done = function(reached, status, text, retryAfter, problem) {
    // The timer is stopped here and not when the headers arrive, so the time limit covers reading
    // the body too.
    if (timer) {
      clearTimeout(timer);
    }
    var give = function(value) {
      var size = lengthBytesUTF8(value) + 1;
      var buffer = _malloc(size);
      stringToUTF8(value, buffer, size);
      return buffer;
    };
    var textBuffer = give(text);
    var retryBuffer = give(retryAfter);
    var problemBuffer = give(problem);
    try {
      // The whole C++ handling of the answer runs inside this call, often up to sending the next
      // request. The buffers are therefore finished with when it returns, and the finally frees
      // them even if it throws.
      _qt_online_answered(request, reached, status, textBuffer, retryBuffer, problemBuffer);
    } finally {
      _free(textBuffer);
      _free(retryBuffer);
      _free(problemBuffer);
    }
  };
  if (Module["qtOnlineRequests"] !== undefined) {
    Module["qtOnlineRequests"]++;
  } else {
    Module["qtOnlineRequests"] = 1;
  }
  fetch(url, options).then(function(response) {
    // On a cross-origin answer this header is readable only if the server exposes it; otherwise it
    // reads as absent and becomes an empty string.
    var retryAfter = response.headers.get("Retry-After") || "";
    var length = Number(response.headers.get("Content-Length") || 0);
    // Turns a declared oversize away before the body is read. A missing length counts as 0 and
    // passes on to the check after reading.
    if (length > maxBytes) {
      done(0, 0, "", "", "the answer to " + where + " is larger than " + maxBytes + " bytes");
      return;
    }
    return response.text().then(function(text) {
      // Catches what the header could not tell: no length was given, or it counted the compressed
      // bytes.
      if (text.length > maxBytes) {
        done(0, 0, "", "", "the answer to " + where + " is larger than " + maxBytes + " bytes");
        return;
      }
      // Error statuses such as 404 or 503 arrive here as well, with reached set to 1. fetch
      // rejects only when there is no usable response at all.
      done(1, response.status, text, retryAfter, "");
    });
  }).catch(function(e) {
    // A server that does not allow this page (cross-origin) looks the same as none: the
    // browser tells the page nothing more.
    done(0, 0, "", "", "no answer to " + where + ": " + (e && e.name === "AbortError" ?
        "timed out" : "unreachable, or it does not allow this page (" + e + ")"));
  });
});
// What the client holds, for the page's tests and anyone curious: no secret in it.
EM_JS(void, qt_online_status, (int spares, int queued, int player, int offline), {
  Module["qtOnline"] = {spares: spares, queued: queued, player: !!player, offline: !!offline};
});
// clang-format on

std::optional<json> readJson(const std::string& key) {
  // A missing item and one that is not JSON both give nullopt, but a stored JSON null is returned
  // as a value, so callers still check the type.
  char* text = qt_online_get(key.c_str());
  if (text == nullptr) {
    return std::nullopt;
  }
  const std::string value(text);
  std::free(text);
  // The false turns exceptions off: bad text yields a discarded value instead. The log line that
  // follows names the key and not the content, since the player item contains the secret.
  json parsed = json::parse(value, nullptr, false);
  if (parsed.is_discarded()) {
    engine::log(engine::LogLevel::Error, kTag, "ignoring the stored item '%s': not JSON",
                printable(key, 200).c_str());
    return std::nullopt;
  }
  return parsed;
}

bool writeText(const std::string& key, const std::string& value) {
  return qt_online_set(key.c_str(), value.c_str()) != 0;
}

// Used for the spares and for the queued runs alike. readTicket reads both back, so the field
// names here have to stay the ones it accepts.
json ticketJson(const Ticket& ticket) {
  return {{"token", ticket.token},
          {"seed", ticket.seed},
          {"board", ticket.board},
          {"expiresAt", ticket.expiresAt}};
}

// Whole seconds by the clock of the player's device, so a wrong clock shifts every expiry decision
// made with it.
std::int64_t browserNow() { return static_cast<std::int64_t>(std::time(nullptr)); }
}  // namespace

// --- the store ------------------------------------------------------------------------------

WebClientStore::WebClientStore(std::string origin) : prefix_(kPrefix + origin + "/") {}

std::string WebClientStore::key(const std::string& name) const { return prefix_ + name; }

std::optional<PlayerCredentials> WebClientStore::player() {
  const std::optional<json> stored = readJson(key("player"));
  PlayerCredentials player;
  // An unreadable player counts as none, and ensurePlayer() then asks the server for a new one.
  if (!stored || !readPlayer(*stored, player)) {
    return std::nullopt;
  }
  return player;
}

bool WebClientStore::setPlayer(const PlayerCredentials& player) {
  return writeText(
      key("player"),
      json{{"id", player.id}, {"secret", player.secret}, {"name", player.name}}.dump());
}

// The spare tickets go with the player; the queued runs, their replays and the last accepted score
// stay.
void WebClientStore::forgetPlayer() {
  qt_online_remove(key("player").c_str());
  qt_online_remove(key("tickets").c_str());
}

std::vector<Ticket> WebClientStore::tickets() {
  std::vector<Ticket> tickets;
  const std::optional<json> stored = readJson(key("tickets"));
  if (!stored || !stored->is_array()) {
    return tickets;
  }
  for (const json& item : *stored) {
    Ticket ticket;
    // A damaged entry is skipped on its own without losing its neighbours, and once the limit is
    // reached further entries are not parsed.
    if (tickets.size() < kMaxIndexed && readTicket(item, ticket)) {
      tickets.push_back(ticket);
    }
  }
  return tickets;
}

bool WebClientStore::writeTickets(const std::vector<Ticket>& tickets) {
  // Starts as an explicit array so that an empty list is stored as [] and not as null.
  json list = json::array();
  for (const Ticket& ticket : tickets) {
    list.push_back(ticketJson(ticket));
  }
  return writeText(key("tickets"), list.dump());
}

bool WebClientStore::addTicket(const Ticket& ticket) {
  std::vector<Ticket> all = tickets();
  // A token already stored counts as added, and nothing is written.
  for (const Ticket& kept : all) {
    if (kept.token == ticket.token) {
      return true;
    }
  }
  all.push_back(ticket);
  return writeTickets(all);
}

void WebClientStore::removeTicket(const std::string& token) {
  std::vector<Ticket> all = tickets();
  std::erase_if(all, [&](const Ticket& ticket) { return ticket.token == token; });
  writeTickets(all);
}

std::vector<WebClientStore::Waiting> WebClientStore::queue() {
  std::vector<Waiting> waiting;
  const std::optional<json> stored = readJson(key("runs"));
  if (!stored || !stored->is_array()) {
    return waiting;
  }
  for (const json& item : *stored) {
    // value() below throws on anything but an object, so other entries have to be skipped first.
    if (waiting.size() >= kMaxIndexed || !item.is_object()) {
      continue;
    }
    Waiting run;
    // The null default makes a missing field fail the same checks as one of the wrong type.
    const json id = item.value("id", json());
    const std::optional<int> score = intOf(item.value("score", json()));
    if (!id.is_number_integer() || id.get<std::int64_t>() < 1 || !score ||
        !readTicket(item.value("ticket", json()), run.ticket)) {
      continue;
    }
    run.id = id.get<std::int64_t>();
    run.score = *score;
    waiting.push_back(run);
  }
  return waiting;
}

bool WebClientStore::writeQueue(const std::vector<Waiting>& waiting) {
  json list = json::array();
  for (const Waiting& run : waiting) {
    list.push_back({{"id", run.id}, {"score", run.score}, {"ticket", ticketJson(run.ticket)}});
  }
  return writeText(key("runs"), list.dump());
}

bool WebClientStore::queueRun(const Ticket& ticket, const std::string& replay, int score,
                              std::size_t limit) {
  std::vector<Waiting> waiting = queue();
  // A full queue refuses the new run and leaves those already waiting untouched.
  if (waiting.size() >= limit) {
    return false;
  }
  // One above the highest id waiting: 3 and 5 give 6, and an empty queue gives 1. Ids are thus
  // used again once the queue has drained, under the same replay key.
  std::int64_t id = 1;
  for (const Waiting& run : waiting) {
    id = std::max(id, run.id + 1);
  }
  const std::string replayKey = key("replay/" + std::to_string(id));
  if (!writeText(replayKey, replay)) {
    // A failed write leaves the item's former value, so this clears any replay an earlier run with
    // the same id left there.
    qt_online_remove(replayKey.c_str());
    return false;
  }
  waiting.push_back({id, ticket, score});
  if (!writeQueue(waiting)) {
    // Without its index entry nothing would lead to the replay, and it would go on taking up
    // storage.
    qt_online_remove(replayKey.c_str());
    return false;
  }
  removeTicket(ticket.token);
  return true;
}

std::optional<std::string> WebClientStore::replay(std::int64_t id) {
  char* text = qt_online_get(key("replay/" + std::to_string(id)).c_str());
  if (text == nullptr) {
    return std::nullopt;
  }
  std::string value(text);
  std::free(text);
  // Such an item is reported like a missing one, which makes sendQueue() drop the run.
  if (value.empty() || value.size() > kMaxKeptReplay) {
    return std::nullopt;
  }
  return value;
}

void WebClientStore::removeRun(std::int64_t id) {
  std::vector<Waiting> waiting = queue();
  std::erase_if(waiting, [&](const Waiting& run) { return run.id == id; });
  // The index goes first: a page closed between the two steps leaves an unlisted replay, not a
  // listed run without one.
  writeQueue(waiting);
  qt_online_remove(key("replay/" + std::to_string(id)).c_str());
}

std::optional<int> WebClientStore::lastAccepted() {
  const std::optional<json> stored = readJson(key(kLastAcceptedFact));
  return stored ? intOf(*stored) : std::nullopt;
}

void WebClientStore::setLastAccepted(int score) {
  // A bare number is valid JSON, so readJson() can read it back.
  writeText(key(kLastAcceptedFact), std::to_string(score));
}

// --- the client -----------------------------------------------------------------------------

WebLeaderboardClient::WebLeaderboardClient(WebClientSettings settings)
    : settings_(std::move(settings)), origin_(settings_.server.origin()), store_(origin_) {
  if (!settings_.now) {
    settings_.now = browserNow;
  }
  // From here on player_ is the copy in use. When empty, the first job that needs a player has one
  // made.
  player_ = store_.player();
  g_client = this;
  publish();
}

WebLeaderboardClient::~WebLeaderboardClient() {
  // A client constructed later may have registered itself meanwhile, and its registration has to
  // survive.
  if (g_client == this) {
    g_client = nullptr;
  }
}

std::int64_t WebLeaderboardClient::now() const { return settings_.now(); }

void WebLeaderboardClient::say(engine::LogLevel level, const char* format, ...) const {
  char line[1024];
  va_list args;
  va_start(args, format);
  // Cuts the line at 1023 characters. The result is logged through "%s", so a percent sign in it
  // is not read as a format again.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  engine::log(level, kTag, "%s", line);
}

void WebLeaderboardClient::publish() {
  // takeTicket() deals from this copy alone, so a ticket added to the store cannot be dealt until
  // this has run. The constructor calls it too, which makes kept tickets available from the first
  // frame.
  spares_ = store_.tickets();
  std::size_t open = 0;
  for (const Ticket& ticket : spares_) {
    open += ticket.board == "open" ? 1 : 0;
  }
  qt_online_status(static_cast<int>(open), static_cast<int>(store_.queue().size()), player_ ? 1 : 0,
                   reach_.offline() ? 1 : 0);
}

void WebLeaderboardClient::send(const std::string& method, const std::string& path,
                                const std::vector<std::pair<std::string, std::string>>& headers,
                                const std::string& body, const char* contentType, Then then) {
  const int request = ++nextRequest_;
  // Registered before the fetch starts, under the number the answer will carry.
  inFlight_[request] = std::move(then);
  json headerObject = json::object();
  for (const auto& [name, value] : headers) {
    headerObject[name] = value;
  }
  if (method == "POST") {
    headerObject["Content-Type"] = contentType;
  }
  const std::string url = origin_ + path;
  // The temporary strings last until this call returns, and the script has copied what it needs by
  // then. The body length is -1 for anything but a POST, and the timeout goes over in
  // milliseconds: 30 becomes 30000.
  qt_online_fetch(request, method.c_str(), url.c_str(), headerObject.dump().c_str(), body.data(),
                  method == "POST" ? static_cast<int>(body.size()) : -1,
                  settings_.timeoutSeconds * 1000, static_cast<int>(kMaxAnswerBytes));
}

void WebLeaderboardClient::answered(int request, ApiAnswer answer) {
  // A request is answered once. A second answer finds no entry and is dropped, as when the catch
  // in qt_online_fetch runs after the first one's handling threw.
  const auto found = inFlight_.find(request);
  if (found == inFlight_.end()) {
    return;
  }
  // Taken out before it is called, because the callback usually sends the next request and so
  // changes inFlight_.
  const Then then = std::move(found->second);
  inFlight_.erase(found);
  then(answer);
}

void WebLeaderboardClient::post(Job job) {
  jobs_.push_back(std::move(job));
  // An idle client starts the job right here, so its request may go out before post() returns.
  if (!busy_) {
    runNext();
  }
}

// Every job has to call next exactly once, on failure too; otherwise busy_ stays true and nothing
// queued behind it runs.
void WebLeaderboardClient::runNext() {
  while (!busy_ && !jobs_.empty()) {
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    busy_ = true;
    // A job that ends at once (it needed no request) lets this loop take the next; one that
    // ends later, from an answer, starts the next itself.
    auto starting = std::make_shared<bool>(true);
    // Shared with the callback because next may be called long after this function has returned.
    // Jobs that end at once are taken by the loop, so a row of them does not nest calls.
    auto endedAtOnce = std::make_shared<bool>(false);
    job([this, starting, endedAtOnce] {
      busy_ = false;
      if (*starting) {
        *endedAtOnce = true;
      } else {
        runNext();
      }
    });
    *starting = false;
    if (!*endedAtOnce) {
      return;
    }
  }
}

void WebLeaderboardClient::deliver(std::function<void()> answer) {
  // Even a result known at once takes this way, so the game's callback does not run inside its own
  // request call.
  inbox_.push_back(std::move(answer));
}

void WebLeaderboardClient::poll() {
  std::vector<std::function<void()>> ready;
  // Swapped out first, so a callback may ask for more without disturbing the loop; whatever it
  // causes to be delivered waits for the next poll.
  ready.swap(inbox_);
  for (std::function<void()>& answer : ready) {
    answer();
  }
  if (!syncWanted_ && retryAt_ > 0 && emscripten_get_now() >= retryAt_) {
    retryAt_ = 0;
    syncWanted_ = true;
  }
  // The wish stays set while other work runs, so several runs submitted meanwhile share one sync.
  // Its result is ignored here because failed() has its own retry time.
  if (syncWanted_ && !busy_ && jobs_.empty()) {
    syncWanted_ = false;
    post([this](std::function<void()> next) { sync([next](bool) { next(); }); });
  }
}

std::optional<Ticket> WebLeaderboardClient::takeTicket() {
  // Asked at every frame of the title at rest: from memory, as the storage was last seen.
  const std::int64_t at = now();
  for (const Ticket& ticket : spares_) {
    // The insertion comes last and succeeds only for a token not yet held, so a ticket is reserved
    // exactly when it is returned. dealtTokens_ still bars a dealt ticket if the storage would not
    // let it be removed.
    if (dealable(ticket, at, settings_.ticketMarginSeconds) &&
        !dealtTokens_.contains(ticket.token) && held_.insert(ticket.token).second) {
      return ticket;
    }
  }
  return std::nullopt;
}

// Taking a ticket left it in the store, so releasing the hold is enough to make it dealable again.
void WebLeaderboardClient::giveBack(const Ticket& ticket) { held_.erase(ticket.token); }

void WebLeaderboardClient::dealt(const Ticket& ticket) {
  // Off the spares at once: the page may be closed before anything else runs.
  dealtTokens_.insert(ticket.token);
  store_.removeTicket(ticket.token);
  publish();
  post([this](std::function<void()> next) { refillSpares([next](bool) { next(); }); });
}

void WebLeaderboardClient::submitRun(const Ticket& ticket, std::string replay, int score) {
  held_.erase(ticket.token);
  // Kept before anything is sent.
  if (!store_.queueRun(ticket, replay, score, settings_.queueLimit)) {
    say(engine::LogLevel::Error,
        "the game of %d points cannot wait for the server (%zu runs wait already, or the "
        "page's storage is full or may not be used); it is kept on this page only",
        score, store_.queue().size());
    // queueRun() takes the ticket off the spares only on success, so the failing path does it
    // here.
    store_.removeTicket(ticket.token);
  }
  publish();
  // Nothing is sent from here; the next poll() that finds the client idle starts the sync.
  syncWanted_ = true;
}

void WebLeaderboardClient::requestBest(std::function<void(std::optional<int>)> answer) {
  post([this, answer = std::move(answer)](std::function<void()> next) {
    // Syncing first hands in the waiting runs, so they can count in the best score asked for
    // afterwards.
    sync([this, answer, next](bool ok) {
      if (!ok || !player_) {
        deliver([answer] { answer(std::nullopt); });
        next();
        return;
      }
      const std::string id = player_->id;
      send("GET", "/v1/boards/all-time?limit=1&around=" + id, {}, "", "",
           [this, answer, next, id](const ApiAnswer& board) {
             std::optional<int> best;
             if (answeredWithObject(board)) {
               best = bestOf(board, id);
             } else {
               failed(board);
             }
             deliver([answer, best] { answer(best); });
             next();
           });
    });
  });
}

void WebLeaderboardClient::requestLast(std::function<void(std::optional<int>)> answer) {
  post([this, answer = std::move(answer)](std::function<void()> next) {
    sync([this, answer, next](bool ok) {
      // After a failed sync the answer is empty even if an older score is stored, so the game does
      // not take that one for the latest.
      const std::optional<int> last = ok ? store_.lastAccepted() : std::nullopt;
      deliver([answer, last] { answer(last); });
      next();
    });
  });
}

void WebLeaderboardClient::requestBoards(std::function<void(std::optional<Boards>)> answer) {
  post([this, answer = std::move(answer)](std::function<void()> next) {
    // Needs a player only: the boards can be shown without handing in runs or refilling spares
    // first.
    ensurePlayer([this, answer, next](bool ok) {
      if (!ok) {
        deliver([answer] { answer(std::nullopt); });
        next();
        return;
      }
      const std::string mine = player_ ? player_->id : "";
      send("GET", "/v1/boards/daily?limit=" + std::to_string(kBoardLines), {}, "", "",
           [this, answer, next, mine](const ApiAnswer& daily) {
             // Asked whatever became of the daily board, since boardsOf() judges both answers
             // together.
             send("GET",
                  "/v1/boards/all-time?limit=" + std::to_string(kBoardLines) +
                      (mine.empty() ? "" : "&around=" + mine),
                  {}, "", "", [this, answer, next, mine, daily](const ApiAnswer& allTime) {
                    std::optional<Boards> boards = boardsOf(daily, allTime, mine);
                    if (boards) {
                      succeeded();
                    } else {
                      // Blames the daily answer if that one was unusable, and the all-time answer
                      // otherwise.
                      failed(answeredWithObject(daily) ? allTime : daily);
                    }
                    deliver([answer, boards] { answer(boards); });
                    next();
                  });
           });
    });
  });
}

// --- the work, one request at a time ----------------------------------------------------------

void WebLeaderboardClient::failed(const ApiAnswer& answer) {
  std::string line;
  const int wait = reach_.failed(answer, settings_.firstRetrySeconds, settings_.longestRetrySeconds,
                                 origin_, line);
  if (!line.empty()) {
    say(engine::LogLevel::Info, "%s", line.c_str());
  }
  // The wait is in seconds and the page's clock in milliseconds: a wait of 5 at 12000 gives 17000.
  // A later failure replaces the time set by an earlier one.
  retryAt_ = emscripten_get_now() + wait * 1000.0;
  publish();
}

void WebLeaderboardClient::succeeded() {
  std::string line;
  reach_.succeeded(origin_, line);
  if (!line.empty()) {
    say(engine::LogLevel::Info, "%s", line.c_str());
  }
  retryAt_ = 0;
  publish();
}

// Player, then waiting runs, then spares; the first step that fails ends the sync. Only when all
// three went through does the server count as reached and the retry get cancelled.
void WebLeaderboardClient::sync(Done done) {
  ensurePlayer([this, done](bool ok) {
    if (!ok) {
      done(false);
      return;
    }
    sendQueue([this, done](bool sent) {
      if (!sent) {
        done(false);
        return;
      }
      refillSpares([this, done](bool filled) {
        if (filled) {
          succeeded();
        }
        done(filled);
      });
    });
  });
}

void WebLeaderboardClient::ensurePlayer(Done done) {
  // With a known player, done runs inside this call, before it returns.
  if (player_) {
    done(true);
    return;
  }
  send("POST", "/v1/tickets", {}, "", "application/json", [this, done](const ApiAnswer& answer) {
    PlayerCredentials made;
    // A ticket request without credentials is what makes a player, and only a 201 with a readable
    // player counts.
    if (!answeredWithObject(answer, 201) ||
        !readPlayer(answer.body.value("player", json()), made)) {
      failed(answer);
      done(false);
      return;
    }
    if (!store_.setPlayer(made)) {
      say(engine::LogLevel::Error,
          "the player made by %s cannot be kept in the page's storage; it is used until the "
          "page closes",
          origin_.c_str());
    }
    say(engine::LogLevel::Info, "playing on %s as player %s", origin_.c_str(), made.id.c_str());
    // Has to be set before done, as the steps that follow read player_ for their headers.
    player_ = made;
    Ticket ticket;
    // The first spare may come along with the player. Its absence is no failure, since
    // refillSpares() asks for what is lacking.
    if (readTicket(answer.body.value("ticket", json()), ticket)) {
      store_.addTicket(ticket);
    }
    publish();
    done(true);
  });
}

// Works on the front run and calls itself after removing it, reading the store afresh each time.
// With runs 1 and 2 waiting, an accepted 1 leads to 2, and then the empty queue reports true. An
// answer that settles nothing leaves the run in front and reports false.
void WebLeaderboardClient::sendQueue(Done done) {
  if (!player_) {
    done(false);
    return;
  }
  const std::vector<WebClientStore::Waiting> waiting = store_.queue();
  if (waiting.empty()) {
    done(true);
    return;
  }
  const WebClientStore::Waiting run = waiting.front();
  const std::optional<std::string> replay = store_.replay(run.id);
  if (!replay) {
    say(engine::LogLevel::Error,
        "the replay of the waiting game of %d points is gone from the page's storage; it "
        "cannot be handed in",
        run.score);
    // Removed so that it does not block the runs behind it for good.
    store_.removeRun(run.id);
    publish();
    sendQueue(done);
    return;
  }
  // The last second still counts: a ticket expiring at 1000 is sent at 1000 and dropped at 1001.
  if (now() > run.ticket.expiresAt) {
    say(engine::LogLevel::Error,
        "the game of %d points waited longer than its ticket lasts; the server would refuse "
        "it, so it stays on this page only",
        run.score);
    store_.removeRun(run.id);
    publish();
    sendQueue(done);
    return;
  }
  send("POST", "/v1/runs",
       {{kPlayerHeader, player_->id},
        {kSecretHeader, player_->secret},
        {kTicketHeader, run.ticket.token}},
       *replay, "application/x-ndjson", [this, done, run](const ApiAnswer& answer) {
         const RunOutcome outcome = runOutcome(answer, run.score);
         if (!outcome.line.empty()) {
           say(outcome.error ? engine::LogLevel::Error : engine::LogLevel::Info, "%s",
               outcome.line.c_str());
         }
         if (outcome.kind == RunOutcome::Kind::Accepted) {
           if (outcome.score) {
             // Written before the run is removed, and only if the outcome carries a score.
             store_.setLastAccepted(*outcome.score);
           }
           store_.removeRun(run.id);
           publish();
           sendQueue(done);
           return;
         }
         if (outcome.kind == RunOutcome::Kind::Refused) {
           // A refusal is final for this run, so it is not sent again. If the player is forgotten
           // as well, the runs behind it stay queued.
           store_.removeRun(run.id);
           if (outcome.forgetPlayer) {
             // It no longer knows this player: the next request makes a new one.
             store_.forgetPlayer();
             player_.reset();
             publish();
             done(false);
             return;
           }
           publish();
           sendQueue(done);
           return;
         }
         // Neither accepted nor refused: the run keeps its place and goes out again at a later
         // sync.
         failed(answer);
         done(false);
       });
}

void WebLeaderboardClient::refillSpares(Done done) {
  if (!player_) {
    // dealt() posts a refill without a sync before it, so the player may be missing here, for
    // instance after an earlier job forgot it.
    ensurePlayer([this, done](bool ok) {
      if (!ok) {
        done(false);
        return;
      }
      refillSpares(done);
    });
    return;
  }
  const std::int64_t at = now();
  std::size_t open = 0;
  // The loop walks a copy of the list, so removing tickets from the store inside it is harmless.
  for (const Ticket& ticket : store_.tickets()) {
    if (!worthKeeping(ticket, at, settings_.ticketMarginSeconds)) {
      store_.removeTicket(ticket.token);
    } else if (ticket.board == "open") {
      // Tickets for other boards are kept while worth keeping but do not count towards the spares.
      ++open;
    }
  }
  if (open >= settings_.spareTickets) {
    publish();
    done(true);
    return;
  }
  // One ticket per request: with 1 of 3 spares in store, this sends twice, counting the store anew
  // after each.
  send(
      "POST", "/v1/tickets", {{kPlayerHeader, player_->id}, {kSecretHeader, player_->secret}},
      json{{"board", "open"}}.dump(), "application/json", [this, done](const ApiAnswer& answer) {
        Ticket ticket;
        if (answeredWithObject(answer) && readTicket(answer.body.value("ticket", json()), ticket)) {
          // The count comes from the store, so going on after a failed write would ask for tickets
          // without end.
          if (!store_.addTicket(ticket)) {
            publish();
            done(true);  // the storage takes none: games are played locally
            return;
          }
          refillSpares(done);
          return;
        }
        if (answer.status == 401 && isRefusal(answer)) {
          say(engine::LogLevel::Error,
              "the server %s does not know the stored player; a new one is made", origin_.c_str());
          // Only the credentials and spares are dropped. The retry that failed() sets below then
          // makes the new player through ensurePlayer().
          store_.forgetPlayer();
          player_.reset();
        }
        failed(answer);
        done(false);
      });
}

}  // namespace host::online

// The page's fetch hands an answer back.
extern "C" EMSCRIPTEN_KEEPALIVE void qt_online_answered(int request, int reached, int status,
                                                        const char* body, const char* retryAfter,
                                                        const char* problem) {
  host::online::WebLeaderboardClient* client = host::online::g_client;
  // An answer may arrive after the client is gone, and is then dropped.
  if (client == nullptr) {
    return;
  }
  host::online::ApiAnswer answer;
  answer.reached = reached != 0;
  answer.status = status;
  answer.problem = problem != nullptr ? problem : "";
  if (answer.reached) {
    answer.retryAfter = host::online::retryAfterSeconds(retryAfter != nullptr ? retryAfter : "");
    answer.body = host::online::parseAnswerBody(body != nullptr ? body : "");
    // The answer stays marked as reached with its status, so an error page that is not JSON can
    // still be told from silence.
    if (answer.body.is_null()) {
      answer.problem = "the answer (" + std::to_string(status) + ") is not a JSON object";
    }
  }
  client->answered(request, std::move(answer));
}
