#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

#include "engine/Context.h"

namespace engine {

namespace {

// Set while this thread is inside a sink: a sink that logs would otherwise wait on itself.
thread_local bool insideSink = false;

struct InsideSink {
  InsideSink() { insideSink = true; }
  ~InsideSink() { insideSink = false; }
  InsideSink(const InsideSink&) = delete;
  InsideSink& operator=(const InsideSink&) = delete;
};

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
  if (!insideSink) {
    // One line at a time: the store's writer logs from its own thread, and another thread may
    // replace the sink meanwhile.
    Context& context = Context::current();
    std::lock_guard lock(context.logMutex());
    if (context.logSink()) {
      const InsideSink inside;
      context.logSink()(level, tag, buffer);
      return;
    }
  }
  std::fprintf(stderr, "quarterturn %s [%s] %s\n", levelName(level), tag, buffer);
}

void setLogSink(LogSink newSink) {
  Context& context = Context::current();
  LogSink old;
  {
    std::lock_guard lock(context.logMutex());
    old = std::exchange(context.logSink(), std::move(newSink));
  }
  // Destroyed outside the lock: whatever the old sink held may log on its way out.
}

}  // namespace engine
