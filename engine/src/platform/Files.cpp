/*
 * Resolves asset paths and the writable directory from the current context, and replaces files in
 * one step. The writable directory is settled on first use, from a folder set by the program, else
 * the environment, else the platform. Its ownership and permissions are judged separately, and
 * that verdict is kept until the folder changes.
 */
#include "engine/Files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/Context.h"
#include "engine/Log.h"

namespace engine::files {

namespace {
std::string& assetRoot() { return Context::current().assetRoot(); }

using WritableDir = WritableDirState;

WritableDir& writableDir() { return Context::current().writableDir(); }

std::string withSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/') {
    folder += '/';
  }
  return folder;
}

// The leaf is made private; the folders above it are whatever the system makes them.
void createFolder(const std::string& folder) {
  std::filesystem::path path(folder);
  // A trailing slash leaves the path without a file name. Taking the parent of "/a/b/" would then
  // give "/a/b", and the leaf would be made with default permissions instead of 0700.
  if (!path.has_filename()) {
    path = path.parent_path();
  }
  std::error_code error;
  if (path.has_parent_path()) {
    std::filesystem::create_directories(path.parent_path(), error);
  }
  // A leaf that already exists is accepted with the mode it has. A failure to make the folders
  // above shows up here too, since mkdir then fails.
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    log(LogLevel::Error, "files", "cannot create the writable directory '%s': %s", folder.c_str(),
        std::strerror(errno));
  }
}

void decide() {
  WritableDir& dir = writableDir();
  if (dir.decided) {
    return;
  }
  const char* fromEnvironment = std::getenv("QUARTERTURN_DATA_DIR");
  // A variable that is set but empty counts as unset.
  std::string folder = fromEnvironment != nullptr && *fromEnvironment != '\0'
                           ? std::string(fromEnvironment)
                           : platformUserDataDir();
  if (!folder.empty()) {
    createFolder(folder);
  }
  dir.folder = withSlash(std::move(folder));
  dir.decided = true;
  dir.checked = false;
}
}  // namespace

void setAssetRoot(std::string folder) { assetRoot() = withSlash(std::move(folder)); }

const std::string& getAssetRoot() { return assetRoot(); }

std::string assetPath(std::string_view name) {
  std::string path = assetRoot();
  path += name;
  return path;
}

void setWritableDir(std::string folder) {
  WritableDir& dir = writableDir();
  dir.folder = withSlash(std::move(folder));
  // An empty folder withdraws the choice, so the next use decides again from the environment or
  // the platform. A folder given here is not created.
  dir.decided = !dir.folder.empty();
  dir.checked = false;
}

std::string getWritableDir() {
  decide();
  return writableDir().folder;
}

// Returns an empty string when nothing speaks against the folder. stat follows links, so the
// folder a link leads to is judged. Group write access is accepted only for the process's own
// effective group: mode 0775 passes with that group, 0777 fails with any.
std::string unsafeFolderReason(const std::string& folder) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0) {
    return std::string("cannot look at it: ") + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "it is not a folder";
  }
  if (info.st_uid != geteuid()) {
    return "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
  }
  const bool othersWrite = (info.st_mode & S_IWOTH) != 0;
  const bool strangersWrite = (info.st_mode & S_IWGRP) != 0 && info.st_gid != getegid();
  if (othersWrite || strangersWrite) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return std::string("other users can write in it (mode ") + mode + ")";
  }
  return {};
}

bool writableDirIsSafe() {
  decide();
  WritableDir& dir = writableDir();
  if (!dir.checked) {
    // Set before judging, so the reason is logged once per chosen folder and not on each call.
    dir.checked = true;
    if (dir.folder.empty()) {
      dir.safe = false;  // the platform has said why there is none
    } else {
      const std::string reason = unsafeFolderReason(dir.folder);
      dir.safe = reason.empty();
      if (!dir.safe) {
        log(LogLevel::Error, "files",
            "not writing in the data directory '%s': %s; values are kept in memory only",
            dir.folder.c_str(), reason.c_str());
      }
    }
  }
  return dir.safe;
}

bool replaceFile(const std::string& path, const std::function<std::string(int fd)>& write,
                 std::string& error) {
  // mkstemp makes a new file (never an existing one, never through a link someone put there),
  // and rename replaces a link at the target itself rather than the file it points to.
  const std::size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  // The temporary file sits beside its target because rename cannot cross file systems:
  // "saves/a.txt" is first written as "saves/.a.txt." plus six random characters.
  std::string temporary = folder + "." + path.substr(folder.size()) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = "cannot write '" + path + "': " + std::strerror(errno);
    return false;
  }
  // The callback reports success with an empty string. The descriptor is not closed here, so that
  // is left to the callback. On failure the target keeps its old content.
  const std::string failure = write(fd);
  if (!failure.empty()) {
    error = "cannot write '" + path + "': " + failure;
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error =
        "cannot write '" + path + "': renaming the finished file failed: " + std::strerror(errno);
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace engine::files
