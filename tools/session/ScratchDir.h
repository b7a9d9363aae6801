#pragma once

#include <string>

namespace tools {

// A fresh directory under the system's temporary folder, removed with everything in it when
// this goes away: the writable directory (store, screenshots) of an offscreen run.
class ScratchDir {
 public:
  // Throws std::runtime_error naming the folder when it cannot be made.
  explicit ScratchDir(const std::string& prefix = "quarterturn");
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  // Ends in '/'.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tools
