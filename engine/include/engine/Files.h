#pragma once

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
// directory. Created on first use.
std::string getWritableDir();
void setWritableDir(std::string folder);

// The platform's per-user data directory for this program (implemented by the backend).
std::string platformUserDataDir();

}  // namespace engine::files
