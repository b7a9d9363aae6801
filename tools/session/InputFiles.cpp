/*
 * Reads input files whole but bounded, and puts output files in place in one step. Input is opened
 * first and then judged through the open descriptor, with every refusal thrown as an
 * InputFileError. On the output side problems come back as text, with an empty string for success,
 * so name check, folder check and write can be chained by the caller.
 */
#include "InputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "InputLimits.h"

namespace tools {

namespace {
const char* kindOf(mode_t mode) {
  if (S_ISFIFO(mode)) {
    return "a FIFO";
  }
  if (S_ISCHR(mode)) {
    return "a character device";
  }
  if (S_ISBLK(mode)) {
    return "a block device";
  }
  if (S_ISSOCK(mode)) {
    return "a socket";
  }
  return "not a regular file";
}

// Owns the descriptor, so each throw in readInputFile closes the file on the way out. A negative
// value from a failed open is held but not closed.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      close(fd_);
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};
}  // namespace

std::string sizeText(std::size_t bytes) {
  // A larger unit is used only when it divides exactly, so no message rounds a limit: 65536 gives
  // "64 KiB", but 1536 stays "1536 bytes".
  if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0) {
    return std::to_string(bytes / (1024 * 1024)) + " MiB";
  }
  if (bytes >= 1024 && bytes % 1024 == 0) {
    return std::to_string(bytes / 1024) + " KiB";
  }
  return std::to_string(bytes) + " bytes";
}

std::string readInputFile(const std::string& path, const std::string& what, std::size_t maxBytes) {
  const std::string named = what + " '" + path + "'";
  // Not blocking: a FIFO with no writer would hold the open forever.
  const Descriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (file.get() < 0) {
    throw InputFileError("cannot open " + named + ": " + std::strerror(errno));
  }
  struct stat info {};
  // Asks about the open descriptor, not the path, so the checks and the reading concern the same
  // file even if the path is replaced meanwhile.
  if (fstat(file.get(), &info) != 0) {
    throw InputFileError("cannot read " + named + ": " + std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) {
    throw InputFileError(named + " is a folder, not a file");
  }
  if (!S_ISREG(info.st_mode)) {
    throw InputFileError(named + " is " + kindOf(info.st_mode) + ", not a regular file");
  }
  const std::string limit = "larger than the limit of " + sizeText(maxBytes);
  if (static_cast<unsigned long long>(info.st_size) > maxBytes) {
    throw InputFileError(named + " is " + limit + " (" + std::to_string(info.st_size) + " bytes)");
  }
  // The file may grow while it is read; no more than the limit is ever taken.
  std::string text(static_cast<size_t>(info.st_size), '\0');
  // The buffer starts at the reported size. Once it is full, single bytes go through `spare`, so
  // the end shows as a read of 0. With a size of 10 and a limit of 12, a file that has grown to 13
  // bytes gets bytes 11 and 12 appended, and byte 13 throws. A file reporting size 0 is read this
  // way from the start.
  size_t done = 0;
  char spare = 0;
  for (;;) {
    const bool full = done == text.size();
    char* into = full ? &spare : text.data() + done;
    const ssize_t n = read(file.get(), into, full ? 1 : text.size() - done);
    if (n < 0 && errno == EINTR) {
      continue;
    }
    if (n < 0) {
      throw InputFileError("cannot read " + named + ": " + std::strerror(errno));
    }
    if (n == 0) {
      break;
    }
    if (full) {
      if (text.size() >= maxBytes) {
        throw InputFileError(named + " is " + limit);
      }
      text.push_back(spare);
    }
    done += static_cast<size_t>(n);
  }
  // A file that shrank after fstat ends early; this drops the unread zero bytes.
  text.resize(done);
  return text;
}

std::string outputNameProblem(const std::string& name) {
  const std::string plain =
      "a plain file name (no folders): dumps and screenshots are written into the output "
      "folder";
  if (name.empty()) {
    return "the file name is empty";
  }
  // The system calls take C strings and would cut the name at the NUL, so a different file would
  // be written.
  if (name.find('\0') != std::string::npos) {
    return "the file name holds a NUL character";
  }
  if (name.find('/') != std::string::npos || name == "." || name == "..") {
    return "\"" + name + "\" is not " + plain;
  }
  if (name.size() > kOutputNameMaxBytes) {
    return "the file name is longer than " + std::to_string(kOutputNameMaxBytes) + " bytes";
  }
  return "";
}

std::string outputFolderProblem(const std::string& folder) {
  struct stat info {};
  // stat follows links, so a link to a folder is accepted as the output folder.
  if (stat(folder.c_str(), &info) != 0) {
    return "the output folder '" + folder + "' cannot be used: " + std::strerror(errno);
  }
  if (!S_ISDIR(info.st_mode)) {
    return "the output folder '" + folder + "' is not a folder";
  }
  return "";
}

std::string writeIntoFolder(const std::string& folder, const std::string& name,
                            const std::function<std::string(const std::string& path)>& write) {
  const std::string into = folder.empty() ? "." : folder;
  std::string pattern = into + "/.quarterturn-XXXXXX";
  // mkdtemp replaces the X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  // Made new and private, nobody else can have put a link in it.
  if (mkdtemp(buffer.data()) == nullptr) {
    return "cannot make a temporary folder in '" + into + "': " + std::strerror(errno);
  }
  const std::string staging = buffer.data();
  // Staging lies inside the target folder because rename cannot move a file from one filesystem to
  // another.
  const std::string staged = staging + "/" + name;
  std::string problem = write(staged);
  // The rename replaces a link at the name; it never writes through it.
  if (problem.empty() && std::rename(staged.c_str(), (into + "/" + name).c_str()) != 0) {
    problem = "cannot put the finished file in place: " + std::string(std::strerror(errno));
  }
  // Runs after success and failure alike. A failed removal is not reported, so it cannot hide or
  // replace the result of the write.
  std::error_code ignored;
  std::filesystem::remove_all(staging, ignored);
  return problem;
}

}  // namespace tools
