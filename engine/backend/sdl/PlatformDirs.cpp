// The per-user data directory on the desktop.

#include <SDL.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/Files.h"
#include "engine/Log.h"

namespace engine::files {

namespace {
// Without a home the folder lies in the shared temporary folder, where any user may have taken
// the name first. It is the user's own only when it is a real folder (a link is not followed)
// of this user that nobody else can enter. Returns why not, or empty.
std::string claimPrivateFolder(const std::string& folderWithSlash) {
  // Without the slash: a trailing slash would make lstat follow a link.
  const std::string folder = folderWithSlash.substr(0, folderWithSlash.size() - 1);
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    return std::string("cannot create it: ") + std::strerror(errno);
  }
  struct stat info {};
  if (lstat(folder.c_str(), &info) != 0) {
    return std::string("cannot look at it: ") + std::strerror(errno);
  }
  if (S_ISLNK(info.st_mode)) {
    return "it is a symbolic link";
  }
  if (!S_ISDIR(info.st_mode)) {
    return "it is not a folder";
  }
  if (info.st_uid != geteuid()) {
    return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("other users can enter it (mode ") + mode + ")";
  }
  return {};
}

std::string temporaryFallback() {
  const char* temporary = std::getenv("TMPDIR");
  std::string base = temporary != nullptr && *temporary == '/' ? temporary : "/tmp";
  if (base.back() != '/') {
    base += '/';
  }
  return base + "quarterturn-" + std::to_string(geteuid()) + "/";
}
}  // namespace

std::string platformUserDataDir() {
  if (char* pref = SDL_GetPrefPath("quarterturn", "quarterturn")) {
    std::string folder = pref;
    SDL_free(pref);
    return folder;
  }
  const std::string reason = SDL_GetError();
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home == '/') {
    std::string folder = std::string(home) + "/.local/share/quarterturn/";
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (!error) {
      log(LogLevel::Info, "files", "no per-user data directory from SDL (%s); using %s",
          reason.c_str(), folder.c_str());
      return folder;
    }
  }
  const std::string fallback = temporaryFallback();
  const std::string refusal = claimPrivateFolder(fallback);
  if (!refusal.empty()) {
    log(LogLevel::Error, "files",
        "no per-user data directory (%s), and not using '%s': %s; values are kept in memory only",
        reason.c_str(), fallback.c_str(), refusal.c_str());
    return {};
  }
  log(LogLevel::Error, "files", "no per-user data directory (%s); using %s", reason.c_str(),
      fallback.c_str());
  return fallback;
}

}  // namespace engine::files
