#include "StoreDatabase.h"

#include <sqlite3.h>

#include <climits>
#include <filesystem>
#include <system_error>

#include "StoreFiles.h"
#include "engine/Log.h"

namespace engine::store {

namespace {

constexpr const char* kTag = "store";

// Write-ahead logging. A commit appends its pages to the -wal file and, with synchronous=FULL,
// syncs that file once; the main file is only rewritten by checkpoints, which copy frames that
// are already safe in the log and can be cut off and redone. A process killed (even by SIGKILL)
// at any instant therefore leaves the last commit either wholly there or wholly absent, and the
// next open recovers from the log. The rollback journal (DELETE) is just as safe against a kill
// but pays several syncs per commit; OFF and MEMORY are not safe at all.
constexpr const char* kJournalMode = "PRAGMA journal_mode=WAL";

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS integers(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kSelectAll = "SELECT key, value FROM integers";
constexpr const char* kUpsert =
    "INSERT INTO integers(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

constexpr int kBusyMilliseconds = 5000;

enum class Outcome { Opened, Damaged, Unavailable };

struct Attempt {
  Outcome outcome = Outcome::Unavailable;
  std::string reason;
  sqlite3* db = nullptr;
  sqlite3_stmt* upsert = nullptr;
};

std::string describe(sqlite3* db, int code) {
  std::string text = db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(code);
  return text + " (SQLite code " + std::to_string(code) + ")";
}

// What the file holds is beyond use, as opposed to the place or the moment being wrong.
bool meansDamage(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

class Statement {
 public:
  Statement(sqlite3* db, const char* sql)
      : code_(sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr)) {}
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  int prepareCode() const { return code_; }
  sqlite3_stmt* get() const { return stmt_; }
  sqlite3_stmt* release() {
    sqlite3_stmt* stmt = stmt_;
    stmt_ = nullptr;
    return stmt;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
  int code_;
};

// Runs a statement that answers with (at most) one text row, e.g. a pragma.
int queryText(sqlite3* db, const char* sql, std::string& answer) {
  Statement statement(db, sql);
  if (statement.prepareCode() != SQLITE_OK) {
    return statement.prepareCode();
  }
  const int code = sqlite3_step(statement.get());
  if (code == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(statement.get(), 0);
    answer = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    return SQLITE_OK;
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Loads every row; a row whose value is not a 32-bit integer is reported and left in the file.
int loadValues(sqlite3* db, const std::string& path, Values& values) {
  Statement statement(db, kSelectAll);
  if (statement.prepareCode() != SQLITE_OK) {
    return statement.prepareCode();
  }
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    const unsigned char* key = sqlite3_column_text(statement.get(), 0);
    const std::string keyText(key != nullptr ? reinterpret_cast<const char*>(key) : "",
                              static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), 0)));
    const sqlite3_int64 value = sqlite3_column_int64(statement.get(), 1);
    if (sqlite3_column_type(statement.get(), 1) != SQLITE_INTEGER || value < INT_MIN ||
        value > INT_MAX) {
      log(LogLevel::Error, kTag, "store file '%s': ignoring key '%s', its value is not an integer",
          path.c_str(), keyText.c_str());
      continue;
    }
    values[keyText] = static_cast<int>(value);
  }
  return code == SQLITE_DONE ? SQLITE_OK : code;
}

// Whether the file's content is sound: SQLite's quick check and, once our table exists, its
// shape (a table of another shape makes our statements fail to prepare).
int checkContent(sqlite3* db, std::string& damage) {
  std::string verdict;
  int code = queryText(db, "PRAGMA quick_check", verdict);
  if (code != SQLITE_OK) {
    return code;
  }
  if (verdict != "ok") {
    damage = "integrity check: " + verdict;
    return SQLITE_OK;
  }
  std::string tables;
  code = queryText(db, "SELECT count(*) FROM sqlite_schema WHERE name = 'integers'", tables);
  if (code != SQLITE_OK || tables == "0") {
    return code;
  }
  for (const char* sql : {kSelectAll, kUpsert}) {
    Statement statement(db, sql);
    if (statement.prepareCode() != SQLITE_OK) {
      damage = "not a store file: " + describe(db, statement.prepareCode());
      return SQLITE_OK;
    }
  }
  return SQLITE_OK;
}

// Looks at the file through a read-only connection, which never replays or discards what lies
// beside it, so a damaged file is set aside together with its companions as they were found.
// Returns the damage, or nothing when the file is sound or cannot be judged this way (absent,
// or a rollback journal that only a writer may replay).
std::string findDamage(const std::string& path) {
  sqlite3* db = nullptr;
  std::string damage;
  int code = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    code = checkContent(db, damage);
    if (code != SQLITE_OK && meansDamage(code)) {
      damage = describe(db, code);
    }
  }
  sqlite3_close(db);
  return damage;
}

// A store file that cannot be opened for writing (a read-only disk) may still hold records worth
// showing. A log-mode database cannot be read in the ordinary way there, since its shared-memory
// companion cannot be made; read it as immutable instead (what only the log holds is not seen).
void loadWhatCanBeRead(const std::string& path, Values& values) {
  std::error_code missing;
  if (!std::filesystem::exists(path, missing)) {
    return;
  }
  std::string uri = "file:";
  for (char c : path) {
    if (c == '%' || c == '?' || c == '#') {
      static constexpr char kHex[] = "0123456789ABCDEF";
      uri += '%';
      uri += kHex[static_cast<unsigned char>(c) >> 4];
      uri += kHex[static_cast<unsigned char>(c) & 0xF];
    } else {
      uri += c;
    }
  }
  uri += "?immutable=1";
  sqlite3* db = nullptr;
  Values loaded;
  if (sqlite3_open_v2(uri.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
          SQLITE_OK &&
      loadValues(db, path, loaded) == SQLITE_OK) {
    values = std::move(loaded);
  }
  sqlite3_close(db);
}

Attempt tryOpen(const std::string& path, Values& values) {
  Attempt attempt;
  sqlite3* db = nullptr;
  auto fail = [&](Outcome outcome, std::string reason) {
    sqlite3_close(db);
    attempt.outcome = outcome;
    attempt.reason = std::move(reason);
    return attempt;
  };
  auto failWith = [&](int code) {
    const Outcome outcome = meansDamage(code) ? Outcome::Damaged : Outcome::Unavailable;
    Attempt failed = fail(outcome, describe(db, code));
    if (outcome == Outcome::Unavailable && values.empty()) {
      loadWhatCanBeRead(path, values);
    }
    return failed;
  };

  std::string damage = findDamage(path);
  if (!damage.empty()) {
    return fail(Outcome::Damaged, damage);
  }
  int code =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (code != SQLITE_OK) {
    return failWith(code);
  }
  sqlite3_extended_result_codes(db, 1);
  // Another connection to the same file (a tool, a second store object) only delays a commit.
  sqlite3_busy_timeout(db, kBusyMilliseconds);
  // Checked again: a journal replayed by this connection may have changed the file.
  if ((code = checkContent(db, damage)) != SQLITE_OK) {
    return failWith(code);
  }
  if (!damage.empty()) {
    return fail(Outcome::Damaged, damage);
  }

  Values loaded;
  if (sqlite3_db_readonly(db, "main") == 1) {
    // Still worth showing what was saved; nothing new can be kept.
    if (loadValues(db, path, loaded) == SQLITE_OK) {
      values = std::move(loaded);
    } else {
      loadWhatCanBeRead(path, values);
    }
    return fail(Outcome::Unavailable, "the file is read-only");
  }

  std::string journalMode;
  if ((code = queryText(db, kJournalMode, journalMode)) != SQLITE_OK) {
    return failWith(code);
  }
  if (journalMode != "wal") {
    // The file system cannot share memory for the log; the rollback journal SQLite keeps instead
    // is still safe against a kill.
    log(LogLevel::Info, kTag, "store file '%s' uses journal mode '%s'", path.c_str(),
        journalMode.c_str());
  }
  if ((code = sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr)) !=
          SQLITE_OK ||
      (code = sqlite3_exec(db, kCreateTable, nullptr, nullptr, nullptr)) != SQLITE_OK ||
      (code = loadValues(db, path, loaded)) != SQLITE_OK) {
    return failWith(code);
  }
  Statement upsert(db, kUpsert);
  if (upsert.prepareCode() != SQLITE_OK) {
    return failWith(upsert.prepareCode());
  }

  values = std::move(loaded);
  attempt.outcome = Outcome::Opened;
  attempt.db = db;
  attempt.upsert = upsert.release();
  return attempt;
}

void logMemoryOnly(const std::string& path, const std::string& reason) {
  log(LogLevel::Error, kTag, "cannot use store file '%s' (%s); keeping values in memory only",
      path.c_str(), reason.c_str());
}

}  // namespace

std::unique_ptr<StoreDatabase> StoreDatabase::open(const std::string& path, Values& values) {
  values.clear();
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      logMemoryOnly(path, "cannot create the folder '" + folder.string() + "': " + error.message());
      return nullptr;
    }
  }

  Attempt attempt = tryOpen(path, values);
  if (attempt.outcome == Outcome::Damaged) {
    std::string aside;
    std::string error;
    if (!moveAside(path, aside, error)) {
      const std::string where =
          aside.empty() ? std::string() : "; the file itself is now '" + aside + "'";
      log(LogLevel::Error, kTag,
          "store file '%s' is damaged (%s) and could not be moved aside (%s)%s; keeping values in "
          "memory only",
          path.c_str(), attempt.reason.c_str(), error.c_str(), where.c_str());
      return nullptr;
    }
    log(LogLevel::Error, kTag,
        "store file '%s' is damaged (%s); moved it to '%s' and started an empty store",
        path.c_str(), attempt.reason.c_str(), aside.c_str());
    attempt = tryOpen(path, values);
  }
  if (attempt.outcome != Outcome::Opened) {
    logMemoryOnly(path, attempt.reason);
    return nullptr;
  }
  return std::unique_ptr<StoreDatabase>(new StoreDatabase(attempt.db, attempt.upsert));
}

StoreDatabase::StoreDatabase(sqlite3* db, sqlite3_stmt* upsert) : db_(db), upsert_(upsert) {}

StoreDatabase::~StoreDatabase() {
  sqlite3_finalize(upsert_);
  sqlite3_close(db_);
}

std::string StoreDatabase::write(const std::string& key, int value) {
  sqlite3_bind_text(upsert_, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
  sqlite3_bind_int(upsert_, 2, value);
  const int code = sqlite3_step(upsert_);
  std::string failure = code == SQLITE_DONE ? std::string() : describe(db_, code);
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  return failure;
}

}  // namespace engine::store
