#pragma once

#include <functional>
#include <string>

namespace engine {

enum class LogLevel { Debug, Info, Error };

// printf-style; one line per call, written to stderr unless the current context has a sink.
void log(LogLevel level, const char* tag, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

using LogSink = std::function<void(LogLevel, const std::string& tag, const std::string& line)>;
// Installs the current context's sink (tests capture lines); an empty sink restores stderr.
void setLogSink(LogSink sink);

}  // namespace engine
