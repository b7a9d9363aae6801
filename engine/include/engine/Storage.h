#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Persistent integers by key, kept in an SQLite file. Reads come from memory; a write updates
// memory at once and is committed by a writer thread, one transaction per write, in order, with
// full synchronous durability, so no disk wait ever lands in a frame. A key never written reads
// as 0 (or the given default).
//
// A damaged or unreadable file is moved aside (never silently reset) with a log line naming both
// paths, and the store starts empty. A directory that cannot be written, or anything but a
// regular file at the path, leaves the store in memory only, said once; a failed write is
// logged and play goes on. A file that another program keeps locked is not waited for: the
// store starts empty and reads the file once it comes free, unless a value is written first,
// which leaves the file alone and the store in memory only.
class KeyValueStore {
 public:
  // The store of the calling thread's current context, in its writable directory; opened on
  // first use.
  static KeyValueStore& shared();
  // Closes that store after its pending writes (end of the program, between tests).
  static void closeShared();

  explicit KeyValueStore(std::string filePath);
  ~KeyValueStore();  // waits for pending writes
  KeyValueStore(const KeyValueStore&) = delete;
  KeyValueStore& operator=(const KeyValueStore&) = delete;

  int getInteger(std::string_view key, int defaultValue = 0) const;
  void setInteger(std::string_view key, int value);
  // Every key held, with its value, in key order.
  std::map<std::string, int> allIntegers() const;
  // Blocks until every write made so far has been committed (or has failed).
  void flush();

  const std::string& getFilePath() const;
  // False when the store keeps values in memory only (the file could not be opened), or for as
  // long as it waits for a locked file.
  bool isPersistent() const;
  // True while the file is locked by another program and not yet read.
  bool isWaitingForFile() const;
  // Number of commits that failed since opening.
  int failedWrites() const;

  static constexpr const char* kFileName = "quarterturn.sqlite3";

 private:
  friend class Context;
  // The store a context opens: the file in its writable directory when that is safe to write
  // in, else memory only.
  static std::unique_ptr<KeyValueStore> openInWritableDir();
  KeyValueStore(std::string filePath, bool useFile);

  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace engine
