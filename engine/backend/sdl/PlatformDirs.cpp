// The per-user data directory on the desktop.

#include <SDL.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "engine/Files.h"
#include "engine/Log.h"

namespace engine::files {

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
  const std::string fallback = "/tmp/quarterturn/";
  log(LogLevel::Error, "files", "no per-user data directory (%s); using %s", reason.c_str(),
      fallback.c_str());
  return fallback;
}

}  // namespace engine::files
