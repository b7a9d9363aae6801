#pragma once

#include <new>
#include <utility>

namespace engine {

// Reference-counted base of every engine object. A new object holds one reference owned by
// whoever made it; autorelease() hands that reference to the pool that the director drains at
// the end of each frame, so an object nobody retained by then is freed.
class Ref {
 public:
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;

  void retain() { ++references_; }
  void release();
  Ref* autorelease();
  int referenceCount() const { return references_; }

 protected:
  Ref() = default;
  virtual ~Ref() = default;

 private:
  int references_ = 1;
};

// Frees the objects whose reference was handed to the pool. Drained once per frame by the
// director, and by tests that build nodes outside a frame.
class AutoreleasePool {
 public:
  static void add(Ref* object);
  static void drain();
  static int pending();
};

// The creation convention of every engine and game class: a create() allocates the object and
// hands it here; a failed init destroys it and yields null, a successful one hands the object
// to the pool, so it lives past the frame only if somebody (a parent) retains it.
template <class T, class Initialise>
T* finishCreate(T* fresh, Initialise&& initialise) {
  if (fresh == nullptr) {
    return nullptr;
  }
  if (!initialise(fresh)) {
    fresh->release();
    return nullptr;
  }
  fresh->autorelease();
  return fresh;
}

template <class T>
T* finishCreate(T* fresh) {
  return finishCreate(fresh, [](T* object) { return object->init(); });
}

// Keeps one reference for as long as it lives; for engine code holding objects outside the tree.
template <class T>
class RefPtr {
 public:
  RefPtr() = default;
  explicit RefPtr(T* p) : p_(p) {
    if (p_) p_->retain();
  }
  RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
  RefPtr(RefPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  RefPtr& operator=(RefPtr o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~RefPtr() {
    if (p_) p_->release();
  }
  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() { RefPtr().swap(*this); }
  void swap(RefPtr& o) noexcept { std::swap(p_, o.p_); }

 private:
  T* p_ = nullptr;
};

}  // namespace engine
