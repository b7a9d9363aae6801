#pragma once

#include <ctime>
#include <string>

namespace engine::store {

// The files SQLite keeps beside a database; they belong to it and move with it.
inline constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// "<path>.damaged-YYYYMMDD-HHMMSS" in local time, then "-1", "-2" … until neither that name nor
// any of its companion names is taken, so an earlier set-aside copy is never overwritten.
std::string asideName(const std::string& path, std::time_t when);

// Renames the file at `path` and its companions to asideName(path, now). Returns false with
// `error` set when the file or a companion could not be moved; `newPath` is left empty unless
// the main file itself was moved.
bool moveAside(const std::string& path, std::string& newPath, std::string& error);

}  // namespace engine::store
