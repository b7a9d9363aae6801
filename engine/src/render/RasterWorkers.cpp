#include "RasterWorkers.h"

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/Log.h"

namespace engine::raster {

namespace {

constexpr int kMostThreads = 4;

int threadsFromEnvironment() {
  if (const char* text = std::getenv("QT_RASTER_THREADS"); text != nullptr && *text != '\0') {
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end == '\0' && value >= 1 && value <= 64) {
      return static_cast<int>(value);
    }
    log(LogLevel::Error, "raster",
        "QT_RASTER_THREADS='%s' is not a number of threads from 1 to 64; using the usable cores",
        text);
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(static_cast<int>(cores), 1, kMostThreads);
}

}  // namespace

struct Workers::State {
  // Held by the thread whose frame the workers draw: contexts on other threads wait their turn.
  std::mutex caller;
  std::mutex mutex;
  std::condition_variable wake;  // a new job, or stop
  std::condition_variable idle;  // a worker left a job
  std::vector<std::thread> threads;
  bool stopping = false;
  std::uint64_t generation = 0;
  int active = 0;  // workers inside a job

  // The job, changed only under the mutex while no worker is inside one.
  void (*job)(const void*, int) = nullptr;
  const void* context = nullptr;
  int bands = 0;
  std::atomic<int> next{0};
  std::atomic<int> done{0};

  void work(void (*job)(const void*, int), const void* context, int bands) {
    for (int band = next.fetch_add(1); band < bands; band = next.fetch_add(1)) {
      job(context, band);
      done.fetch_add(1);
    }
  }

  void loop() {
    std::uint64_t seen = 0;
    std::unique_lock lock(mutex);
    while (true) {
      wake.wait(lock, [&] { return stopping || generation != seen; });
      if (stopping) {
        return;
      }
      seen = generation;
      ++active;
      const auto ownJob = job;
      const void* const ownContext = context;
      const int ownBands = bands;
      lock.unlock();
      work(ownJob, ownContext, ownBands);
      lock.lock();
      --active;
      idle.notify_all();
    }
  }
};

Workers& Workers::shared() {
  // Made on first use and kept for the life of the process. Games side by side are threads
  // now, but a program that forks and draws in the child still works (the desktop window is
  // tried in a child by tests, to keep the video libraries out of their leak checks): a forked
  // child has none of the parent's threads, and may have copied their state in the middle of a
  // change, so it forgets the parent's workers (leaving them as they are) and makes its own.
  // Contexts on several threads may draw their first frames at once: one of them makes them.
  static pthread_mutex_t making = PTHREAD_MUTEX_INITIALIZER;
  static Workers* workers = nullptr;
  static const bool forgottenInChildren = pthread_atfork(nullptr, nullptr, [] {
                                            making = PTHREAD_MUTEX_INITIALIZER;
                                            workers = nullptr;
                                          }) == 0;
  (void)forgottenInChildren;
  pthread_mutex_lock(&making);
  if (workers == nullptr) {
    workers = new Workers();
  }
  Workers& made = *workers;
  pthread_mutex_unlock(&making);
  return made;
}

Workers::Workers() : state_(new State) { start(threadsFromEnvironment()); }

void Workers::setThreads(int threads) {
  std::lock_guard turn(state_->caller);
  threads = std::max(threads, 1);
  if (threads != threads_.load()) {
    stop();
    start(threads);
  }
}

void Workers::start(int threads) {
  threads_ = threads;
  state_->stopping = false;
  for (int i = 1; i < threads; ++i) {
    state_->threads.emplace_back([this] { state_->loop(); });
  }
}

void Workers::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (std::thread& thread : state_->threads) {
    thread.join();
  }
  state_->threads.clear();
}

void Workers::run(int bands, void (*job)(const void*, int), const void* context) {
  std::lock_guard turn(state_->caller);
  if (threads_.load() <= 1 || bands <= 1) {
    for (int band = 0; band < bands; ++band) {
      job(context, band);
    }
    return;
  }
  State& s = *state_;
  std::unique_lock lock(s.mutex);
  s.idle.wait(lock, [&] { return s.active == 0; });
  s.job = job;
  s.context = context;
  s.bands = bands;
  s.next.store(0);
  s.done.store(0);
  ++s.generation;
  lock.unlock();
  s.wake.notify_all();
  s.work(job, context, bands);
  lock.lock();
  s.idle.wait(lock, [&] { return s.done.load() == bands && s.active == 0; });
}

}  // namespace engine::raster
