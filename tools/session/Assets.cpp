#include "Assets.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/Files.h"

namespace tools {

namespace {
std::string besideExecutable() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string("assets") : (exe.parent_path() / "assets").string();
}
}  // namespace

bool useAssetFolder(const std::string& requested) {
  std::string folder = requested;
  if (folder.empty()) {
    const char* fromEnvironment = std::getenv("QUARTERTURN_ASSETS");
    folder = fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment
                                                                    : besideExecutable();
  }
  // The character map is drawn on every screen: if it cannot be read, nothing can.
  const std::filesystem::path probe = std::filesystem::path(folder) / "font-hd.png";
  std::ifstream in(probe, std::ios::binary);
  if (!std::filesystem::is_directory(folder) || !in.good()) {
    std::fprintf(stderr,
                 "quarterturn: the assets folder '%s' is missing or unreadable (looked for %s)\n",
                 folder.c_str(), probe.c_str());
    return false;
  }
  engine::files::setAssetRoot(folder);
  return true;
}

}  // namespace tools
