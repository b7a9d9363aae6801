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
// Lines from any thread reach the sink one at a time, and once setLogSink returns the old sink
// is called no more. A line logged from inside a sink goes to stderr; a sink must not call
// setLogSink.
void setLogSink(LogSink sink);

}  // namespace engine
