#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace testsupport {

// Runs `body` in a child that leaves with _exit (the video libraries' own allocations at exit
// are no business of this program's leak check) and returns what it wrote. A pipe, fork or child
// that fails is a test failure, and also marks the text so a comparison of it fails too.
inline std::string inChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "no pipe";
    return "no pipe";
  }
  const pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << "no fork";
    close(fds[0]);
    close(fds[1]);
    return "no fork";
  }
  if (pid == 0) {
    close(fds[0]);
    const std::string text = body();
    const bool sent = write(fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(sent ? 0 : 1);
  }
  close(fds[1]);
  std::string text;
  char buffer[1024];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const bool exited = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  EXPECT_TRUE(exited);
  if (!exited) {
    text += " (the child failed)";
  }
  return text;
}

}  // namespace testsupport
