/*
 * Keeps the server's records through one SQLite connection, which the methods that query or write
 * share under one mutex. Inserts let the tables' primary keys decide whether a ticket, attempt or
 * player is new, and the method learns of it from constraintFailed() instead of looking first. The
 * three leaderboard reads go through ranked(), which adds a condition to one common query. Request
 * counts bypass the database: they live in the process's memory under the limiter's own lock and
 * start again at zero after a restart.
 */
#include "SqliteStore.h"

namespace server {

namespace {
// A prepared statement that finalizes itself.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      throw StoreError(sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // Parameters count from 1, while the columns read below count from 0. SQLITE_TRANSIENT makes
  // SQLite copy the bytes, so the argument may be gone before step().
  Statement& bind(int index, const std::string& text) {
    check(sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bindBlob(int index, const std::string& bytes) {
    check(sqlite3_bind_blob(statement_, index, bytes.data(), static_cast<int>(bytes.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_, index, value));
    return *this;
  }
  // True while there is a row; throws on an error. SQLITE_CONSTRAINT is reported to the caller
  // by `constraintFailed`.
  bool step() {
    const int result = sqlite3_step(statement_);
    if (result == SQLITE_ROW) {
      return true;
    }
    if (result == SQLITE_DONE) {
      return false;
    }
    // The low byte is the primary code, so extended codes match too: 1555, a primary key conflict,
    // masks to 19, SQLITE_CONSTRAINT. Another failed constraint, such as NOT NULL, is reported the
    // same way.
    if ((result & 0xff) == SQLITE_CONSTRAINT) {
      constraintFailed_ = true;
      return false;
    }
    throw StoreError(sqlite3_errmsg(db_));
  }
  // The largest parameter number in the SQL, not how many are named: a text that names ?1, ?2 and
  // ?4 gives 4.
  int parameters() const { return sqlite3_bind_parameter_count(statement_); }
  bool constraintFailed() const { return constraintFailed_; }
  std::int64_t integer(int column) const { return sqlite3_column_int64(statement_, column); }
  std::string text(int column) const {
    const auto* bytes = sqlite3_column_blob(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return bytes ? std::string(static_cast<const char*>(bytes), static_cast<std::size_t>(size))
                 : std::string();
  }

 private:
  void check(int result) {
    if (result != SQLITE_OK) {
      throw StoreError(sqlite3_errmsg(db_));
    }
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
  bool constraintFailed_ = false;
};

// Run at every start; IF NOT EXISTS leaves an existing table as it is, so changing a column here
// does not change older databases. runs.id is SQLite's own rowid, which is why keepRun can get it
// from sqlite3_last_insert_rowid.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, name TEXT NOT NULL, created_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS used_tickets(id TEXT PRIMARY KEY, used_at INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS daily_attempts(
  player TEXT NOT NULL, day TEXT NOT NULL, taken_at INTEGER NOT NULL, PRIMARY KEY(player, day));
CREATE TABLE IF NOT EXISTS runs(
  id INTEGER PRIMARY KEY, received_at INTEGER NOT NULL, address TEXT NOT NULL, player TEXT,
  ticket TEXT, board TEXT, seed INTEGER, score INTEGER NOT NULL, accepted INTEGER NOT NULL,
  reason TEXT NOT NULL, message TEXT NOT NULL, replay BLOB NOT NULL);
CREATE INDEX IF NOT EXISTS runs_ranked ON runs(accepted, player, score);
)sql";

// Each player's best accepted run among those the filter takes, ranked.
constexpr const char* kRanked = R"sql(
WITH taken AS (
  SELECT id, player, score FROM runs
  WHERE accepted = 1 AND received_at >= ?1 AND (?2 = '' OR board = ?2)),
best AS (SELECT player, MAX(score) AS score FROM taken GROUP BY player),
firsts AS (
  SELECT b.player, b.score, MIN(t.id) AS first FROM best b
  JOIN taken t ON t.player = b.player AND t.score = b.score GROUP BY b.player),
ranked AS (
  SELECT ROW_NUMBER() OVER (ORDER BY f.score DESC, f.first ASC) AS rank, f.player, p.name, f.score
  FROM firsts f JOIN players p ON p.id = f.player)
SELECT rank, player, name, score FROM ranked WHERE )sql";
}  // namespace

SqliteStore::SqliteStore(const std::string& path) : path_(path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string why = db_ ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw StoreError(path + ": cannot open the database: " + why);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    exec("PRAGMA journal_mode=WAL");
    // Unlike WAL mode, which the file remembers, this setting belongs to the connection and must
    // be made at every start.
    exec("PRAGMA synchronous=FULL");
    exec(kSchema);
  } catch (const StoreError& error) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

void SqliteStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    fail(why);
  }
}

void SqliteStore::fail(const std::string& what) { throw StoreError(path_ + ": " + what); }

void SqliteStore::addPlayer(const std::string& id, const std::string& secretHash,
                            const std::string& name, std::int64_t now) {
  std::lock_guard lock(mutex_);
  Statement insert(db_, "INSERT INTO players(id, secret_hash, name, created_at) VALUES(?,?,?,?)");
  insert.bind(1, id).bind(2, secretHash).bind(3, name).bind(4, now).step();
  if (insert.constraintFailed()) {
    fail("a player " + id + " exists already");
  }
}

std::optional<std::string> SqliteStore::secretHash(const std::string& player) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT secret_hash FROM players WHERE id = ?");
  select.bind(1, player);
  if (!select.step()) {
    return std::nullopt;
  }
  return select.text(0);
}

// The answer can be out of date once the lock is released; the insert in keepRun is what settles
// it.
bool SqliteStore::ticketUsed(const std::string& ticket) {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT 1 FROM used_tickets WHERE id = ?");
  select.bind(1, ticket);
  return select.step();
}

// The key is player and day together: the first call for a pair inserts a row and returns true, a
// second one returns false and changes nothing.
bool SqliteStore::takeDailyAttempt(const std::string& player, const std::string& day,
                                   std::int64_t now) {
  std::lock_guard lock(mutex_);
  Statement insert(db_, "INSERT INTO daily_attempts(player, day, taken_at) VALUES(?,?,?)");
  insert.bind(1, player).bind(2, day).bind(3, now).step();
  return !insert.constraintFailed();
}

Store::Stored SqliteStore::keepRun(const RunRecord& run, std::int64_t& runId) {
  std::lock_guard lock(mutex_);
  // Takes the write lock at once, so waiting for another writer happens here and not between the
  // two inserts. It stands outside the try because a failed BEGIN leaves nothing to roll back.
  exec("BEGIN IMMEDIATE");
  try {
    if (!run.ticket.empty()) {
      Statement use(db_, "INSERT INTO used_tickets(id, used_at) VALUES(?,?)");
      use.bind(1, run.ticket).bind(2, run.receivedAt).step();
      if (use.constraintFailed()) {
        // The refused insert leaves the transaction open; without this the next BEGIN on the
        // connection would fail.
        exec("ROLLBACK");
        return Stored::TicketAlreadyUsed;
      }
    }
    Statement insert(db_,
                     "INSERT INTO runs(received_at, address, player, ticket, board, seed, score, "
                     "accepted, reason, message, replay) VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    insert.bind(1, run.receivedAt).bind(2, run.address);
    // A parameter left unbound is stored as NULL, so an empty player or ticket becomes NULL.
    // Without a ticket the board and seed are not stored either.
    if (!run.player.empty()) {
      insert.bind(3, run.player);
    }
    if (!run.ticket.empty()) {
      insert.bind(4, run.ticket).bind(5, run.board).bind(6, run.seed);
    }
    insert.bind(7, static_cast<std::int64_t>(run.score))
        .bind(8, static_cast<std::int64_t>(run.accepted ? 1 : 0))
        .bind(9, run.reason)
        .bind(10, run.message)
        .bindBlob(11, run.replay)
        .step();
    if (insert.constraintFailed()) {
      fail("the run could not be kept");
    }
    runId = sqlite3_last_insert_rowid(db_);
    exec("COMMIT");
  } catch (...) {
    // Calls SQLite directly and ignores the result: exec would throw if no transaction were left,
    // and hide the first error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return Stored::Kept;
}

// Ranks the whole board before the condition picks rows, so a rank is the place among all its
// players. Scores of 50 in run 3, 50 in run 5 and 40 give ranks 1, 2 and 3. The condition becomes
// part of the SQL, so it must be fixed text, with values going through ?3 and ?4.
std::vector<BoardEntry> SqliteStore::ranked(const BoardFilter& filter, const char* where,
                                            const std::string& player, int number) {
  std::lock_guard lock(mutex_);
  Statement select(db_, (std::string(kRanked) + where + " ORDER BY rank").c_str());
  select.bind(1, filter.since).bind(2, filter.board);
  // Each query names only the parameters it needs of the player (?3) and the number (?4).
  if (select.parameters() >= 3) {
    select.bind(3, player);
  }
  // rank() names nothing above ?3, and binding a fourth parameter there would fail and throw.
  if (select.parameters() >= 4) {
    select.bind(4, static_cast<std::int64_t>(number));
  }
  std::vector<BoardEntry> entries;
  while (select.step()) {
    BoardEntry entry;
    entry.rank = static_cast<int>(select.integer(0));
    entry.player = select.text(1);
    entry.name = select.text(2);
    entry.score = static_cast<int>(select.integer(3));
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<BoardEntry> SqliteStore::top(const BoardFilter& filter, int limit) {
  return ranked(filter, "rank <= ?4", "", limit);
}

// For rank 5 and reach 2 this takes ranks 3 to 7; for rank 1, ranks 1 to 3, since -1 and 0 match
// no row. A player not on the board makes both bounds NULL, which matches nothing.
std::vector<BoardEntry> SqliteStore::around(const BoardFilter& filter, const std::string& player,
                                            int reach) {
  return ranked(filter,
                "rank BETWEEN (SELECT rank FROM ranked WHERE player = ?3) - ?4 "
                "AND (SELECT rank FROM ranked WHERE player = ?3) + ?4",
                player, reach);
}

std::optional<int> SqliteStore::rank(const BoardFilter& filter, const std::string& player) {
  const std::vector<BoardEntry> entries = ranked(filter, "player = ?3", player, 0);
  if (entries.empty()) {
    return std::nullopt;
  }
  return entries.front().rank;
}

bool SqliteStore::countRequest(const std::string& key, std::int64_t now, int perMinute,
                               int& retryAfter) {
  return requests_.allow(key, now, perMinute, retryAfter);
}

// The flag is stored as 1 or 0, so there are at most two groups; one with no runs returns no row
// and its count stays 0.
Store::Counts SqliteStore::counts() {
  std::lock_guard lock(mutex_);
  Statement select(db_, "SELECT accepted, COUNT(*) FROM runs GROUP BY accepted");
  Counts counts;
  while (select.step()) {
    (select.integer(0) ? counts.accepted : counts.refused) = select.integer(1);
  }
  return counts;
}

std::optional<RunRecord> SqliteStore::run(std::int64_t id) {
  std::lock_guard lock(mutex_);
  // COALESCE undoes what keepRun stored as NULL. The column numbers read below follow the order of
  // this list.
  Statement select(db_,
                   "SELECT received_at, address, COALESCE(player,''), COALESCE(ticket,''), "
                   "COALESCE(board,''), COALESCE(seed,0), score, accepted, reason, message, "
                   "replay FROM runs WHERE id = ?");
  select.bind(1, id);
  if (!select.step()) {
    return std::nullopt;
  }
  RunRecord run;
  run.receivedAt = select.integer(0);
  run.address = select.text(1);
  run.player = select.text(2);
  run.ticket = select.text(3);
  run.board = select.text(4);
  run.seed = select.integer(5);
  run.score = static_cast<int>(select.integer(6));
  run.accepted = select.integer(7) != 0;
  run.reason = select.text(8);
  run.message = select.text(9);
  run.replay = select.text(10);
  return run;
}

}  // namespace server
