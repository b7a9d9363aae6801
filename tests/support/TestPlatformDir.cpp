// Stands in for the backend's per-user data directory in test programs that link the engine
// without a backend. The linker takes this only when no backend object defines the function;
// tests never rely on it, they set the writable directory themselves.
#include <filesystem>

#include "engine/Files.h"

namespace engine::files {

std::string platformUserDataDir() {
  return (std::filesystem::temp_directory_path() / "quarterturn-tests-data").string();
}

}  // namespace engine::files
