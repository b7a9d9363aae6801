// The store on the page's localStorage: one item per key, under the program's prefix, read
// whole when the store opens and written through at every change (a write is a few
// microseconds; the browser makes it last). Storage the page may not use (denied, private
// modes) or that is full leaves the values in memory, said once, and play goes on.

#include <emscripten/emscripten.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <map>
#include <string>

#include "engine/Context.h"
#include "engine/Log.h"
#include "engine/Storage.h"

namespace engine {

namespace {

constexpr const char* kTag = "store";
constexpr const char* kPrefix = "quarterturn/";
// The game's keys are short names; anything longer or with control bytes was not written by it.
constexpr size_t kLongestKey = 128;
constexpr size_t kLongestValue = 12;

// Every item under the prefix as "key\tvalue\n" lines, in a buffer the caller frees; null when
// the page may not use its storage.
// clang-format off
EM_JS(char*, qt_store_read_all, (const char* prefixPointer), {
  var prefix = UTF8ToString(prefixPointer);
  var text = "";
  var printable = function(value) {
    for (var c = 0; c < value.length; ++c) {
      if (value.charCodeAt(c) < 32) {
        return false;
      }
    }
    return true;
  };
  try {
    var storage = window.localStorage;
    for (var i = 0; i < storage.length; ++i) {
      var name = storage.key(i);
      if (name === null || name.indexOf(prefix) !== 0) {
        continue;
      }
      var value = storage.getItem(name);
      if (value === null || !printable(name) || !printable(value)) {
        continue;
      }
      text += name.substring(prefix.length) + "\t" + value + "\n";
    }
  } catch (e) {
    return 0;
  }
  var size = lengthBytesUTF8(text) + 1;
  var buffer = _malloc(size);
  stringToUTF8(text, buffer, size);
  return buffer;
});
// clang-format on

// 1 when stored, 0 when the storage refused it (full, or taken away).
// clang-format off
EM_JS(int, qt_store_write, (const char* prefixPointer, const char* keyPointer, int value), {
  try {
    window.localStorage.setItem(UTF8ToString(prefixPointer) + UTF8ToString(keyPointer),
                                String(value));
    return 1;
  } catch (e) {
    return 0;
  }
});
// clang-format on

bool parseValue(const std::string& text, int& value) {
  if (text.empty() || text.size() > kLongestValue) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long parsed = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < INT_MIN || parsed > INT_MAX) {
    return false;
  }
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace

struct KeyValueStore::State {
  std::string path;
  bool persistent = false;
  int failed = 0;
  std::map<std::string, int, std::less<>> values;

  void load() {
    char* text = qt_store_read_all(kPrefix);
    if (text == nullptr) {
      log(LogLevel::Error, kTag,
          "the page may not use its storage (%s); records are kept in memory only", path.c_str());
      return;
    }
    persistent = true;
    const std::string all(text);
    std::free(text);
    size_t start = 0;
    while (start < all.size()) {
      size_t end = all.find('\n', start);
      if (end == std::string::npos) {
        end = all.size();
      }
      const std::string line = all.substr(start, end - start);
      start = end + 1;
      const size_t tab = line.find('\t');
      int value = 0;
      if (tab == std::string::npos || tab == 0 || tab > kLongestKey ||
          !parseValue(line.substr(tab + 1), value)) {
        log(LogLevel::Error, kTag, "ignoring the stored item '%s%.*s' of %s: not a record", kPrefix,
            static_cast<int>(std::min(tab, kLongestKey)), line.c_str(), path.c_str());
        continue;
      }
      values[line.substr(0, tab)] = value;
    }
  }
};

KeyValueStore::KeyValueStore(std::string filePath) : KeyValueStore(std::move(filePath), true) {}

KeyValueStore::KeyValueStore(std::string filePath, bool useFile)
    : state_(std::make_unique<State>()) {
  state_->path = std::move(filePath);
  if (useFile) {
    state_->load();
  }
}

KeyValueStore::~KeyValueStore() = default;

int KeyValueStore::getInteger(std::string_view key, int defaultValue) const {
  const auto found = state_->values.find(key);
  return found != state_->values.end() ? found->second : defaultValue;
}

void KeyValueStore::setInteger(std::string_view key, int value) {
  const auto found = state_->values.find(key);
  if (found != state_->values.end()) {
    found->second = value;
  } else {
    state_->values.emplace(std::string(key), value);
  }
  if (!state_->persistent) {
    return;
  }
  const std::string name(key);
  if (qt_store_write(kPrefix, name.c_str(), value) == 0) {
    ++state_->failed;
    state_->persistent = false;
    log(LogLevel::Error, kTag,
        "cannot save '%s' in %s (full or taken away); records are kept in memory only from now",
        name.c_str(), state_->path.c_str());
  }
}

std::map<std::string, int> KeyValueStore::allIntegers() const {
  return {state_->values.begin(), state_->values.end()};
}

// Every write has reached the storage when setInteger returns.
void KeyValueStore::flush() {}

const std::string& KeyValueStore::getFilePath() const { return state_->path; }

bool KeyValueStore::isPersistent() const { return state_->persistent; }

bool KeyValueStore::isWaitingForFile() const { return false; }

int KeyValueStore::failedWrites() const { return state_->failed; }

KeyValueStore& KeyValueStore::shared() { return Context::current().store(); }

void KeyValueStore::closeShared() { Context::current().closeStore(); }

std::unique_ptr<KeyValueStore> KeyValueStore::openInWritableDir() {
  return std::unique_ptr<KeyValueStore>(new KeyValueStore("the page's localStorage", true));
}

}  // namespace engine
