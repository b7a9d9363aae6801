/*
 * Keeps players, used tickets, daily attempts, runs and request counts in PostgreSQL, over a small
 * pool of connections shared by the calling threads. Public calls hand a lambda to
 * withConnection(), which lends it a connection, decides which failures are worth another try and
 * turns the rest into StoreError. Once-only rules rest on primary keys with ON CONFLICT, not on
 * checks made beforehand, so they hold between several servers on one database. The three board
 * queries share one ranking query and differ in the condition they append to it. The mutex guards
 * the pool's bookkeeping and the sweep mark, and is not held while a query runs.
 */
#include "PostgresStore.h"

#include <chrono>
#include <pqxx/pqxx>
#include <thread>

#include "DatabaseUrl.h"

namespace server {

struct PostgresConnection {
  explicit PostgresConnection(const std::string& url) : connection(url) {}
  pqxx::connection connection;
};

namespace {
// Attempts of one call that the database rolled back for a conflict with another transaction.
constexpr int kConflictAttempts = 8;
// Taken while the tables are made, so that servers starting together do not race on them.
constexpr long long kSchemaLock = 0x71747572;

// Run at each construction, so every statement must be harmless when repeated. IF NOT EXISTS
// leaves an existing table as it is: a column added here does not reach a database that already
// has the table. The primary keys of used_tickets and daily_attempts are what make a ticket or a
// day's attempt count once.
constexpr const char* kSchema = R"sql(
CREATE TABLE IF NOT EXISTS players(
  id TEXT PRIMARY KEY, secret_hash TEXT NOT NULL, name TEXT NOT NULL, created_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS used_tickets(id TEXT PRIMARY KEY, used_at BIGINT NOT NULL);
CREATE TABLE IF NOT EXISTS daily_attempts(
  player TEXT NOT NULL, day TEXT NOT NULL, taken_at BIGINT NOT NULL, PRIMARY KEY(player, day));
CREATE TABLE IF NOT EXISTS runs(
  id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, received_at BIGINT NOT NULL,
  address TEXT NOT NULL, player TEXT, ticket TEXT, board TEXT, seed BIGINT,
  score INTEGER NOT NULL, accepted BOOLEAN NOT NULL, reason TEXT NOT NULL,
  message TEXT NOT NULL, replay BYTEA NOT NULL);
CREATE INDEX IF NOT EXISTS runs_ranked ON runs(accepted, player, score);
-- Requests counted this minute: lost in a crash, which costs nothing but a fresh minute, and
-- never written to the log, so that counting a request does not wait for a disk.
CREATE UNLOGGED TABLE IF NOT EXISTS request_counts(
  key TEXT PRIMARY KEY, minute BIGINT NOT NULL, count INTEGER NOT NULL);
)sql";

// Each player's best accepted run among those the filter takes, ranked.
constexpr const char* kRanked = R"sql(
WITH taken AS (
  SELECT id, player, score FROM runs
  WHERE accepted AND received_at >= $1::bigint AND ($2::text = '' OR board = $2::text)),
best AS (SELECT player, MAX(score) AS score FROM taken GROUP BY player),
firsts AS (
  SELECT b.player, b.score, MIN(t.id) AS first FROM best b
  JOIN taken t ON t.player = b.player AND t.score = b.score GROUP BY b.player, b.score),
ranked AS (
  SELECT ROW_NUMBER() OVER (ORDER BY f.score DESC, f.first ASC) AS rank, f.player, p.name, f.score
  FROM firsts f JOIN players p ON p.id = f.player)
SELECT rank, player, name, score FROM ranked WHERE )sql";

// PostgreSQL text holds neither NUL nor broken UTF-8; a refusal's message may quote the bytes
// of a hostile replay. Each byte that is not part of a well-formed character becomes U+FFFD.
std::string databaseText(const std::string& text) {
  std::string clean;
  clean.reserve(text.size());
  // Unsigned, because plain char may be signed and bytes from 0x80 up would then compare as
  // negative.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    // A length of 0 marks a byte that cannot start a character: NUL, a stray continuation byte,
    // 0xc0, 0xc1 or anything above 0xf4. The bounds low and high apply to the second byte only;
    // later ones may be 0x80 to 0xbf.
    std::size_t length = 0;
    unsigned int low = 0x80;
    unsigned int high = 0xbf;
    if (lead >= 0x01 && lead <= 0x7f) {
      length = 1;
    } else if (lead >= 0xc2 && lead <= 0xdf) {
      length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
      length = 3;
      // After 0xe0 a smaller second byte would be an overlong form; after 0xed a larger one would
      // encode a surrogate. Both are malformed UTF-8.
      low = lead == 0xe0 ? 0xa0 : 0x80;
      high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
      length = 4;
      // The same for four bytes: 0xf0 needs at least 0x90 to avoid an overlong form, and 0xf4 at
      // most 0x8f to stay within U+10FFFF.
      low = lead == 0xf0 ? 0x90 : 0x80;
      high = lead == 0xf4 ? 0x8f : 0xbf;
    }
    // The size is tested first, so the loop below never reads past the end of a character cut
    // short.
    bool whole = length > 0 && i + length <= size;
    for (std::size_t k = 1; whole && k < length; ++k) {
      const unsigned int next = bytes[i + k];
      whole = k == 1 ? next >= low && next <= high : next >= 0x80 && next <= 0xbf;
    }
    if (whole) {
      clean.append(text, i, length);
      i += length;
    } else {
      clean += "\xef\xbf\xbd";
      // Moves on by one byte, not by the expected length, so a good character right after a bad
      // lead survives. A text ending in 0xe2 0x82 gets two replacements, one for each byte.
      ++i;
    }
  }
  return clean;
}

// Reads columns by position: the order must stay that of the final SELECT in kRanked.
std::vector<BoardEntry> entries(const pqxx::result& rows) {
  std::vector<BoardEntry> list;
  for (const pqxx::row& row : rows) {
    BoardEntry entry;
    entry.rank = row[0].as<int>();
    entry.player = row[1].as<std::string>();
    entry.name = row[2].as<std::string>();
    entry.score = row[3].as<int>();
    list.push_back(std::move(entry));
  }
  return list;
}
}  // namespace

std::unique_ptr<PostgresConnection> PostgresStore::connect() {
  try {
    return std::make_unique<PostgresConnection>(url_);
  } catch (const std::exception& error) {
    fail("connect", error);
  }
}

// One connection serves one waiter, so waking one is enough. The transaction on it must have ended
// before this call.
void PostgresStore::giveBack(std::unique_ptr<PostgresConnection> connection) {
  std::lock_guard lock(mutex_);
  idle_.push_back(std::move(connection));
  freed_.notify_one();
}

// Frees the slot of a connection that is gone or never opened. A waiter woken by this finds room
// and opens its own.
void PostgresStore::dropped() {
  std::lock_guard lock(mutex_);
  --open_;
  freed_.notify_one();
}

// Always throws, which is why callers need no return after it. The URL and the error's text go
// into the message only through redactedUrl() and withoutSecret(); new messages should do the
// same.
void PostgresStore::fail(const std::string& what, const std::exception& error) {
  throw StoreError("PostgreSQL " + redactedUrl(url_) + ": cannot " + what + ": " +
                   withoutSecret(error.what(), url_));
}

// Runs `work` on a connection of the pool (opening one when none is idle and the pool has room),
// again after a conflict the database resolved by rolling back, and once more on a new
// connection when the old one broke before a commit was sent. A commit whose answer was lost
// is not tried again: it may have happened.
template <typename Work>
auto PostgresStore::withConnection(const char* what, Work work) {
  // Allows one reconnection for each call. Since the work may run several times, it must start
  // afresh each time and keep nothing from a failed attempt.
  bool reconnected = false;
  for (int attempt = 1;; ++attempt) {
    std::unique_ptr<PostgresConnection> connection;
    {
      std::unique_lock lock(mutex_);
      freed_.wait(lock, [this] { return !idle_.empty() || open_ < maxConnections_; });
      if (!idle_.empty()) {
        connection = std::move(idle_.back());
        idle_.pop_back();
      } else {
        // The slot is reserved under the lock, before connecting, so threads opening connections
        // at once cannot exceed maxConnections_. The slow connect itself happens without the lock.
        ++open_;
      }
    }
    if (!connection) {
      try {
        connection = connect();
      } catch (...) {
        // Without this the reserved slot would stay taken for good, and enough failed connects
        // would leave later callers waiting forever.
        dropped();
        throw;
      }
    }
    try {
      // The work's transaction object is local to the lambda, so it is closed, or rolled back by
      // its destructor on an exception, before the connection returns to the pool. The result
      // needs a value, so work cannot return void.
      auto result = work(connection->connection);
      giveBack(std::move(connection));
      return result;
    } catch (const pqxx::in_doubt_error& error) {
      // Closed before the slot is released, so that a replacement is not opened while this one
      // still counts at the server.
      connection.reset();
      dropped();
      fail(what, error);
    } catch (const pqxx::transaction_rollback& error) {
      // This handler must stand before the one for sql_error, its base class, or conflicts would
      // never be retried. The connection goes back before the sleep, so others can use it
      // meanwhile.
      giveBack(std::move(connection));
      if (attempt >= kConflictAttempts) {
        fail(what, error);
      }
      // Waits 1, 4, 9 and so on up to 49 ms after the seventh attempt; a conflict on the eighth is
      // reported instead.
      std::this_thread::sleep_for(std::chrono::milliseconds(attempt * attempt));
    } catch (const pqxx::broken_connection& error) {
      connection.reset();
      dropped();
      if (reconnected) {
        fail(what, error);
      }
      reconnected = true;
    } catch (const pqxx::sql_error& error) {
      // The server rejected a statement but the connection still works, so it is kept.
      giveBack(std::move(connection));
      fail(what, error);
    } catch (const StoreError&) {
      // Already worded for the caller, so it passes unchanged rather than being wrapped by the
      // handler below.
      giveBack(std::move(connection));
      throw;
    } catch (const std::exception& error) {
      // The state of the connection is unknown after any other exception, so it is closed rather
      // than lent again.
      connection.reset();
      dropped();
      fail(what, error);
    }
  }
}

// A limit below 1 is raised to 1, since withConnection() would otherwise wait forever for room.
// Making the tables here means an unreachable database is reported at construction.
PostgresStore::PostgresStore(const std::string& url, int maxConnections)
    : url_(url), maxConnections_(maxConnections < 1 ? 1 : maxConnections) {
  if (!isPostgresUrl(url)) {
    throw StoreError("the database URL must begin with postgresql:// (not '" + redactedUrl(url) +
                     "')");
  }
  withConnection("make the tables", [](pqxx::connection& connection) {
    pqxx::work work(connection);
    // Must come before the tables are touched. The lock lasts until the transaction ends, so a
    // second server waits here and then finds the tables made.
    work.exec_params("SELECT pg_advisory_xact_lock($1)", kSchemaLock);
    work.exec(kSchema);
    work.commit();
    return 0;
  });
}

// Defined here because destroying the pooled connections needs the complete PostgresConnection.
PostgresStore::~PostgresStore() = default;

void PostgresStore::addPlayer(const std::string& id, const std::string& secretHash,
                              const std::string& name, std::int64_t now) {
  const bool added = withConnection("add a player", [&](pqxx::connection& connection) {
    pqxx::work work(connection);
    const pqxx::result result = work.exec_params(
        "INSERT INTO players(id, secret_hash, name, created_at) VALUES($1, $2, $3, $4) "
        "ON CONFLICT (id) DO NOTHING",
        id, secretHash, databaseText(name), now);
    work.commit();
    // No row is affected when the id is taken; the existing player is left untouched.
    return result.affected_rows() == 1;
  });
  if (!added) {
    throw StoreError("a player " + id + " exists already");
  }
}

std::optional<std::string> PostgresStore::secretHash(const std::string& player) {
  return withConnection("read a player", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    const pqxx::result result =
        work.exec_params("SELECT secret_hash FROM players WHERE id = $1", player);
    return result.empty() ? std::nullopt
                          : std::optional<std::string>(result[0][0].as<std::string>());
  });
}

// Only a glance: another request may use the ticket right after. keepRun() makes the binding
// decision.
bool PostgresStore::ticketUsed(const std::string& ticket) {
  return withConnection("read a ticket", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    return !work.exec_params("SELECT 1 FROM used_tickets WHERE id = $1", ticket).empty();
  });
}

bool PostgresStore::takeDailyAttempt(const std::string& player, const std::string& day,
                                     std::int64_t now) {
  return withConnection("take a daily attempt", [&](pqxx::connection& connection) {
    pqxx::work work(connection);
    const pqxx::result result = work.exec_params(
        "INSERT INTO daily_attempts(player, day, taken_at) VALUES($1, $2, $3) "
        "ON CONFLICT (player, day) DO NOTHING",
        player, day, now);
    work.commit();
    // Of two simultaneous requests for the same player and day, the primary key lets one insert
    // its row; the other affects none and gets false.
    return result.affected_rows() == 1;
  });
}

// The ticket and the run are written in one transaction, so a failure between the two inserts does
// not use up the ticket. runId is set only when the run is kept.
Store::Stored PostgresStore::keepRun(const RunRecord& run, std::int64_t& runId) {
  const std::optional<std::int64_t> kept =
      withConnection("keep a run", [&](pqxx::connection& connection) {
        pqxx::work work(connection);
        if (!run.ticket.empty()) {
          // Waits for a transaction that holds the same ticket, then finds its row.
          const pqxx::result used = work.exec_params(
              "INSERT INTO used_tickets(id, used_at) VALUES($1, $2) ON CONFLICT (id) DO NOTHING",
              run.ticket, run.receivedAt);
          if (used.affected_rows() != 1) {
            work.abort();
            return std::optional<std::int64_t>();
          }
        }
        // A run without a ticket is stored with NULL for ticket, board and seed, whatever the
        // record holds; run() reads these back as empty strings and 0.
        const pqxx::row row = work.exec_params1(
            "INSERT INTO runs(received_at, address, player, ticket, board, seed, score, accepted, "
            "reason, message, replay) VALUES($1, $2, NULLIF($3::text, ''), NULLIF($4::text, ''), "
            "CASE WHEN $4::text = '' THEN NULL ELSE $5::text END, "
            "CASE WHEN $4::text = '' THEN NULL ELSE $6::bigint END, $7, $8, $9, $10, $11) "
            "RETURNING id",
            run.receivedAt, databaseText(run.address), run.player, run.ticket,
            databaseText(run.board), run.seed, run.score, run.accepted, databaseText(run.reason),
            databaseText(run.message), pqxx::binarystring(run.replay.data(), run.replay.size()));
        work.commit();
        return std::optional<std::int64_t>(row[0].as<std::int64_t>());
      });
  if (!kept) {
    return Stored::TicketAlreadyUsed;
  }
  runId = *kept;
  return Stored::Kept;
}

std::vector<BoardEntry> PostgresStore::top(const BoardFilter& filter, int limit) {
  return withConnection("read a board", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    // Ranks start at 1 and have no gaps or ties, so this gives at most limit rows.
    return entries(work.exec_params(std::string(kRanked) + "rank <= $3::bigint ORDER BY rank",
                                    filter.since, filter.board, limit));
  });
}

std::vector<BoardEntry> PostgresStore::around(const BoardFilter& filter, const std::string& player,
                                              int reach) {
  return withConnection("read a board", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    // A player at rank 5 with reach 2 gets ranks 3 to 7; at rank 1, ranks 1 to 3. For a player
    // without a rank the subqueries yield NULL, the condition holds for no row and the list is
    // empty.
    return entries(work.exec_params(
        std::string(kRanked) +
            "rank BETWEEN (SELECT rank FROM ranked WHERE player = $3::text) - $4::bigint "
            "AND (SELECT rank FROM ranked WHERE player = $3::text) + $4::bigint ORDER BY rank",
        filter.since, filter.board, player, reach));
  });
}

std::optional<int> PostgresStore::rank(const BoardFilter& filter, const std::string& player) {
  const std::vector<BoardEntry> found =
      withConnection("read a board", [&](pqxx::connection& connection) {
        pqxx::nontransaction work(connection);
        return entries(work.exec_params(std::string(kRanked) + "player = $3::text", filter.since,
                                        filter.board, player));
      });
  if (found.empty()) {
    return std::nullopt;
  }
  // The ranking holds one row for each player, so the first is the only one.
  return found.front().rank;
}

bool PostgresStore::countRequest(const std::string& key, std::int64_t now, int perMinute,
                                 int& retryAfter) {
  const std::int64_t minute = now / 60;
  bool sweep = false;
  {
    // Only the first request of a new minute in this process sweeps. The block must end before
    // withConnection(), which locks the same mutex. If the sweep fails, the next minute's removes
    // the old rows too.
    std::lock_guard lock(mutex_);
    if (sweptMinute_ != minute) {
      sweptMinute_ = minute;
      sweep = true;
    }
  }
  const int count = withConnection("count a request", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    if (sweep) {
      // The counts of minutes gone by, so that the table holds about one minute's keys.
      work.exec_params("DELETE FROM request_counts WHERE minute < $1", minute);
    }
    // Counting and reading back are one statement, so simultaneous requests, even through
    // different servers, each see their own count. A row left from another minute restarts at 1.
    return work
        .exec_params1(
            "INSERT INTO request_counts(key, minute, count) VALUES($1, $2, 1) "
            "ON CONFLICT (key) DO UPDATE SET count = CASE WHEN request_counts.minute = "
            "EXCLUDED.minute THEN request_counts.count + 1 ELSE 1 END, minute = EXCLUDED.minute "
            "RETURNING count",
            databaseText(key), minute)[0]
        .as<int>();
  });
  if (count > perMinute) {
    // Seconds to the start of the next minute: at now = 125 that is 60 - 5 = 55. With perMinute at
    // 60, the 60th request passes and the 61st is refused.
    retryAfter = static_cast<int>(60 - now % 60);
    return false;
  }
  return true;
}

Store::Counts PostgresStore::counts() {
  return withConnection("count the runs", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    Counts counts;
    // GROUP BY gives no row for an outcome that has no runs, so that count keeps its initial
    // value.
    for (const pqxx::row& row :
         work.exec("SELECT accepted, COUNT(*) FROM runs GROUP BY accepted")) {
      (row[0].as<bool>() ? counts.accepted : counts.refused) = row[1].as<std::int64_t>();
    }
    return counts;
  });
}

std::optional<RunRecord> PostgresStore::run(std::int64_t id) {
  return withConnection("read a run", [&](pqxx::connection& connection) {
    pqxx::nontransaction work(connection);
    // The columns are read by position below, so the list and the indexes must change together.
    const pqxx::result result = work.exec_params(
        "SELECT received_at, address, COALESCE(player, ''), COALESCE(ticket, ''), "
        "COALESCE(board, ''), COALESCE(seed, 0), score, accepted, reason, message, replay "
        "FROM runs WHERE id = $1",
        id);
    if (result.empty()) {
      return std::optional<RunRecord>();
    }
    const pqxx::row row = result[0];
    RunRecord run;
    run.receivedAt = row[0].as<std::int64_t>();
    run.address = row[1].as<std::string>();
    run.player = row[2].as<std::string>();
    run.ticket = row[3].as<std::string>();
    run.board = row[4].as<std::string>();
    run.seed = row[5].as<std::int64_t>();
    run.score = row[6].as<int>();
    run.accepted = row[7].as<bool>();
    run.reason = row[8].as<std::string>();
    run.message = row[9].as<std::string>();
    run.replay = pqxx::binarystring(row[10]).str();
    return std::optional<RunRecord>(std::move(run));
  });
}

}  // namespace server
