#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "engine/Log.h"

namespace testsupport {

// Collects the engine's log lines while alive (from any thread), then restores stderr.
class LogCapture {
 public:
  struct Line {
    engine::LogLevel level;
    std::string tag;
    std::string text;
  };

  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<Line> lines() const;
  // All captured lines, one per row, for failure messages.
  std::string dump() const;

 private:
  mutable std::mutex mutex_;
  std::vector<Line> lines_;
};

}  // namespace testsupport
