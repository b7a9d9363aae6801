#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

struct sqlite3;
struct sqlite3_stmt;

namespace engine::store {

using Values = std::map<std::string, int, std::less<>>;

// The SQLite file behind a key-value store: opening with recovery from damage, and one commit
// per write. Every problem met while opening is logged here, once.
class StoreDatabase {
 public:
  // How long a commit waits for another connection's lock before it fails.
  static constexpr int kCommitBusyMilliseconds = 5000;

  // Opens (or creates) the file and loads its values. A damaged file (not a database, or one
  // whose schema is not exactly the store's) is moved aside and a fresh one created. Returns
  // null when no file can be used; `values` then holds whatever could still be read (a
  // read-only file), or nothing. Anything but a regular file at the path, or at a companion's,
  // is not touched.
  static std::unique_ptr<StoreDatabase> open(const std::string& path, Values& values);
  // The same, waiting at most about `busyMilliseconds` for each lock another connection holds.
  // A file still locked after that is left alone with nothing logged, null returned and
  // `inUse` set: it may be free a moment later.
  static std::unique_ptr<StoreDatabase> open(const std::string& path, Values& values,
                                             int busyMilliseconds, bool& inUse);

  ~StoreDatabase();
  StoreDatabase(const StoreDatabase&) = delete;
  StoreDatabase& operator=(const StoreDatabase&) = delete;

  // Commits one value as its own transaction. Returns an empty string on success, otherwise
  // SQLite's description of the failure (the same text for the same kind of failure).
  std::string write(const std::string& key, int value);

 private:
  StoreDatabase(sqlite3* db, sqlite3_stmt* upsert);
  sqlite3* db_;
  sqlite3_stmt* upsert_;
};

}  // namespace engine::store
