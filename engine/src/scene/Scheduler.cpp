/*
 * Drives per-frame work: one manager calls node updates and keyed timers, the other steps actions
 * on their target nodes. Each keeps a main list that its pass walks and a side list for what is
 * added while the pass runs. Removal only nulls an entry's pointer and raises a flag; after the
 * walk the lists are compacted and the side list is appended, so callbacks may add and remove
 * freely. Nodes are held by plain pointers, retained only around a call, so a node's entries must
 * be removed before it is destroyed.
 */
#include "engine/Scheduler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Actions.h"
#include "engine/Log.h"
#include "engine/Node.h"

namespace engine {

namespace {
// Slack for rounding in summed frame times: ten double steps of 0.1 add up to just under 1, and
// without it a one-second timer would wait for an eleventh frame.
constexpr double kEpsilon = 1e-6;

bool sameKey(const std::array<char, 32>& stored, std::string_view key) {
  return std::string_view(stored.data()) == key;
}
}  // namespace

// --- Scheduler ----------------------------------------------------------------------------

void Scheduler::add(Entry entry) { (updating_ ? added_ : entries_).push_back(std::move(entry)); }

void Scheduler::scheduleUpdate(Node* node) {
  // Both lists are searched, so asking twice within one pass still leaves a single update entry.
  for (const std::vector<Entry>* list : {&entries_, &added_}) {
    for (const Entry& e : *list) {
      if (e.node == node && !e.isTimer) {
        return;
      }
    }
  }
  Entry entry;
  entry.node = node;
  add(std::move(entry));
}

void Scheduler::unscheduleUpdate(Node* node) {
  for (std::vector<Entry>* list : {&entries_, &added_}) {
    for (Entry& e : *list) {
      if (e.node == node && !e.isTimer) {
        e.node = nullptr;
        needsCompaction_ = true;
      }
    }
  }
}

// Dead entries have a null node and so never match a real one. The pointer returned is good only
// until its list next grows or is compacted.
Scheduler::Entry* Scheduler::findTimer(Node* node, std::string_view key) {
  for (std::vector<Entry>* list : {&entries_, &added_}) {
    for (Entry& e : *list) {
      if (e.node == node && e.isTimer && sameKey(e.key, key)) {
        return &e;
      }
    }
  }
  return nullptr;
}

void Scheduler::schedule(Node* node, std::function<void(float)> callback, float interval,
                         std::string_view key) {
  // One byte is kept for the terminator that sameKey relies on. Keys that agree in their first 31
  // bytes end up naming the same timer.
  if (key.size() >= sizeof(Entry::key)) {
    log(LogLevel::Error, "scheduler", "timer key '%.*s' is longer than 31 characters",
        static_cast<int>(key.size()), key.data());
    key = key.substr(0, sizeof(Entry::key) - 1);
  }
  // A NaN or infinite interval would never compare as reached, so the timer would never fire. Zero
  // is valid and fires once in each pass.
  if (!std::isfinite(interval) || interval < 0) {
    log(LogLevel::Error, "scheduler", "timer '%.*s' has a bad interval %f; using 0",
        static_cast<int>(key.size()), key.data(), static_cast<double>(interval));
    interval = 0;
  }
  // Replacing a running timer must not destroy the function it may be executing right now.
  if (Entry* existing = findTimer(node, key)) {
    existing->node = nullptr;
    needsCompaction_ = true;
  }
  Entry entry;
  entry.node = node;
  entry.isTimer = true;
  entry.callback = std::move(callback);
  entry.interval = interval;
  std::memcpy(entry.key.data(), key.data(), key.size());
  entry.key[key.size()] = '\0';
  add(std::move(entry));
}

void Scheduler::unschedule(Node* node, std::string_view key) {
  if (Entry* existing = findTimer(node, key)) {
    existing->node = nullptr;
    needsCompaction_ = true;
  }
}

void Scheduler::unscheduleAll(Node* node) {
  for (std::vector<Entry>* list : {&entries_, &added_}) {
    for (Entry& e : *list) {
      if (e.node == node) {
        e.node = nullptr;
        needsCompaction_ = true;
      }
    }
  }
}

void Scheduler::clear() {
  if (updating_) {
    // The running pass holds a reference into entries_, so its entries are only marked dead;
    // added_ is not being walked and can be emptied at once.
    for (Entry& e : entries_) e.node = nullptr;
    added_.clear();
    needsCompaction_ = true;
    return;
  }
  entries_.clear();
  added_.clear();
}

int Scheduler::size() const {
  int live = 0;
  for (const std::vector<Entry>* list : {&entries_, &added_}) {
    for (const Entry& e : *list) {
      live += e.node != nullptr ? 1 : 0;
    }
  }
  return live;
}

bool Scheduler::hasUpdate(const Node* node) const {
  for (const std::vector<Entry>* list : {&entries_, &added_}) {
    for (const Entry& e : *list) {
      // Without the null test, a null node would match the dead entries awaiting compaction.
      if (e.node == node && node != nullptr && !e.isTimer) {
        return true;
      }
    }
  }
  return false;
}

void Scheduler::update(double dt) {
  updating_ = true;
  // No entry is added to or erased from entries_ during the pass, so references stay valid
  // even while a callback schedules or unschedules.
  for (Entry& e : entries_) {
    // Copied because the callback may null e.node by unscheduling itself; the release below must
    // still reach the node that was retained.
    Node* node = e.node;
    // Timers of a node that is not running gain no time, so they resume where they stopped.
    if (node == nullptr || !node->isRunning()) {
      continue;
    }
    node->retain();
    if (!e.isTimer) {
      node->update(static_cast<float>(dt));
    } else {
      e.elapsed += dt;
      if (e.elapsed + kEpsilon >= e.interval) {
        const double fired = e.elapsed;
        // With an interval of 0.5 and 1.3 elapsed, the callback gets 1.3 once; 0.8 is left after
        // the subtraction and fmod cuts it to 0.3, so the next firing is due 0.2 later.
        e.elapsed -= e.interval;
        if (e.elapsed >= e.interval) {
          // After a long frame, fire once now and keep only the phase, not a backlog.
          e.elapsed = e.interval > 0 ? std::fmod(e.elapsed, e.interval) : 0;
        }
        e.callback(static_cast<float>(fired));
      }
    }
    node->release();
  }
  updating_ = false;
  if (needsCompaction_) {
    compact();
  }
  for (Entry& e : added_) {
    if (e.node != nullptr) {
      entries_.push_back(std::move(e));
    }
  }
  added_.clear();
}

void Scheduler::compact() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.node == nullptr; }),
                 entries_.end());
  added_.erase(std::remove_if(added_.begin(), added_.end(),
                              [](const Entry& e) { return e.node == nullptr; }),
               added_.end());
  needsCompaction_ = false;
}

// --- ActionManager ------------------------------------------------------------------------

void ActionManager::add(Action* action, Node* target) {
  // This reference belongs to the manager and is given up when the action finishes, is removed or
  // is cleared.
  action->retain();
  (updating_ ? added_ : entries_).push_back({action, target});
}

void ActionManager::removeAll(Node* target) {
  for (std::vector<Entry>* list : {&entries_, &added_}) {
    for (Entry& e : *list) {
      if (e.target == target && e.action != nullptr) {
        Action* action = e.action;
        // The entry is emptied before stop() runs, so a nested removal from there cannot find the
        // action and release it a second time.
        e.action = nullptr;
        action->stop();
        action->release();
        needsCompaction_ = true;
      }
    }
  }
}

void ActionManager::remove(Action* action) {
  for (std::vector<Entry>* list : {&entries_, &added_}) {
    for (Entry& e : *list) {
      if (e.action == action && action != nullptr) {
        e.action = nullptr;
        action->stop();
        action->release();
        needsCompaction_ = true;
        return;
      }
    }
  }
}

int ActionManager::count(const Node* target) const {
  int n = 0;
  for (const std::vector<Entry>* list : {&entries_, &added_}) {
    for (const Entry& e : *list) {
      n += e.action != nullptr && e.target == target ? 1 : 0;
    }
  }
  return n;
}

int ActionManager::size() const {
  int n = 0;
  for (const std::vector<Entry>* list : {&entries_, &added_}) {
    for (const Entry& e : *list) {
      n += e.action != nullptr ? 1 : 0;
    }
  }
  return n;
}

void ActionManager::clear() {
  for (std::vector<Entry>* list : {&entries_, &added_}) {
    for (Entry& e : *list) {
      if (e.action != nullptr) {
        Action* action = e.action;
        e.action = nullptr;
        action->stop();
        action->release();
      }
    }
  }
  // During a pass the flag alone is set, since compacting now would shift the entries update() is
  // indexing.
  needsCompaction_ = true;
  if (!updating_) {
    compact();
  }
}

void ActionManager::update(double dt) {
  updating_ = true;
  for (size_t i = 0; i < entries_.size(); ++i) {
    Action* action = entries_[i].action;
    Node* target = entries_[i].target;
    if (action == nullptr || !target->isRunning()) {
      continue;
    }
    // A callback may stop this action or free its node; both stay alive until the step returns.
    action->retain();
    target->retain();
    action->step(dt);
    // If the step removed this action, its entry is already null and the manager's reference is
    // gone; releasing here again would drop one that belongs to someone else.
    if (action->isDone() && entries_[i].action == action) {
      entries_[i].action = nullptr;
      action->release();
      needsCompaction_ = true;
    }
    target->release();
    action->release();
  }
  updating_ = false;
  if (needsCompaction_) {
    compact();
  }
  for (const Entry& e : added_) {
    if (e.action != nullptr) {
      entries_.push_back(e);
    }
  }
  added_.clear();
}

void ActionManager::compact() {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [](const Entry& e) { return e.action == nullptr; }),
                 entries_.end());
  added_.erase(std::remove_if(added_.begin(), added_.end(),
                              [](const Entry& e) { return e.action == nullptr; }),
               added_.end());
  needsCompaction_ = false;
}

}  // namespace engine
