#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace faults {

// How to start a second program for a fault test.
struct ChildOptions {
  std::vector<std::string> args;      // args[0] is the path of a program of this build
  std::vector<std::string> setEnv;    // "NAME=VALUE", replacing an inherited NAME
  std::vector<std::string> unsetEnv;  // names dropped from the inherited environment
  bool pipeStdout = false;            // stdout readable line by line while the child runs
  std::optional<uid_t> runAs;         // drop to this user (and its group id) before exec
};

// A child process. Its stderr (and stdout, unless piped) go to anonymous files that are read
// once it has ended, so a chatty child never blocks on a full pipe.
class Child {
 public:
  explicit Child(const ChildOptions& options);
  ~Child();  // kills a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& startError() const { return startError_; }

  // The next line on the piped stdout; false at its end.
  bool readLine(std::string& line);
  void signal(int sig);
  // Waits for the end; returns the raw wait status.
  int wait();

  // Valid after wait().
  std::string stdoutText() const;
  std::string stderrText() const;

 private:
  pid_t pid_ = -1;
  int stdoutPipe_ = -1;
  int stdoutFile_ = -1;
  int stderrFile_ = -1;
  std::string pending_;
  std::string startError_;
};

// Runs a child to its end.
struct ChildResult {
  int status = -1;
  std::string out;
  std::string err;
};
ChildResult runChild(const ChildOptions& options);

// "exited with 2", "killed by signal 9": for failure messages.
std::string describeStatus(int status);

// The non-empty lines of a text.
std::vector<std::string> linesOf(const std::string& text);

}  // namespace faults
