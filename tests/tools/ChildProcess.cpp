#include "ChildProcess.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "engine/Storage.h"

namespace toolstest {

std::optional<std::string> inChildProcess(const std::function<std::string()>& work) {
  // The store's writer thread would not exist in the child, which would then wait for it for
  // ever; each side opens the store again when it needs it.
  engine::KeyValueStore::closeShared();
  int fds[2];
  if (pipe(fds) != 0) {
    return std::nullopt;
  }
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    return std::nullopt;
  }
  if (pid == 0) {
    close(fds[0]);
    const std::string text = work();
    size_t written = 0;
    while (written < text.size()) {
      const ssize_t n = write(fds[1], text.data() + written, text.size() - written);
      if (n <= 0) {
        _exit(2);
      }
      written += static_cast<size_t>(n);
    }
    _exit(0);
  }
  close(fds[1]);
  std::string text;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return std::nullopt;
  }
  return text;
}

}  // namespace toolstest
