#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>

namespace engine {

namespace {
LogSink& sink() {
  // Never destroyed: objects torn down at exit (the store draining its last writes) still log.
  static LogSink* installed = new LogSink;
  return *installed;
}

const char* levelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug:
      return "debug";
    case LogLevel::Info:
      return "info";
    case LogLevel::Error:
      return "error";
  }
  return "?";
}
}  // namespace

void log(LogLevel level, const char* tag, const char* format, ...) {
  char buffer[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (sink()) {
    sink()(level, tag, buffer);
    return;
  }
  std::fprintf(stderr, "quarterturn %s [%s] %s\n", levelName(level), tag, buffer);
}

void setLogSink(LogSink newSink) { sink() = std::move(newSink); }

}  // namespace engine
