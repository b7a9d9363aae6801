#include "Assets.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/Files.h"

namespace tools {

namespace {
// The character map is drawn on every screen: if it cannot be read, nothing can.
constexpr const char* kProbe = "font-hd.png";

bool readable(const std::filesystem::path& folder) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error)) {
    return false;
  }
  std::ifstream in(folder / kProbe, std::ios::binary);
  return in.good();
}

// Where the program looks when told nothing: "assets" beside it in the build tree, then
// ../share/quarterturn from the bin folder it is installed in (whatever the prefix).
std::vector<std::filesystem::path> besideExecutable() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) {
    return {"assets"};
  }
  const std::filesystem::path bin = exe.parent_path();
  return {bin / "assets", bin.parent_path() / "share" / "quarterturn"};
}
}  // namespace

bool useAssetFolder(const std::string& requested) {
  std::vector<std::filesystem::path> candidates;
  const char* fromEnvironment = std::getenv("QUARTERTURN_ASSETS");
  if (!requested.empty()) {
    candidates.emplace_back(requested);
  } else if (fromEnvironment != nullptr && *fromEnvironment != '\0') {
    candidates.emplace_back(fromEnvironment);
  } else {
    candidates = besideExecutable();
  }
  for (const std::filesystem::path& folder : candidates) {
    if (readable(folder)) {
      engine::files::setAssetRoot(folder.string());
      return true;
    }
  }
  std::string looked;
  for (const std::filesystem::path& folder : candidates) {
    looked += (looked.empty() ? "" : ", ") + (folder / kProbe).string();
  }
  std::fprintf(stderr,
               "quarterturn: the assets folder '%s' is missing or unreadable (looked for %s)\n",
               candidates.front().c_str(), looked.c_str());
  return false;
}

}  // namespace tools
