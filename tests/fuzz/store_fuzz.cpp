// Any bytes as the store file. Opening it never crashes or hangs, and a value the store says it
// has saved is there when the file is opened again, unless that opening found the file damaged
// and set it aside (which it logs).
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/Log.h"
#include "engine/Storage.h"

namespace {

constexpr const char* kKey = "BEST_SCORE";
constexpr int kValue = 271828;

// A folder of this process's own, emptied after every input.
const std::filesystem::path& folder() {
  static const std::filesystem::path made = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                       "/quarterturn-fuzz-store-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      std::perror(name.c_str());
      std::abort();
    }
    std::atexit([] { std::filesystem::remove_all(folder()); });
    return std::filesystem::path(name);
  }();
  return made;
}

int setAsideCount() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    count += entry.path().filename().string().find(".damaged-") != std::string::npos;
  }
  return count;
}

void empty() {
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    std::filesystem::remove_all(entry.path());
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A damaged file is logged at every opening, thousands of times a second here.
  engine::setLogSink([](engine::LogLevel, const std::string&, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string path = (folder() / engine::KeyValueStore::kFileName).string();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out.flush()) {
      std::perror(path.c_str());
      std::abort();
    }
  }
  bool saved = false;
  {
    engine::KeyValueStore store(path);
    (void)store.getInteger(kKey);
    if (store.isPersistent()) {
      store.setInteger(kKey, kValue);
      store.flush();
      saved = store.failedWrites() == 0;
    }
  }
  if (saved) {
    const int setAsideBefore = setAsideCount();
    const engine::KeyValueStore again(path);
    const int read = again.getInteger(kKey, -1);
    if (read != kValue && setAsideCount() == setAsideBefore) {
      std::fprintf(stderr, "the store said it saved %s = %d; opened again it reads %d\n", kKey,
                   kValue, read);
      std::abort();
    }
  }
  empty();
  return 0;
}
