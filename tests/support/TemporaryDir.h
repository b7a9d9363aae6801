#pragma once

#include <string>

namespace testsupport {

// A fresh directory under the system's temporary folder, removed with everything in it.
class TemporaryDir {
 public:
  TemporaryDir();
  ~TemporaryDir();
  TemporaryDir(const TemporaryDir&) = delete;
  TemporaryDir& operator=(const TemporaryDir&) = delete;

  // Ends in '/'.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testsupport
