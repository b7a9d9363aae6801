/*
 * Chooses a folder for shared screenshots, builds a time-stamped name and copies the image there
 * without overwriting anything. picturesFolder prefers the XDG folder, then Pictures under home,
 * then the writable directory. copySharedImage reports through its result: either the path or the
 * error text is filled, not both.
 */
#include "host/SharedImage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/Files.h"
#include "engine/Log.h"

namespace host {

namespace {

constexpr const char* kTag = "share";
constexpr int kMostNameTries = 100;

bool isSet(const char* value) { return value != nullptr && *value != '\0'; }

bool isFolder(const std::filesystem::path& path) {
  // The error_code overload does not throw; a path that cannot be examined counts as no folder.
  std::error_code error;
  return std::filesystem::is_directory(path, error);
}

std::string withSlash(std::string folder) {
  // An empty folder stays empty, since adding a slash would turn it into the root directory.
  if (!folder.empty() && folder.back() != '/') {
    folder += '/';
  }
  return folder;
}

}  // namespace

std::string picturesFolder(const char* xdgPicturesDir, const char* home,
                           const std::string& writableDir) {
  // A relative path would be relative to wherever the program was started; the XDG rules say
  // to treat it as unset.
  if (isSet(xdgPicturesDir) && *xdgPicturesDir != '/') {
    engine::log(engine::LogLevel::Error, kTag,
                "XDG_PICTURES_DIR '%s' is not an absolute path; not using it", xdgPicturesDir);
  } else if (isSet(xdgPicturesDir)) {
    if (isFolder(xdgPicturesDir)) {
      return withSlash(xdgPicturesDir);
    }
    engine::log(engine::LogLevel::Error, kTag,
                "XDG_PICTURES_DIR '%s' is not a folder; not using it", xdgPicturesDir);
  }
  if (isSet(home)) {
    const std::filesystem::path pictures = std::filesystem::path(home) / "Pictures";
    if (isFolder(pictures)) {
      return withSlash(pictures.string());
    }
  }
  return withSlash(writableDir);
}

std::string picturesFolderFromEnvironment() {
  return picturesFolder(std::getenv("XDG_PICTURES_DIR"), std::getenv("HOME"),
                        engine::files::getWritableDir());
}

std::string sharedImageName(std::string_view service, std::time_t moment) {
  std::tm local{};
  // Stands in when the local time cannot be worked out.
  char stamp[32] = "00000000-000000";
  if (localtime_r(&moment, &local) != nullptr) {
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  }
  // For instance quarterturn-facebook-20240305-140709.png.
  return "quarterturn-" + std::string(service) + "-" + stamp + ".png";
}

CopiedImage copySharedImage(const std::string& source, const std::string& folder,
                            const std::string& name) {
  namespace fs = std::filesystem;
  std::error_code error;
  if (!fs::is_regular_file(source, error)) {
    return {{}, "there is no screenshot at '" + source + "'"};
  }
  const fs::path base = fs::path(folder) / name;
  // The first try uses the plain name, such as x.png; later ones use x-2.png, x-3.png and so on up
  // to x-100.png.
  for (int attempt = 1; attempt <= kMostNameTries; ++attempt) {
    fs::path target = base;
    if (attempt > 1) {
      target.replace_filename(base.stem().string() + "-" + std::to_string(attempt) +
                              base.extension().string());
    }
    error.clear();
    // With copy_options::none an existing target is an error, so the copy itself detects a taken
    // name and needs no separate check beforehand.
    if (fs::copy_file(source, target, fs::copy_options::none, error)) {
      return {target.string(), {}};
    }
    // Only a taken name is worth another try; a full disk or a missing folder would not be cured
    // by a new name.
    if (error != std::errc::file_exists) {
      return {{}, "cannot copy '" + source + "' to '" + target.string() + "': " + error.message()};
    }
  }
  return {{}, "every name like '" + base.string() + "' is taken"};
}

}  // namespace host
