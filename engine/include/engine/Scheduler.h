#pragma once

#include <array>
#include <functional>
#include <string_view>
#include <vector>

namespace engine {

class Node;
class Action;

// Per-frame updates and repeating timers of nodes, in the order they were scheduled. Entries
// added during a pass first run in the next frame; removals take effect at once. Nodes that are
// not running are skipped and keep their place.
class Scheduler {
 public:
  void scheduleUpdate(Node* node);
  void unscheduleUpdate(Node* node);
  void schedule(Node* node, std::function<void(float)> callback, float interval,
                std::string_view key);
  void unschedule(Node* node, std::string_view key);
  void unscheduleAll(Node* node);
  void clear();

  void update(double dt);
  // Number of live entries (per-frame updates and timers).
  int size() const;
  // Whether the node's per-frame update is scheduled (removals take effect at once).
  bool hasUpdate(const Node* node) const;

 private:
  struct Entry {
    Node* node = nullptr;  // null once removed
    bool isTimer = false;
    std::function<void(float)> callback;
    double interval = 0;
    double elapsed = 0;
    std::array<char, 32> key{};
  };
  Entry* findTimer(Node* node, std::string_view key);
  void add(Entry entry);
  void compact();

  std::vector<Entry> entries_;
  std::vector<Entry> added_;  // scheduled during a pass; they join after it
  bool updating_ = false;
  bool needsCompaction_ = false;
};

// Every running action, stepped in the order started. An action started during the pass is
// first stepped in the next frame.
class ActionManager {
 public:
  void add(Action* action, Node* target);
  void removeAll(Node* target);
  void remove(Action* action);
  int count(const Node* target) const;
  int size() const;
  void clear();

  void update(double dt);

 private:
  struct Entry {
    Action* action = nullptr;  // null once removed
    Node* target = nullptr;
  };
  void compact();

  std::vector<Entry> entries_;
  std::vector<Entry> added_;  // started during a pass; first stepped in the next frame
  bool updating_ = false;
  bool needsCompaction_ = false;
};

}  // namespace engine
