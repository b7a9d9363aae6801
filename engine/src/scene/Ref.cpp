#include "engine/Ref.h"

#include <vector>

#include "engine/Context.h"

namespace engine {

namespace {
std::vector<Ref*>& pool() { return Context::current().releasePool(); }
}  // namespace

void Ref::release() {
  if (--references_ == 0) {
    delete this;
  }
}

Ref* Ref::autorelease() {
  AutoreleasePool::add(this);
  return this;
}

void AutoreleasePool::add(Ref* object) { pool().push_back(object); }

void AutoreleasePool::drain() {
  // Releasing may free objects whose destructors autorelease others; take turns until quiet.
  std::vector<Ref*>& objects = pool();
  while (!objects.empty()) {
    std::vector<Ref*> batch;
    batch.swap(objects);
    for (Ref* object : batch) {
      object->release();
    }
    if (objects.empty()) {
      // Keep the storage so that steady frames do not allocate.
      batch.clear();
      objects.swap(batch);
      break;
    }
  }
}

int AutoreleasePool::pending() { return static_cast<int>(pool().size()); }

}  // namespace engine
