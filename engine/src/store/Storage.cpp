#include "engine/Storage.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "StoreDatabase.h"
#include "engine/Context.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

namespace {
// Opening runs on the caller's thread (the game's, before or between frames), so a lock held by
// another program is waited for only briefly: two waits of this length fit in a frame.
constexpr int kOpeningBusyMilliseconds = 4;
// While the file stays locked, the writer thread tries again this often.
constexpr int kRetryBusyMilliseconds = 200;
constexpr std::chrono::milliseconds kRetryPause{300};
}  // namespace

struct KeyValueStore::State {
  enum class Mode {
    Open,        // the file is in use; writes are queued to the writer
    Waiting,     // another program holds the file locked; the writer tries again
    MemoryOnly,  // no file, for the rest of the store's life
  };

  std::string path;
  // Set before the writer starts, or by the writer itself once a locked file comes free, and
  // dropped after it ends; used by the writer alone in between.
  std::unique_ptr<store::StoreDatabase> database;

  mutable std::mutex mutex;
  Mode mode = Mode::MemoryOnly;
  store::Values values;
  std::deque<std::pair<std::string, int>> queue;
  std::uint64_t queued = 0;
  std::uint64_t finished = 0;
  bool stopping = false;
  std::condition_variable wakeWriter;
  std::condition_variable wroteOne;

  std::atomic<int> failed{0};
  std::set<std::string> reportedFailures;  // writer thread only
  std::thread writer;

  void runWriter();
  bool awaitFile(std::unique_lock<std::mutex>& lock);
  void commit(const std::string& key, int value);
};

// Values read now could replace ones the locked file holds, so nothing is taken from the file
// once a value has been written: the first write while waiting ends the wait (setInteger).
bool KeyValueStore::State::awaitFile(std::unique_lock<std::mutex>& lock) {
  while (mode == Mode::Waiting) {
    lock.unlock();
    store::Values loaded;
    bool inUse = false;
    std::unique_ptr<store::StoreDatabase> opened =
        store::StoreDatabase::open(path, loaded, kRetryBusyMilliseconds, inUse);
    lock.lock();
    if (mode != Mode::Waiting) {
      break;
    }
    if (opened) {
      database = std::move(opened);
      values = std::move(loaded);
      mode = Mode::Open;
      log(LogLevel::Info, "store", "store file '%s' is free again; its values are loaded",
          path.c_str());
      break;
    }
    if (!inUse) {
      mode = Mode::MemoryOnly;  // the open said why
      break;
    }
    if (stopping) {
      break;
    }
    wakeWriter.wait_for(lock, kRetryPause, [this] { return stopping || mode != Mode::Waiting; });
  }
  return mode == Mode::Open;
}

void KeyValueStore::State::runWriter() {
  std::unique_lock lock(mutex);
  if (!awaitFile(lock)) {
    return;
  }
  for (;;) {
    wakeWriter.wait(lock, [this] { return stopping || !queue.empty(); });
    if (queue.empty()) {
      return;  // stopping, and everything queued has been written
    }
    auto [key, value] = std::move(queue.front());
    queue.pop_front();
    lock.unlock();
    commit(key, value);
    lock.lock();
    ++finished;
    wroteOne.notify_all();
  }
}

void KeyValueStore::State::commit(const std::string& key, int value) {
  const std::string failure = database->write(key, value);
  if (failure.empty()) {
    return;
  }
  failed.fetch_add(1);
  // A full disk fails every write the same way; one line says it.
  if (reportedFailures.insert(failure).second) {
    log(LogLevel::Error, "store",
        "cannot save '%s' in store file '%s' (%s); the value is kept in memory only", key.c_str(),
        path.c_str(), failure.c_str());
  }
}

KeyValueStore::KeyValueStore(std::string filePath) : KeyValueStore(std::move(filePath), true) {}

KeyValueStore::KeyValueStore(std::string filePath, bool useFile)
    : state_(std::make_unique<State>()) {
  state_->path = std::move(filePath);
  if (!useFile) {
    return;
  }
  bool inUse = false;
  state_->database =
      store::StoreDatabase::open(state_->path, state_->values, kOpeningBusyMilliseconds, inUse);
  if (state_->database) {
    state_->mode = State::Mode::Open;
  } else if (inUse) {
    state_->mode = State::Mode::Waiting;
    log(LogLevel::Error, "store",
        "store file '%s' is locked by another program; its values are read once it is free, "
        "and kept in memory until then",
        state_->path.c_str());
  } else {
    return;
  }
  // The writer logs into the log of the context that opened the store.
  state_->writer = std::thread([state = state_.get(), owner = &Context::current()] {
    Context::Scope scope(*owner);
    state->runWriter();
  });
}

KeyValueStore::~KeyValueStore() {
  if (state_->writer.joinable()) {
    {
      std::lock_guard lock(state_->mutex);
      state_->stopping = true;
    }
    state_->wakeWriter.notify_one();
    state_->writer.join();
  }
}

int KeyValueStore::getInteger(std::string_view key, int defaultValue) const {
  std::lock_guard lock(state_->mutex);
  const auto found = state_->values.find(key);
  return found != state_->values.end() ? found->second : defaultValue;
}

void KeyValueStore::setInteger(std::string_view key, int value) {
  bool endedTheWait = false;
  {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->values.find(key);
    if (found != state_->values.end()) {
      found->second = value;
    } else {
      state_->values.emplace(std::string(key), value);
    }
    if (state_->mode == State::Mode::Open) {
      state_->queue.emplace_back(std::string(key), value);
      ++state_->queued;
    } else if (state_->mode == State::Mode::Waiting) {
      state_->mode = State::Mode::MemoryOnly;
      endedTheWait = true;
    } else {
      return;
    }
  }
  state_->wakeWriter.notify_one();
  if (endedTheWait) {
    log(LogLevel::Error, "store",
        "store file '%s' is still locked by another program; keeping values in memory only and "
        "leaving the file as it is",
        state_->path.c_str());
  }
}

std::map<std::string, int> KeyValueStore::allIntegers() const {
  std::lock_guard lock(state_->mutex);
  return {state_->values.begin(), state_->values.end()};
}

void KeyValueStore::flush() {
  std::unique_lock lock(state_->mutex);
  const std::uint64_t target = state_->queued;
  state_->wroteOne.wait(lock, [this, target] { return state_->finished >= target; });
}

const std::string& KeyValueStore::getFilePath() const { return state_->path; }

bool KeyValueStore::isPersistent() const {
  std::lock_guard lock(state_->mutex);
  return state_->mode == State::Mode::Open;
}

bool KeyValueStore::isWaitingForFile() const {
  std::lock_guard lock(state_->mutex);
  return state_->mode == State::Mode::Waiting;
}

int KeyValueStore::failedWrites() const { return state_->failed.load(); }

KeyValueStore& KeyValueStore::shared() { return Context::current().store(); }

void KeyValueStore::closeShared() { Context::current().closeStore(); }

std::unique_ptr<KeyValueStore> KeyValueStore::openInWritableDir() {
  // A refused directory has said so already; the store then lives in memory without a word.
  const bool safe = files::writableDirIsSafe();
  return std::unique_ptr<KeyValueStore>(
      new KeyValueStore(files::getWritableDir() + kFileName, safe));
}

}  // namespace engine
