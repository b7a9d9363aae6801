// The page's writable directory: a folder of the in-memory file system, for the screenshots
// that are shared from it. The records live in the page's storage (WebStore.cpp).

#include <sys/stat.h>

#include "engine/Files.h"

namespace engine::files {

std::string platformUserDataDir() {
  static constexpr const char* kFolder = "/data/";
  mkdir("/data", 0700);
  return kFolder;
}

}  // namespace engine::files
