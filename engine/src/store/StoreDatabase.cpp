#include "StoreDatabase.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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

constexpr const char* kTableColumns =
    "integers(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS integers(key TEXT PRIMARY KEY NOT NULL, value INTEGER NOT NULL)";
constexpr const char* kSelectAll = "SELECT key, value FROM integers";
constexpr const char* kUpsert =
    "INSERT INTO integers(key, value) VALUES(?1, ?2) "
    "ON CONFLICT(key) DO UPDATE SET value = excluded.value";

enum class Outcome { Opened, Damaged, InUse, Unavailable };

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

// Another connection holds a lock that outlasted the wait; the file may be fine a moment later.
bool meansInUse(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

Outcome outcomeOf(int code) {
  return meansDamage(code)  ? Outcome::Damaged
         : meansInUse(code) ? Outcome::InUse
                            : Outcome::Unavailable;
}

// Opening a FIFO blocks until a writer comes, a device may do anything, and a link would send
// SQLite's writes (of the file or of a companion it creates) wherever it points. Only a regular
// file, or nothing yet, may carry the store's name or a companion's.
std::string findWrongKind(const std::string& path) {
  std::vector<std::string> names{path};
  for (const char* suffix : kCompanionSuffixes) {
    names.push_back(path + suffix);
  }
  for (const std::string& name : names) {
    struct stat info {};
    if (lstat(name.c_str(), &info) != 0) {
      if (errno == ENOENT) {
        continue;
      }
      return "cannot look at '" + name + "': " + std::strerror(errno);
    }
    if (S_ISREG(info.st_mode)) {
      continue;
    }
    const char* kind = S_ISLNK(info.st_mode)    ? "a symbolic link"
                       : S_ISDIR(info.st_mode)  ? "a folder"
                       : S_ISFIFO(info.st_mode) ? "a FIFO"
                       : S_ISSOCK(info.st_mode) ? "a socket"
                                                : "a device";
    return "'" + name + "' is " + kind + ", not a regular file";
  }
  return {};
}

// A file from outside may carry a schema that runs its own code (a trigger, a view) or
// functions a loaded schema names; only what the file holds as data is wanted.
void distrustSchema(sqlite3* db) {
  sqlite3_db_config(db, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
}

// A name read from a file, fit for a log line: printable and short.
std::string printable(const unsigned char* text) {
  constexpr std::size_t kMostBytes = 60;
  std::string shown;
  for (const unsigned char* c = text; c != nullptr && *c != '\0'; ++c) {
    if (shown.size() == kMostBytes) {
      shown += "...";
      break;
    }
    shown += *c >= 0x20 && *c < 0x7f ? static_cast<char>(*c) : '?';
  }
  return shown;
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

// The schema is either empty (a file not yet set up) or exactly what kCreateTable makes: the
// table and the index of its key. Anything more (a trigger, a view, another table or index) or
// different is not ours; `damage` names the first such entry.
int checkSchema(sqlite3* db, std::string& damage) {
  Statement statement(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema ORDER BY rowid");
  if (statement.prepareCode() != SQLITE_OK) {
    return statement.prepareCode();
  }
  const std::string table = std::string("CREATE TABLE ") + kTableColumns;
  bool sawTable = false;
  bool sawIndex = false;
  int code;
  while ((code = sqlite3_step(statement.get())) == SQLITE_ROW) {
    auto column = [&](int index) {
      const unsigned char* text = sqlite3_column_text(statement.get(), index);
      return text != nullptr ? std::string(reinterpret_cast<const char*>(text)) : std::string();
    };
    const std::string type = column(0);
    const std::string name = column(1);
    const bool hasSql = sqlite3_column_type(statement.get(), 3) != SQLITE_NULL;
    if (!sawTable && type == "table" && name == "integers" && column(2) == "integers" &&
        column(3) == table) {
      sawTable = true;
      continue;
    }
    if (!sawIndex && type == "index" && name == "sqlite_autoindex_integers_1" &&
        column(2) == "integers" && !hasSql) {
      sawIndex = true;
      continue;
    }
    const std::string entry = printable(sqlite3_column_text(statement.get(), 0)) + " '" +
                              printable(sqlite3_column_text(statement.get(), 1)) + "'";
    damage = name == "integers" || name == "sqlite_autoindex_integers_1"
                 ? "not a store file: its " + entry + " is not the one this program makes"
                 : "not a store file: it holds a " + entry + ", which this program never makes";
    return SQLITE_OK;
  }
  if (code != SQLITE_DONE) {
    return code;
  }
  if (sawTable != sawIndex) {
    damage = "not a store file: its table is not the one this program makes";
  }
  return SQLITE_OK;
}

// Whether the file's content is sound: SQLite's integrity check, then the schema. The quick check
// is not enough: it does not compare the key index with the table, and a key changed in the table
// alone would take the next write of that key into the changed row, lost under another name.
int checkContent(sqlite3* db, std::string& damage) {
  std::string verdict;
  int code = queryText(db, "PRAGMA integrity_check", verdict);
  if (code != SQLITE_OK) {
    return code;
  }
  if (verdict != "ok") {
    damage = "integrity check: " + verdict;
    return SQLITE_OK;
  }
  return checkSchema(db, damage);
}

// Looks at the file through a read-only connection, which never replays or discards what lies
// beside it, so a damaged file is set aside together with its companions as they were found.
// Sets `damage`, or leaves it empty when the file is sound or cannot be judged this way
// (absent, or a rollback journal that only a writer may replay). Returns SQLITE_BUSY when
// another connection kept the file locked for longer than `busyMilliseconds`.
int findDamage(const std::string& path, int busyMilliseconds, std::string& damage) {
  sqlite3* db = nullptr;
  int code =
      sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code == SQLITE_OK) {
    sqlite3_extended_result_codes(db, 1);
    distrustSchema(db);
    sqlite3_busy_timeout(db, busyMilliseconds);
    code = checkContent(db, damage);
    if (code != SQLITE_OK && meansDamage(code)) {
      damage = describe(db, code);
    }
  }
  sqlite3_close(db);
  return meansInUse(code) ? SQLITE_BUSY : SQLITE_OK;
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
  if (sqlite3_open_v2(uri.c_str(), &db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOFOLLOW,
                      nullptr) == SQLITE_OK) {
    distrustSchema(db);
    std::string damage;
    if (checkSchema(db, damage) == SQLITE_OK && damage.empty() &&
        loadValues(db, path, loaded) == SQLITE_OK) {
      values = std::move(loaded);
    }
  }
  sqlite3_close(db);
}

Attempt tryOpen(const std::string& path, int busyMilliseconds, Values& values) {
  Attempt attempt;
  sqlite3* db = nullptr;
  auto fail = [&](Outcome outcome, std::string reason) {
    sqlite3_close(db);
    attempt.outcome = outcome;
    attempt.reason = std::move(reason);
    return attempt;
  };
  auto failWith = [&](int code) {
    const Outcome outcome = outcomeOf(code);
    Attempt failed = fail(outcome, describe(db, code));
    if (outcome == Outcome::Unavailable && values.empty()) {
      loadWhatCanBeRead(path, values);
    }
    return failed;
  };

  if (std::string wrongKind = findWrongKind(path); !wrongKind.empty()) {
    return fail(Outcome::Unavailable, wrongKind);
  }
  std::string damage;
  if (findDamage(path, busyMilliseconds, damage) != SQLITE_OK) {
    return fail(Outcome::InUse, "the file is locked by another program");
  }
  if (!damage.empty()) {
    return fail(Outcome::Damaged, damage);
  }
  int code =
      sqlite3_open_v2(path.c_str(), &db,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOFOLLOW, nullptr);
  if (code != SQLITE_OK) {
    return failWith(code);
  }
  sqlite3_extended_result_codes(db, 1);
  distrustSchema(db);
  sqlite3_busy_timeout(db, busyMilliseconds);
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

  // Commits run on the writer thread, where another connection to the file (a tool, a second
  // store object) may delay one for longer.
  sqlite3_busy_timeout(db, StoreDatabase::kCommitBusyMilliseconds);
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
  bool inUse = false;
  std::unique_ptr<StoreDatabase> database = open(path, values, kCommitBusyMilliseconds, inUse);
  if (inUse) {
    logMemoryOnly(path, "the file is locked by another program");
  }
  return database;
}

std::unique_ptr<StoreDatabase> StoreDatabase::open(const std::string& path, Values& values,
                                                   int busyMilliseconds, bool& inUse) {
  inUse = false;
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

  Attempt attempt = tryOpen(path, busyMilliseconds, values);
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
    attempt = tryOpen(path, busyMilliseconds, values);
  }
  if (attempt.outcome == Outcome::InUse) {
    inUse = true;
    return nullptr;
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
