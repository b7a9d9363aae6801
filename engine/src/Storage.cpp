#include "engine/Storage.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

#include "StoreDatabase.h"
#include "engine/Files.h"
#include "engine/Log.h"

namespace engine {

struct KeyValueStore::State {
  std::string path;
  // Set before the writer starts and dropped after it ends; used by the writer alone in between.
  std::unique_ptr<store::StoreDatabase> database;

  mutable std::mutex mutex;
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
  void commit(const std::string& key, int value);
};

void KeyValueStore::State::runWriter() {
  std::unique_lock lock(mutex);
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

KeyValueStore::KeyValueStore(std::string filePath) : state_(std::make_unique<State>()) {
  state_->path = std::move(filePath);
  state_->database = store::StoreDatabase::open(state_->path, state_->values);
  if (state_->database) {
    state_->writer = std::thread([state = state_.get()] { state->runWriter(); });
  }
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
  {
    std::lock_guard lock(state_->mutex);
    const auto found = state_->values.find(key);
    if (found != state_->values.end()) {
      found->second = value;
    } else {
      state_->values.emplace(std::string(key), value);
    }
    if (!state_->database) {
      return;
    }
    state_->queue.emplace_back(std::string(key), value);
    ++state_->queued;
  }
  state_->wakeWriter.notify_one();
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

bool KeyValueStore::isPersistent() const { return state_->database != nullptr; }

int KeyValueStore::failedWrites() const { return state_->failed.load(); }

namespace {
// Constant-initialised, so destroyed after everything built at run time: a program that ends
// without closeShared() still drains the queue on its way out.
std::mutex sharedMutex;
std::unique_ptr<KeyValueStore> sharedStore;
}  // namespace

KeyValueStore& KeyValueStore::shared() {
  std::lock_guard lock(sharedMutex);
  if (!sharedStore) {
    sharedStore = std::make_unique<KeyValueStore>(files::getWritableDir() + kFileName);
  }
  return *sharedStore;
}

void KeyValueStore::closeShared() {
  // Drained under the lock, so a shared() meanwhile waits instead of opening the file twice.
  std::lock_guard lock(sharedMutex);
  sharedStore.reset();
}

}  // namespace engine
