/*
 * Makes a uniquely named directory with mkdtemp, throwing if that fails, and deletes it on
 * destruction.
 */
#include "support/TemporaryDir.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TemporaryDir::TemporaryDir() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quarterturn-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("mkdtemp '" + pattern + "': " + std::strerror(errno));
  }
  path_ = pattern + "/";
}

TemporaryDir::~TemporaryDir() {
  // With an error code, remove_all reports file system errors here instead of throwing out of the
  // destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace testsupport
