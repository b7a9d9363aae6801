/*
 * Keeps the client's online state in one SQLite file: a player for each server, unplayed tickets,
 * finished runs that wait to be sent, and small integer facts. The constructor opens and checks
 * the file; if that fails it moves a regular file aside and tries once more, and after a second
 * failure db_ stays null. Every query goes through Statement, which prepares nothing on a null
 * handle, so the methods then answer with nothing, zero or false instead of crashing. A ticket
 * moves into the run queue within one transaction, so a game is either queued with its ticket
 * spent or not queued at all.
 */
#include "host/online/ClientStore.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>

#include "engine/Log.h"

namespace host::online {

namespace {
constexpr const char* kTag = "leaderboard client";

// Each open() runs this again, which IF NOT EXISTS makes harmless. The UNIQUE token in runs means
// that one ticket can wait with one game at most, and AUTOINCREMENT never reuses an id, so
// ordering by id gives the order in which the runs were queued.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  server TEXT PRIMARY KEY, id TEXT NOT NULL, secret TEXT NOT NULL, name TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS tickets(
  token TEXT PRIMARY KEY, server TEXT NOT NULL, seed INTEGER NOT NULL, board TEXT NOT NULL,
  expires_at INTEGER NOT NULL, fetched_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY AUTOINCREMENT, server TEXT NOT NULL, token TEXT NOT NULL UNIQUE,
  seed INTEGER NOT NULL, board TEXT NOT NULL, expires_at INTEGER NOT NULL,
  score INTEGER NOT NULL, replay BLOB NOT NULL, finished_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS facts(
  server TEXT NOT NULL, name TEXT NOT NULL, value INTEGER NOT NULL, PRIMARY KEY(server, name));
)sql";

// A prepared statement that finalises itself.
class Statement {
 public:
  // If the SQL cannot be prepared, statement_ stays null. SQLite's bind functions answer a null
  // statement with SQLITE_MISUSE, and step() does the same, so callers that skip ok() simply
  // change nothing.
  Statement(sqlite3* db, const char* sql) {
    if (db != nullptr) {
      sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr);
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  // Two copies would finalise the same sqlite3_stmt twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return statement_ != nullptr; }
  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the bytes at once, so value may be a temporary that dies before step().
  Statement& text(int index, const std::string& value) {
    sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  // An empty string still has a non-null data(), so it is stored as a blob of length zero and not
  // as NULL, which a NOT NULL column such as replay would reject.
  Statement& blob(int index, const std::string& value) {
    sqlite3_bind_blob64(statement_, index, value.data(), value.size(), SQLITE_TRANSIENT);
    return *this;
  }
  Statement& integer(int index, std::int64_t value) {
    sqlite3_bind_int64(statement_, index, value);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int step() { return statement_ != nullptr ? sqlite3_step(statement_) : SQLITE_MISUSE; }
  // Reading by pointer and length keeps zero bytes inside the value, which matters for the replay.
  // SQLite gives a null pointer both for NULL and for an empty blob, and both become an empty
  // string. The pointer is fetched before the length because the fetch may convert the value.
  std::string columnText(int column) {
    const auto* data = static_cast<const char*>(sqlite3_column_blob(statement_, column));
    return data != nullptr
               ? std::string(data,
                             static_cast<std::size_t>(sqlite3_column_bytes(statement_, column)))
               : std::string();
  }
  std::int64_t columnInteger(int column) { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3_stmt* statement_ = nullptr;
};
}  // namespace

// Never throws for a bad store: after two failed attempts the object still exists, with db_ null
// and the reason in the log.
ClientStore::ClientStore(const std::string& path) : path_(path) {
  std::string problem;
  if (open(path, problem)) {
    return;
  }
  // A failed open() can leave a live handle behind. It has to go before the file is renamed, and
  // before the next open() overwrites db_.
  close();
  // A file that is not the client's store is kept for a look, never overwritten.
  const std::string aside = path + ".damaged-" + std::to_string(std::time(nullptr));
  struct stat info {};
  // lstat looks at the name itself, so a symbolic link or a directory is left where it is. In that
  // case, or when the rename fails, no second attempt is made and the first problem is the one
  // logged.
  if (::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
      std::rename(path.c_str(), aside.c_str()) == 0) {
    // The write-ahead log can hold commits that are not yet in the main file, so it moves along
    // with it and is not left beside the new database. Often neither side file exists, which is
    // why the results are ignored.
    std::rename((path + "-wal").c_str(), (aside + "-wal").c_str());
    std::rename((path + "-shm").c_str(), (aside + "-shm").c_str());
    engine::log(engine::LogLevel::Error, kTag,
                "the online store '%s' cannot be used (%s); it is now '%s' and a new one starts",
                path.c_str(), problem.c_str(), aside.c_str());
    std::string again;
    if (open(path, again)) {
      return;
    }
    close();
    problem = again;
  }
  engine::log(engine::LogLevel::Error, kTag,
              "the online store '%s' cannot be used (%s); runs cannot wait for the server",
              path.c_str(), problem.c_str());
}

ClientStore::~ClientStore() { close(); }

// Can be called repeatedly, since db_ is null afterwards; the constructor relies on this between
// its attempts.
void ClientStore::close() {
  if (db_ != nullptr) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
}

// On false, problem holds the reason and db_ may still be set; the constructor closes it.
bool ClientStore::open(const std::string& path, std::string& problem) {
  struct stat info {};
  // A missing file makes lstat fail and passes this test, so that SQLite can create it below.
  if (::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    problem = "it is not a regular file";
    return false;
  }
  // SQLite usually hands out a handle even when opening fails, and that handle carries the error
  // text; it is null only when there was no memory for it.
  if (sqlite3_open_v2(path.c_str(), &db_,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW,
                      nullptr) != SQLITE_OK) {
    problem = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    return false;
  }
  // The player's secret is in it.
  ::chmod(path.c_str(), 0600);
  // Waits up to 5000 ms for a lock held by another connection before a statement fails as busy.
  sqlite3_busy_timeout(db_, 5000);
  {
    // A sound database gives a single row that says "ok". The check is stepped only to its first
    // row and so is still running; the enclosing block finalises it before the journal mode
    // changes, which SQLite refuses while another statement is active.
    Statement check(db_, "PRAGMA quick_check");
    if (!check.ok() || check.step() != SQLITE_ROW || check.columnText(0) != "ok") {
      problem = check.ok() ? "it fails its integrity check" : sqlite3_errmsg(db_);
      return false;
    }
  }
  // The chain ends at the first failure, so sqlite3_errmsg describes that one. With
  // synchronous=FULL the log is synced at each commit, so a queued run outlasts a power cut.
  if (!exec("PRAGMA journal_mode=WAL") || !exec("PRAGMA synchronous=FULL") || !exec(kSchema)) {
    problem = sqlite3_errmsg(db_);
    return false;
  }
  return true;
}

bool ClientStore::exec(const char* sql) {
  return db_ != nullptr && sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// No row, an unreadable table and a record that fails validPlayer() all give nullopt, which makes
// LeaderboardClient ask the server for a new player.
std::optional<PlayerCredentials> ClientStore::player(const std::string& server) {
  Statement select(db_, "SELECT id, secret, name FROM players WHERE server = ?");
  if (!select.ok() || select.text(1, server).step() != SQLITE_ROW) {
    return std::nullopt;
  }
  PlayerCredentials kept{select.columnText(0), select.columnText(1), select.columnText(2)};
  if (!validPlayer(kept)) {
    engine::log(engine::LogLevel::Error, kTag,
                "the player kept for %s in '%s' is damaged; a new one is made", server.c_str(),
                path_.c_str());
    return std::nullopt;
  }
  return kept;
}

// The server is the primary key, so a second player for the same server replaces the first.
bool ClientStore::setPlayer(const std::string& server, const PlayerCredentials& player) {
  Statement upsert(db_,
                   "INSERT INTO players(server, id, secret, name) VALUES(?, ?, ?, ?) "
                   "ON CONFLICT(server) DO UPDATE SET id = excluded.id, "
                   "secret = excluded.secret, name = excluded.name");
  return upsert.ok() && upsert.text(1, server)
                                .text(2, player.id)
                                .text(3, player.secret)
                                .text(4, player.name)
                                .step() == SQLITE_DONE;
}

// The player and the tickets fetched for that server go together or not at all. Rows in runs are
// not touched, so waiting games stay queued.
void ClientStore::forgetPlayer(const std::string& server) {
  // IMMEDIATE takes the write lock here, so a wait for another writer happens before anything is
  // deleted and not halfway through.
  if (!exec("BEGIN IMMEDIATE")) {
    return;
  }
  Statement players(db_, "DELETE FROM players WHERE server = ?");
  Statement tickets(db_, "DELETE FROM tickets WHERE server = ?");
  if (players.text(1, server).step() == SQLITE_DONE &&
      tickets.text(1, server).step() == SQLITE_DONE) {
    exec("COMMIT");
  } else {
    exec("ROLLBACK");
  }
}

// Oldest first; rowid settles the order of tickets fetched within the same second. Rows that fail
// validTicket() are skipped but stay in the table.
std::vector<Ticket> ClientStore::tickets(const std::string& server) {
  std::vector<Ticket> found;
  Statement select(db_,
                   "SELECT token, seed, board, expires_at FROM tickets WHERE server = ? "
                   "ORDER BY fetched_at, rowid");
  if (!select.ok()) {
    return found;
  }
  select.text(1, server);
  while (select.step() == SQLITE_ROW) {
    Ticket kept{select.columnText(0), select.columnInteger(1), select.columnText(2),
                select.columnInteger(3)};
    if (validTicket(kept)) {
      found.push_back(std::move(kept));
    }
  }
  return found;
}

// A token that is already stored keeps its old row and still returns true, because an ignored
// insert also ends in SQLITE_DONE.
bool ClientStore::addTicket(const std::string& server, const Ticket& ticket, std::int64_t now) {
  Statement insert(db_,
                   "INSERT OR IGNORE INTO tickets(token, server, seed, board, expires_at, "
                   "fetched_at) VALUES(?, ?, ?, ?, ?, ?)");
  return insert.ok() && insert.text(1, ticket.token)
                                .text(2, server)
                                .integer(3, ticket.seed)
                                .text(4, ticket.board)
                                .integer(5, ticket.expiresAt)
                                .integer(6, now)
                                .step() == SQLITE_DONE;
}

void ClientStore::removeTicket(const std::string& token) {
  Statement remove(db_, "DELETE FROM tickets WHERE token = ?");
  remove.text(1, token).step();
}

// Returns false with nothing changed when the queue is full or a write fails. With a limit of 50,
// a server with 49 waiting runs takes one more and a server with 50 takes none.
bool ClientStore::queueRun(const std::string& server, const QueuedRun& run, std::size_t limit,
                           std::int64_t now) {
  if (queuedCount(server) >= limit || !exec("BEGIN IMMEDIATE")) {
    return false;
  }
  Statement insert(db_,
                   "INSERT INTO runs(server, token, seed, board, expires_at, score, replay, "
                   "finished_at) VALUES(?, ?, ?, ?, ?, ?, ?, ?)");
  // Deleting a token that is no longer there also ends in SQLITE_DONE, so a run whose ticket was
  // removed when the game was dealt is queued all the same.
  Statement spent(db_, "DELETE FROM tickets WHERE token = ?");
  const bool kept = insert.ok() &&
                    insert.text(1, server)
                            .text(2, run.ticket.token)
                            .integer(3, run.ticket.seed)
                            .text(4, run.ticket.board)
                            .integer(5, run.ticket.expiresAt)
                            .integer(6, run.score)
                            .blob(7, run.replay)
                            .integer(8, now)
                            .step() == SQLITE_DONE &&
                    spent.text(1, run.ticket.token).step() == SQLITE_DONE;
  if (kept && exec("COMMIT")) {
    return true;
  }
  // Reached when a statement or the COMMIT itself failed; rolling back brings the ticket back and
  // ends the transaction, without which the next BEGIN would fail.
  exec("ROLLBACK");
  return false;
}

std::vector<QueuedRun> ClientStore::queuedRuns(const std::string& server, std::size_t count) {
  std::vector<QueuedRun> found;
  Statement select(db_,
                   "SELECT id, token, seed, board, expires_at, score, replay FROM runs "
                   "WHERE server = ? ORDER BY id LIMIT ?");
  if (!select.ok()) {
    return found;
  }
  select.text(1, server).integer(2, static_cast<std::int64_t>(count));
  // The ids are collected and deleted after the loop, so that the table does not change under the
  // running select.
  std::vector<std::int64_t> damaged;
  while (select.step() == SQLITE_ROW) {
    QueuedRun run;
    run.id = select.columnInteger(0);
    run.ticket = {select.columnText(1), select.columnInteger(2), select.columnText(3),
                  select.columnInteger(4)};
    run.score = static_cast<int>(select.columnInteger(5));
    run.replay = select.columnText(6);
    if (!validTicket(run.ticket)) {
      engine::log(engine::LogLevel::Error, kTag,
                  "a game of %d points kept in '%s' has a damaged ticket; it stays on this "
                  "machine only",
                  run.score, path_.c_str());
      damaged.push_back(run.id);
      continue;
    }
    found.push_back(std::move(run));
  }
  for (const std::int64_t id : damaged) {
    removeRun(id);
  }
  return found;
}

// A table that cannot be read counts as 0.
std::size_t ClientStore::queuedCount(const std::string& server) {
  Statement count(db_, "SELECT count(*) FROM runs WHERE server = ?");
  if (!count.ok() || count.text(1, server).step() != SQLITE_ROW) {
    return 0;
  }
  return static_cast<std::size_t>(count.columnInteger(0));
}

void ClientStore::removeRun(std::int64_t id) {
  Statement remove(db_, "DELETE FROM runs WHERE id = ?");
  remove.integer(1, id).step();
}

// nullopt means that nothing was recorded, which is different from a recorded 0.
std::optional<int> ClientStore::fact(const std::string& server, const std::string& name) {
  Statement select(db_, "SELECT value FROM facts WHERE server = ? AND name = ?");
  if (!select.ok() || select.text(1, server).text(2, name).step() != SQLITE_ROW) {
    return std::nullopt;
  }
  return static_cast<int>(select.columnInteger(0));
}

void ClientStore::setFact(const std::string& server, const std::string& name, int value) {
  Statement upsert(db_,
                   "INSERT INTO facts(server, name, value) VALUES(?, ?, ?) "
                   "ON CONFLICT(server, name) DO UPDATE SET value = excluded.value");
  upsert.text(1, server).text(2, name).integer(3, value).step();
}

}  // namespace host::online
