#include "StoreFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace engine::store {

namespace {
bool taken(const std::string& name) {
  std::error_code error;
  // symlink_status: a dangling link still occupies the name.
  return std::filesystem::exists(std::filesystem::symlink_status(name, error));
}

bool takenWithCompanions(const std::string& name) {
  if (taken(name)) {
    return true;
  }
  for (const char* suffix : kCompanionSuffixes) {
    if (taken(name + suffix)) {
      return true;
    }
  }
  return false;
}
}  // namespace

std::string asideName(const std::string& path, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = path + ".damaged-" + stamp;
  std::string name = base;
  for (int counter = 1; takenWithCompanions(name); ++counter) {
    name = base + "-" + std::to_string(counter);
  }
  return name;
}

bool moveAside(const std::string& path, std::string& newPath, std::string& error) {
  newPath.clear();
  const std::string target = asideName(path, std::time(nullptr));
  if (std::rename(path.c_str(), target.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  newPath = target;
  // A journal or log left beside a fresh file of the same name could be replayed into it, so a
  // companion that cannot be moved makes the move a failure: the caller must not start afresh.
  for (const char* suffix : kCompanionSuffixes) {
    const std::string companion = path + suffix;
    if (taken(companion) && std::rename(companion.c_str(), (target + suffix).c_str()) != 0) {
      error = "cannot move '" + companion + "': " + std::strerror(errno);
      return false;
    }
  }
  return true;
}

}  // namespace engine::store
