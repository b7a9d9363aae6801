#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace engine::files {

// Both folders are the current context's. A new context starts with the asset folder of the
// context current where it is made, and a writable directory of its own choosing.

// The folder that holds the game's images and sounds; asset names are relative to it.
void setAssetRoot(std::string folder);
const std::string& getAssetRoot();
std::string assetPath(std::string_view name);

// The program's writable directory (store, screenshots), ending in '/'. Taken from the
// environment variable QUARTERTURN_DATA_DIR when set, otherwise the platform's per-user data
// directory. Created on first use (private to the user). Empty when the platform has none.
std::string getWritableDir();
void setWritableDir(std::string folder);

// Whether the game may create files in the writable directory: a folder of this user that no
// other user can write in, where nobody else can put a link or swap a file. Asked before every
// file is made there; a refusal is logged once per directory.
bool writableDirIsSafe();
// Why `folder` is not such a folder, or empty when it is.
std::string unsafeFolderReason(const std::string& folder);

// The platform's per-user data directory for this program (implemented by the backend), or
// empty, with a line said, when there is no folder the game could safely use.
std::string platformUserDataDir();

// Writes a whole file under a fresh name beside `path` and renames it over `path`, so a failed
// write never leaves half a file under the real name. `write` owns the new file's descriptor
// (and closes it) and answers why it failed, or empty. On failure nothing is left behind and
// `error` names `path`.
bool replaceFile(const std::string& path, const std::function<std::string(int fd)>& write,
                 std::string& error);

}  // namespace engine::files
