/*
 * Points the engine's writable directory and log sink at this object's own for offscreen sessions.
 */
#include "OffscreenEnvironment.h"

#include <cstdio>

#include "engine/Files.h"
#include "engine/Log.h"
#include "engine/Storage.h"

namespace tools {

OffscreenEnvironment::OffscreenEnvironment(bool verbose) {
  engine::KeyValueStore::closeShared();
  engine::files::setWritableDir(dir_.path());
  engine::setLogSink([verbose](engine::LogLevel, const std::string& tag, const std::string& line) {
    if (verbose) {
      std::fprintf(stderr, "%s: %s\n", tag.c_str(), line.c_str());
    }
  });
}

OffscreenEnvironment::~OffscreenEnvironment() {
  // Runs before dir_ is destroyed, so the store closes while its directory still exists.
  engine::KeyValueStore::closeShared();
  engine::setLogSink({});
}

}  // namespace tools
