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
thread_local Context* currentOnThisThread = nullptr;
std::atomic<Context*> programMade{nullptr};

Context& programContext() {
  // Never destroyed: code torn down at exit (static destructors that log) may still reach it.
  // Its store is closed on the way out, so its last writes are committed.
  static Context* program = [] {
    auto* made = new Context();
    programMade.store(made);
    return made;
  }();
  static const struct StoreCloser {
    ~StoreCloser() { program->closeStore(); }
  } closer;
  (void)closer;
  return *program;
}
}  // namespace

Context::Context()
    : textures_(std::make_shared<TextureCache>()),
      audio_(std::make_unique<Audio>()),
      scheduler_(std::make_unique<Scheduler>()),
      actions_(std::make_unique<ActionManager>()),
      touches_(std::make_unique<TouchDispatcher>()),
      director_(new Director(*this)) {
  const Context* maker = currentOnThisThread != nullptr ? currentOnThisThread : programMade.load();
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
  while (!locals_.empty()) {
    locals_.pop_back();  // the last made first: a later value may refer to an earlier one
  }
  AutoreleasePool::drain();
  director_.reset();
  {
    std::lock_guard lock(storeMutex_);
    store_.reset();  // its own only: a borrowed store stays with its owner
  }
  audio_->setDevice(nullptr);
  textures_.reset();
}

Context& Context::current() {
  return currentOnThisThread != nullptr ? *currentOnThisThread : programContext();
}

Context::Scope::Scope(Context& context) : previous_(currentOnThisThread) {
  currentOnThisThread = &context;
}

Context::Scope::~Scope() { currentOnThisThread = previous_; }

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
