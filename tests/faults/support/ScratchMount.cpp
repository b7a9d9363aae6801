/*
 * Mounts a size-limited tmpfs on a new temporary folder and takes both away on destruction. Setup
 * failures are kept in error_ instead of thrown, so a caller has to check mounted() before relying
 * on the size limit or the read-only switch.
 */
#include "faults/support/ScratchMount.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace faults {

namespace {
constexpr const char* kFiller = "filler.bin";
}

ScratchMount::ScratchMount(std::size_t bytes) : bytes_(bytes) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "quarterturn-mount-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    error_ = "mkdtemp '" + pattern + "': " + std::strerror(errno);
    return;
  }
  // Set before mounting, so that the destructor removes the folder even when the mount is refused.
  path_ = pattern + "/";
  const std::string options = "size=" + std::to_string(bytes_) + ",mode=0755";
  if (mount("tmpfs", pattern.c_str(), "tmpfs", 0, options.c_str()) != 0) {
    error_ = "cannot mount a " + std::to_string(bytes_) + "-byte tmpfs on '" + pattern +
             "': " + std::strerror(errno) + " (needs root with CAP_SYS_ADMIN)";
    return;
  }
  mounted_ = true;
}

ScratchMount::~ScratchMount() {
  if (mounted_) {
    // MNT_DETACH works even while files there are still open. Unmounting comes first because a
    // folder in use as a mount point cannot be removed.
    umount2(path_.c_str(), MNT_DETACH);
  }
  if (!path_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
}

bool ScratchMount::remount(unsigned long flags) {
  // A remount replaces the read-only flag instead of adding to it, so flags of 0 make the mount
  // writable again.
  const std::string options = "size=" + std::to_string(bytes_) + ",mode=0755";
  if (mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | flags, options.c_str()) != 0) {
    error_ = std::string("remount: ") + std::strerror(errno);
    return false;
  }
  return true;
}

bool ScratchMount::remountReadOnly() { return remount(MS_RDONLY); }

bool ScratchMount::remountWritable() { return remount(0); }

// Short writes are counted too; the loop ends at the first write that fails or stores nothing.
// With O_APPEND a repeated call extends the same file and returns only the bytes it added.
std::size_t ScratchMount::fill() {
  const int fd = open((path_ + kFiller).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    return 0;
  }
  const std::vector<char> block(4096, 'x');
  std::size_t written = 0;
  for (;;) {
    const ssize_t n = write(fd, block.data(), block.size());
    if (n <= 0) {
      break;
    }
    written += static_cast<std::size_t>(n);
  }
  close(fd);
  return written;
}

void ScratchMount::unfill() { unlink((path_ + kFiller).c_str()); }

}  // namespace faults
