/*
 * Replays recorded runs without a player and judges whether they reach the end they claim. A job
 * passes from submit through a queue guarded by the mutex to one worker, which runs verifyRun and
 * answers through the job's future. A worker keeps one engine context and environment for all its
 * jobs. Destroying the pool refuses new jobs but finishes the queued ones before joining.
 */
#include "Verifier.h"

#include "GameScene.h"
#include "GameSession.h"
#include "OffscreenEnvironment.h"
#include "Outcome.h"
#include "ReplayRecorder.h"
#include "engine/Context.h"

namespace server {

Verdict verifyRun(const tools::Replay& replay) {
  Verdict verdict;
  tools::SessionSettings settings;
  settings.width = replay.header.width;
  settings.height = replay.header.height;
  settings.startSecond = replay.header.startSecond;
  // Every record the game keeps is set, so that nothing an earlier run left in this worker's
  // store can play a part.
  for (const char* key : tools::kRecordKeys) {
    const auto given = replay.header.records.find(key);
    settings.records[key] = given == replay.header.records.end() ? 0 : given->second;
  }
  tools::GameSession session(settings);
  if (!session.launched()) {
    verdict.detail = "the game did not launch";
    return verdict;
  }
  tools::ReplayFeeder feeder(replay);
  double dt = 0;
  while (feeder.next(dt)) {
    session.director().stepFrame(dt);
  }
  // The outcome is read only once next() has returned false, when all frames have been stepped.
  const tools::RunOutcome& outcome = *feeder.outcome();
  if (outcome.games.size() == 1) {
    verdict.score = outcome.games.front().score;
  }
  const std::string difference = replay.end ? tools::firstDifference(*replay.end, outcome) : "";
  const GameScene* game = session.game();
  // The order decides the result: a claimed score of 500 against a replayed 480 is ScoreDiffers
  // even though other differences may exist, and Unfinished is reached only when nothing differs.
  if (!replay.end) {
    verdict.result = Verdict::Result::Failed;
    verdict.detail = "the replay has no end record";
  } else if (replay.end->games.size() == 1 && outcome.games.size() == 1 &&
             replay.end->games.front().score != outcome.games.front().score) {
    verdict.result = Verdict::Result::ScoreDiffers;
    verdict.detail = difference;
  } else if (!difference.empty()) {
    verdict.result = Verdict::Result::Diverged;
    verdict.detail = difference;
  } else if (game == nullptr || !game->m_gameover_animation) {
    verdict.result = Verdict::Result::Unfinished;
    verdict.detail = "the replay stops before the game's end";
  } else {
    verdict.result = Verdict::Result::Reproduced;
  }
  return verdict;
}

// threads_ is the last member declared, so the mutex, queue and flag exist before the first worker
// touches them.
VerifierPool::VerifierPool(int workers, std::size_t queueCapacity) : capacity_(queueCapacity) {
  threads_.reserve(static_cast<std::size_t>(workers));
  for (int i = 0; i < workers; ++i) {
    threads_.emplace_back([this] { work(); });
  }
}

VerifierPool::~VerifierPool() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex so that a worker between testing the condition and falling asleep cannot
    // miss the wake-up.
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) {
    thread.join();
  }
}

std::optional<std::future<Verdict>> VerifierPool::submit(
    std::shared_ptr<const tools::Replay> replay) {
  std::lock_guard lock(mutex_);
  // Only waiting jobs count: with 4 workers and a capacity of 10, up to 14 runs can be in hand.
  if (queue_.size() >= capacity_ || stopping_) {
    return std::nullopt;
  }
  Job job;
  job.replay = std::move(replay);
  // The future has to be taken before the job is moved into the queue.
  std::future<Verdict> verdict = job.verdict.get_future();
  queue_.push_back(std::move(job));
  wake_.notify_one();
  return verdict;
}

void VerifierPool::work() {
  engine::Context context;
  engine::Context::Scope current(context);
  tools::OffscreenEnvironment environment(false);
  while (true) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // An empty queue gets past the wait only when stopping.
      if (queue_.empty()) {
        return;
      }
      job = std::move(queue_.front());
      queue_.pop_front();
    }
    // The lock is released by now, so other workers can replay at the same time. An exception
    // becomes a Failed verdict, the default result, and the worker carries on.
    try {
      job.verdict.set_value(verifyRun(*job.replay));
    } catch (const std::exception& error) {
      Verdict failed;
      failed.detail = error.what();
      job.verdict.set_value(failed);
    }
  }
}

}  // namespace server
