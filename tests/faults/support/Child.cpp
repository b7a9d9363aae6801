/*
 * Starts a program with fork and execve under a chosen environment and user, captures its output
 * and tells how it ended. The constructor builds the argument and environment arrays before the
 * fork, then waits on a report pipe until the exec has succeeded or failed. From then on pid_
 * steers the rest: signal(), wait() and the destructor act on a child only while it is positive.
 * Piped stdout is consumed through readLine(), while output kept in memory files is read with
 * stdoutText() and stderrText().
 */
#include "faults/support/Child.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/TargetProgram.h"

extern char** environ;

namespace faults {

namespace {
// An entry without '=' is taken whole as the name, since find() then gives npos.
std::string nameOf(const std::string& entry) { return entry.substr(0, entry.find('=')); }

bool listed(const std::vector<std::string>& names, const std::string& name) {
  for (const std::string& candidate : names) {
    if (candidate == name) {
      return true;
    }
  }
  return false;
}

// Reads at its own offset with pread: the child shares the file position, which its writes have
// moved to the end, so a plain read would start there. The text can also be read more than once.
std::string readAll(int fd) {
  std::string text;
  if (fd < 0) {
    return text;
  }
  char buffer[4096];
  for (off_t at = 0;;) {
    const ssize_t got = pread(fd, buffer, sizeof buffer, at);
    if (got <= 0) {
      return text;
    }
    text.append(buffer, static_cast<std::size_t>(got));
    at += got;
  }
}
}  // namespace

Child::Child(const ChildOptions& options) {
  std::vector<std::string> args = testsupport::targetCommand(options.args);
  // These pointers reach into the strings of args, so args must stay unchanged until the execve.
  std::vector<char*> argv;
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);

  std::vector<std::string> env = options.setEnv;
  std::vector<std::string> replaced = options.unsetEnv;
  for (const std::string& entry : options.setEnv) {
    replaced.push_back(nameOf(entry));
  }
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!listed(replaced, nameOf(*entry))) {
      env.emplace_back(*entry);
    }
  }
  std::vector<char*> envp;
  for (std::string& entry : env) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);

  stderrFile_ = memfd_create("child-stderr", MFD_CLOEXEC);
  int outFds[2] = {-1, -1};
  if (options.pipeStdout) {
    if (pipe2(outFds, O_CLOEXEC) != 0) {
      startError_ = std::string("pipe: ") + std::strerror(errno);
      return;
    }
    stdoutPipe_ = outFds[0];
  } else {
    stdoutFile_ = memfd_create("child-stdout", MFD_CLOEXEC);
  }
  // Both ends close on exec: a successful execve gives the parent end of file, while a failed
  // start sends its errno through.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) {
    startError_ = std::string("pipe: ") + std::strerror(errno);
    return;
  }

  const int childOut = options.pipeStdout ? outFds[1] : stdoutFile_;
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here on: the parent may run other threads.
    dup2(childOut, STDOUT_FILENO);
    dup2(stderrFile_, STDERR_FILENO);
    int failure = 0;
    if (options.runAs) {
      const gid_t group = static_cast<gid_t>(*options.runAs);
      // The user is changed last, because after giving up root the process may no longer change
      // its groups.
      if (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(*options.runAs) != 0) {
        failure = errno;
      }
    }
    if (failure == 0) {
      execve(argv[0], argv.data(), envp.data());
      failure = errno;
    }
    (void)!write(report[1], &failure, sizeof failure);
    // _exit skips the exit handlers and stdio buffers copied from the parent, which exit() would
    // run and flush a second time.
    _exit(127);
  }
  // While the parent holds a write end open, reading that pipe cannot reach end of file; the same
  // goes for the stdout pipe below.
  close(report[1]);
  if (options.pipeStdout) {
    close(outFds[1]);
  }
  if (pid < 0) {
    startError_ = std::string("fork: ") + std::strerror(errno);
    close(report[0]);
    return;
  }
  pid_ = pid;
  int failure = 0;
  if (read(report[0], &failure, sizeof failure) == static_cast<ssize_t>(sizeof failure)) {
    startError_ = "cannot start '" + options.args[0] + "': " + std::strerror(failure);
    wait();
    pid_ = -1;
  }
  close(report[0]);
}

Child::~Child() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    wait();
  }
  for (int fd : {stdoutPipe_, stdoutFile_, stderrFile_}) {
    if (fd >= 0) {
      close(fd);
    }
  }
}

// Serves buffered lines first and reads more only when pending_ holds no newline. Output
// "12\n13\n4" yields "12", "13", then the unfinished "4" at the end, then false.
bool Child::readLine(std::string& line) {
  for (;;) {
    const std::size_t end = pending_.find('\n');
    if (end != std::string::npos) {
      line = pending_.substr(0, end);
      pending_.erase(0, end + 1);
      return true;
    }
    char buffer[512];
    const ssize_t got = stdoutPipe_ >= 0 ? read(stdoutPipe_, buffer, sizeof buffer) : 0;
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      line = pending_;
      pending_.clear();
      return !line.empty();
    }
    pending_.append(buffer, static_cast<std::size_t>(got));
  }
}

void Child::signal(int sig) {
  if (pid_ > 0) {
    kill(pid_, sig);
  }
}

int Child::wait() {
  int status = -1;
  if (pid_ > 0) {
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // A reaped pid can be reused by the system, so forgetting it keeps a later signal() from
    // hitting another process. A second wait() returns -1.
    pid_ = -1;
  }
  return status;
}

std::string Child::stdoutText() const { return readAll(stdoutFile_); }

std::string Child::stderrText() const { return readAll(stderrFile_); }

ChildResult runChild(const ChildOptions& options) {
  Child child(options);
  ChildResult result;
  if (!child.started()) {
    result.err = child.startError();
    return result;
  }
  result.status = child.wait();
  result.out = child.stdoutText();
  result.err = child.stderrText();
  return result;
}

std::string describeStatus(int status) {
  if (status == -1) {
    return "not started";
  }
  if (WIFEXITED(status)) {
    return "exited with " + std::to_string(WEXITSTATUS(status));
  }
  if (WIFSIGNALED(status)) {
    return "killed by signal " + std::to_string(WTERMSIG(status)) + " (" +
           strsignal(WTERMSIG(status)) + ")";
  }
  return "wait status " + std::to_string(status);
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      end = text.size();
    }
    if (end > start) {
      lines.push_back(text.substr(start, end - start));
    }
    start = end + 1;
  }
  return lines;
}

}  // namespace faults
