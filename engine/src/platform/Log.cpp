#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "engine/Context.h"

namespace engine {

namespace {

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
  // One line at a time: the store's writer logs from its own thread.
  Context& context = Context::current();
  std::lock_guard lock(context.logMutex());
  if (context.logSink()) {
    context.logSink()(level, tag, buffer);
    return;
  }
  std::fprintf(stderr, "quarterturn %s [%s] %s\n", levelName(level), tag, buffer);
}

void setLogSink(LogSink newSink) {
  Context& context = Context::current();
  std::lock_guard lock(context.logMutex());
  context.logSink() = std::move(newSink);
}

}  // namespace engine
