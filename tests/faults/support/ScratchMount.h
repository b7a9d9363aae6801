#pragma once

#include <cstddef>
#include <string>

namespace faults {

// A small tmpfs mounted on a fresh folder for one test: a disk that can be filled or made
// read-only, even for root. Mounting needs root (CAP_SYS_ADMIN); when it is refused, mounted()
// is false and error() says why, so the test can skip loudly.
class ScratchMount {
 public:
  explicit ScratchMount(std::size_t bytes);
  ~ScratchMount();  // unmounts and removes the folder
  ScratchMount(const ScratchMount&) = delete;
  ScratchMount& operator=(const ScratchMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& error() const { return error_; }
  // Ends in '/'.
  const std::string& path() const { return path_; }

  bool remountReadOnly();
  bool remountWritable();
  // Fills the free space with a file of its own, until the disk refuses more; returns its size.
  std::size_t fill();
  void unfill();

 private:
  bool remount(unsigned long flags);

  std::string path_;
  std::string error_;
  std::size_t bytes_;
  bool mounted_ = false;
};

}  // namespace faults
