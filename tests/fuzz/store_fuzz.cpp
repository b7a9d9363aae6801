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

// A folder of its own for each input, removed afterwards: libFuzzer ends its processes without
// running exit handlers, and only a crash should leave files behind (the store as it crashed).
class Folder {
 public:
  Folder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string name = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
                       "/quarterturn-fuzz-store-XXXXXX";
    if (mkdtemp(name.data()) == nullptr) {
      std::perror(name.c_str());
      std::abort();
    }
    path_ = name;
  }
  ~Folder() { std::filesystem::remove_all(path_); }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  int setAsideCount() const {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
      count += entry.path().filename().string().find(".damaged-") != std::string::npos;
    }
    return count;
  }

 private:
  std::filesystem::path path_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // A damaged file is logged at every opening, thousands of times a second here.
  engine::setLogSink([](engine::LogLevel, const std::string&, const std::string&) {});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Folder folder;
  const std::string path = (folder.path() / engine::KeyValueStore::kFileName).string();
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
    const int setAsideBefore = folder.setAsideCount();
    const engine::KeyValueStore again(path);
    const int read = again.getInteger(kKey, -1);
    if (read != kValue && folder.setAsideCount() == setAsideBefore) {
      std::fprintf(stderr, "the store said it saved %s = %d; opened again it reads %d\n", kKey,
                   kValue, read);
      std::abort();
    }
  }
  return 0;
}
