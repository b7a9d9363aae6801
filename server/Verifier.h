#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "ReplayFormat.h"

namespace server {

// What replaying a run showed.
struct Verdict {
  enum class Result {
    Reproduced,  // the same frames, score and board as the run claims, ending on its score panel
    Diverged,    // the replay reached another outcome than the one claimed
    ScoreDiffers,
    Unfinished,  // it reproduced, but the game had not reached its end
    Failed,      // the game could not be run
  };
  Result result = Result::Failed;
  int score = 0;       // the replayed score
  std::string detail;  // the first difference, or what failed
};

// Replays a one-game run with the game's own code in the calling thread's current engine
// context (which has an asset folder and a writable directory) and compares it with the end
// record it claims.
Verdict verifyRun(const tools::Replay& replay);

// A fixed number of threads, each with an engine context and a scratch writable directory of
// its own, replaying runs from a bounded queue.
class VerifierPool {
 public:
  VerifierPool(int workers, std::size_t queueCapacity);
  ~VerifierPool();
  VerifierPool(const VerifierPool&) = delete;
  VerifierPool& operator=(const VerifierPool&) = delete;

  // Nothing when the queue is full: the caller answers "busy" and keeps nothing.
  std::optional<std::future<Verdict>> submit(std::shared_ptr<const tools::Replay> replay);
  int workers() const { return static_cast<int>(threads_.size()); }

 private:
  struct Job {
    std::shared_ptr<const tools::Replay> replay;
    std::promise<Verdict> verdict;
  };
  void work();

  std::size_t capacity_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Job> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace server
