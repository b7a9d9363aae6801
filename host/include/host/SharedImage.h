#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace host {

// Where the desktop puts shared screenshots: the XDG pictures folder when it is an absolute path
// to a folder, else ~/Pictures when it exists, else the program's writable directory. Null or
// empty strings count as unset.
std::string picturesFolder(const char* xdgPicturesDir, const char* home,
                           const std::string& writableDir);
// The same, from $XDG_PICTURES_DIR, $HOME and the engine's writable directory.
std::string picturesFolderFromEnvironment();

// "quarterturn-<service>-YYYYMMDD-HHMMSS.png" for the moment, in local time.
std::string sharedImageName(std::string_view service, std::time_t moment);

struct CopiedImage {
  std::string path;   // the file written; empty on failure
  std::string error;  // why nothing was written
};

// Copies `source` into `folder` under `name`; a name already taken gets "-2", "-3", ... before
// its extension, so that nothing of the user's is overwritten.
CopiedImage copySharedImage(const std::string& source, const std::string& folder,
                            const std::string& name);

}  // namespace host
