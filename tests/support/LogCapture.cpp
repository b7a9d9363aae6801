/*
 * Installs a log sink that appends under a mutex; lines() and dump() take the same mutex and
 * return copies, so they can be called while other threads log.
 */
#include "support/LogCapture.h"

namespace testsupport {

LogCapture::LogCapture() {
  engine::setLogSink(
      [this](engine::LogLevel level, const std::string& tag, const std::string& text) {
        std::lock_guard lock(mutex_);
        lines_.push_back({level, tag, text});
      });
}

// The sink captures this, so it is replaced before the members go.
LogCapture::~LogCapture() { engine::setLogSink({}); }

std::vector<LogCapture::Line> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::string LogCapture::dump() const {
  std::lock_guard lock(mutex_);
  std::string text;
  for (const Line& line : lines_) {
    text += "[" + line.tag + "] " + line.text + "\n";
  }
  return text;
}

}  // namespace testsupport
