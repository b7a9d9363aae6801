#include "engine/Context.h"

#include <atomic>

#include "engine/Application.h"
#include "engine/Audio.h"
#include "engine/Director.h"
#include "engine/Files.h"
#include "engine/Ref.h"
#include "engine/Scheduler.h"
#include "engine/Storage.h"
#include "engine/Texture.h"
#include "engine/Touch.h"

namespace engine {

namespace {
std::atomic<Context*> programMade{nullptr};
}  // namespace

Context& Context::program() {
  // Never destroyed: code torn down at exit (static destructors that log) may still reach it.
  // Its store is closed on the way out, so its last writes are committed.
  static Context* made = [] {
    auto* context = new Context();
    programMade.store(context);
    return context;
  }();
  static const struct StoreCloser {
    ~StoreCloser() { made->closeStore(); }
  } closer;
  (void)closer;
  return *made;
}

Context* Context::programIfMade() { return programMade.load(); }

Context::Context()
    : textures_(std::make_shared<TextureCache>()),
      audio_(std::make_unique<Audio>()),
      scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionManager>()),
      touches_(std::make_unique<TouchDispatcher>()),
      director_(new Director(*this)) {
  const Context* maker = currentOnThisThread_ != nullptr ? currentOnThisThread_ : programIfMade();
  if (maker != nullptr) {
    assetRoot_ = maker->assetRoot_;
  }
}

Context::Context(Context& other, Shares shares) : Context() {
  if (other.madeOn_ != madeOn_) {
    return;
  }
  textures_ = other.textures_;
  if (shares == Shares::TexturesAndStore) {
    storeOf_ = other.storeOf_ != nullptr ? other.storeOf_ : &other;
  }
}

Context::~Context() {
  Scope scope(*this);  // what is torn down below may still ask for its context
  director_->reset();
  AutoreleasePool::drain();
  while (!madeLocals_.empty()) {
    // The last made first: a later value may refer to an earlier one.
    locals_[madeLocals_.back()].reset();
    madeLocals_.pop_back();
  }
  serial_ = nextSerial();  // what a thread remembers of the values just dropped is stale
  AutoreleasePool::drain();
  director_.reset();
  {
    std::lock_guard lock(storeMutex_);
    store_.reset();  // its own only: a borrowed store stays with its owner
  }
  audio_->setDevice(nullptr);
  textures_.reset();
}

std::size_t Context::nextSlot() {
  static std::atomic<std::size_t> slots{0};
  return slots.fetch_add(1);
}

std::uint64_t Context::nextSerial() {
  static std::atomic<std::uint64_t> serials{0};
  return serials.fetch_add(1) + 1;
}

Context::Scope::Scope(Context& context) : previous_(currentOnThisThread_) {
  currentOnThisThread_ = &context;
}

Context::Scope::~Scope() { currentOnThisThread_ = previous_; }

KeyValueStore& Context::store() {
  if (storeOf_ != nullptr) {
    return storeOf_->store();
  }
  std::lock_guard lock(storeMutex_);
  if (!store_) {
    Scope scope(*this);  // the writable directory is this context's
    store_ = KeyValueStore::openInWritableDir();
  }
  return *store_;
}

void Context::closeStore() {
  if (storeOf_ != nullptr) {
    return storeOf_->closeStore();
  }
  // Drained under the lock, so a store() meanwhile waits instead of opening the file twice.
  std::lock_guard lock(storeMutex_);
  store_.reset();
}

}  // namespace engine
