/*
 * Builds paths from the asset and writable folders held by the current context. A folder that is
 * not empty is stored with a trailing slash, so a file name can be appended directly.
 */
#include "engine/Files.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/Context.h"
#include "engine/Log.h"

namespace engine::files {

namespace {
std::string& assetRoot() { return Context::current().assetRoot(); }
std::string& writableDir() { return Context::current().writableDir(); }

std::string withSlash(std::string folder) {
  // An empty folder stays empty: assetPath("a.png") then gives "a.png", not "/a.png".
  if (!folder.empty() && folder.back() != '/') {
    folder += '/';
  }
  return folder;
}
}  // namespace

void setAssetRoot(std::string folder) { assetRoot() = withSlash(std::move(folder)); }

const std::string& getAssetRoot() { return assetRoot(); }

std::string assetPath(std::string_view name) {
  std::string path = assetRoot();
  path += name;
  return path;
}

void setWritableDir(std::string folder) { writableDir() = withSlash(std::move(folder)); }

std::string getWritableDir() {
  // The folder is chosen and created at the first request, unless setWritableDir() gave one. An
  // empty environment variable counts as unset.
  if (writableDir().empty()) {
    const char* fromEnvironment = std::getenv("QUARTERTURN_DATA_DIR");
    std::string folder = fromEnvironment != nullptr && *fromEnvironment != '\0'
                             ? std::string(fromEnvironment)
                             : platformUserDataDir();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    // A failure is only logged; the folder is stored regardless.
    if (error) {
      log(LogLevel::Error, "files", "cannot create the writable directory '%s': %s", folder.c_str(),
          error.message().c_str());
    }
    writableDir() = withSlash(std::move(folder));
  }
  return writableDir();
}

}  // namespace engine::files
