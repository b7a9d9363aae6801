#include "engine/Log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <utility>

namespace engine {

namespace {
// Lines come from any thread (the store's writer reports its failures) while another thread may
// install or remove the sink, so the sink is read, called and replaced under one lock.
struct Installed {
  std::mutex mutex;
  LogSink sink;
};

Installed& installed() {
  // Never destroyed: objects torn down at exit (the store draining its last writes) still log.
  static Installed* state = new Installed;
  return *state;
}

// Set while this thread is inside the sink: a sink that logs would otherwise wait on itself.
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
    Installed& state = installed();
    std::lock_guard lock(state.mutex);
    if (state.sink) {
      const InsideSink inside;
      state.sink(level, tag, buffer);
      return;
    }
  }
  std::fprintf(stderr, "quarterturn %s [%s] %s\n", levelName(level), tag, buffer);
}

void setLogSink(LogSink newSink) {
  Installed& state = installed();
  LogSink old;
  {
    std::lock_guard lock(state.mutex);
    old = std::exchange(state.sink, std::move(newSink));
  }
  // Destroyed outside the lock: whatever the old sink held may log on its way out.
}

}  // namespace engine
