#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/Geometry.h"
#include "engine/Log.h"
#include "engine/View.h"

namespace engine {

class ActionManager;
class Application;
class Audio;
class Director;
class KeyValueStore;
class Ref;
class Scheduler;
class TextureCache;
class TouchDispatcher;

// Game time of a context: what its frames have added up to, and the wall clock pinned to it.
struct FrameClock {
  double totalSeconds = 0;
  std::uint64_t frames = 0;
  bool wallPinned = false;
  std::time_t pinnedStart = 0;
  // Game time since the pin, summed frame by frame from 0. A replay pins at its first frame
  // and sums the same frame times from 0, so both read the same seconds to the bit. A
  // difference of two running totals would drift from that by rounding: past 20 minutes of
  // 60 Hz frames it put the second a refill draws from one frame off.
  double pinnedSeconds = 0;
};

// A context's writable directory as the files functions decide and check it (Files.h).
struct WritableDirState {
  std::string folder;  // empty until decided
  bool decided = false;
  bool checked = false;
  bool safe = false;
};

// Everything one running application has: its director and the services below the scene graph
// (scheduler, actions, touches), its textures, release pool, audio, store, log sink, clock,
// random state and the values of the layers above the engine. Two contexts share nothing, so
// two games on two threads never see each other.
//
// A context is used on one thread at a time: the thread that made it current. The engine's
// getters (Director::getInstance() and the like) answer for the calling thread's current
// context; a thread that made none current gets the program's own.
class Context {
 public:
  // Starts empty, with the asset folder of the calling thread's current context (the assets
  // are the program's; the writable directory is each context's own).
  Context();
  // Starts empty too, but uses what `other` has instead of making its own: its decoded
  // textures, and with Shares::TexturesAndStore its store as well (a tool that plays many games
  // one after the other loads every image and opens the store once). Images never change, but
  // their reference counts are not atomic: nothing is shared with a context made on another
  // thread, and `other` must outlive this one.
  enum class Shares { Textures, TexturesAndStore };
  Context(Context& other, Shares shares);
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  static Context& current() {
    Context* here = currentOnThisThread_;
    return here != nullptr ? *here : program();
  }

  // Makes a context current on the calling thread for as long as it lives.
  class Scope {
   public:
    explicit Scope(Context& context);
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

   private:
    Context* previous_;
  };

  // Above the scenes.
  Director& director() { return *director_; }
  Application* application() const { return application_; }
  void setApplication(Application* app) { application_ = app; }

  // Below the scene graph: what a node reaches.
  Scheduler& scheduler() { return *scheduler_; }
  ActionManager& actionManager() { return *actions_; }
  TouchDispatcher& touchDispatcher() { return *touches_; }
  TextureCache& textureCache() { return *textures_; }
  std::vector<Ref*>& releasePool() { return releasePool_; }
  Audio& audio() { return *audio_; }

  // Where frames go, and so the visible size; the director installs it.
  View* view() const { return view_.get(); }
  void setView(std::unique_ptr<View> view) { view_ = std::move(view); }
  Size visibleSize() const { return view_ ? view_->getFrameSize() : Size(); }
  ContextAttributes& contextAttributes() { return attributes_; }

  // The store in this context's writable directory, opened on first use; closing it waits for
  // its pending writes.
  KeyValueStore& store();
  void closeStore();

  FrameClock& clock() { return clock_; }
  // The 48-bit generator state (as srand48 leaves it) that seedRandom and nextRandom use.
  unsigned short* randomState() { return random_; }

  std::string& assetRoot() { return assetRoot_; }
  WritableDirState& writableDir() { return writableDir_; }

  // Log lines go to the sink under this lock (the store's writer logs from its own thread).
  LogSink& logSink() { return logSink_; }
  std::mutex& logMutex() { return logMutex_; }

  // The order in which nodes join parents, for stable z sorting.
  unsigned nextArrival() { return arrivals_++; }

  // Counts the changes that can alter what a frame shows: every node setter that really
  // changes a value it draws with, every change of a tree or of the running scenes. The
  // director draws a frame only when this moved since the one it drew last.
  void noteVisibleChange() { ++visibleChanges_; }
  std::uint64_t visibleChanges() const { return visibleChanges_; }

  // A value of type T kept by this context for the layers above the engine (the game's
  // settings, the installed host): made on first use, destroyed with the context before the
  // engine's services.
  template <class T>
  T& local() {
    // The game reads its values many times a frame: each thread remembers the last context's.
    thread_local std::uint64_t cachedSerial = 0;
    thread_local T* cached = nullptr;
    if (cachedSerial == serial_) {
      return *cached;
    }
    const std::size_t slot = slotOf<T>();
    if (slot >= locals_.size()) {
      locals_.resize(slot + 1);
    }
    if (locals_[slot] == nullptr) {
      locals_[slot] = std::make_unique<Holder<T>>();
      madeLocals_.push_back(slot);
    }
    cached = static_cast<T*>(locals_[slot]->get());
    cachedSerial = serial_;
    return *cached;
  }

 private:
  struct HolderBase {
    virtual ~HolderBase() = default;
    virtual void* get() = 0;
  };
  template <class T>
  struct Holder final : HolderBase {
    T value{};
    void* get() override { return &value; }
  };
  static inline thread_local Context* currentOnThisThread_ = nullptr;
  // The program's own context, made on first use.
  static Context& program();
  static Context* programIfMade();

  // Each type kept in locals gets its own slot, the same in every context.
  static std::size_t nextSlot();
  // Never 0 and never used twice, so that a remembered value never outlives its context.
  static std::uint64_t nextSerial();
  template <class T>
  static std::size_t slotOf() {
    static const std::size_t slot = nextSlot();
    return slot;
  }

  // Declared in the reverse of the order they are torn down in.
  LogSink logSink_;
  std::mutex logMutex_;
  std::string assetRoot_;
  WritableDirState writableDir_;
  ContextAttributes attributes_;
  FrameClock clock_;
  unsigned short random_[3] = {0, 0, 0};  // lrand48's state before any srand48
  unsigned arrivals_ = 0;
  std::uint64_t visibleChanges_ = 0;
  std::uint64_t serial_ = nextSerial();
  std::thread::id madeOn_ = std::this_thread::get_id();
  std::shared_ptr<TextureCache> textures_;
  std::unique_ptr<Audio> audio_;
  std::mutex storeMutex_;
  std::unique_ptr<KeyValueStore> store_;
  Context* storeOf_ = nullptr;  // the context whose store this one uses
  std::unique_ptr<Scheduler> scheduler_;
  std::unique_ptr<ActionManager> actions_;
  std::unique_ptr<TouchDispatcher> touches_;
  std::vector<Ref*> releasePool_;
  std::unique_ptr<View> view_;
  std::vector<std::unique_ptr<HolderBase>> locals_;
  std::vector<std::size_t> madeLocals_;  // slots in the order their values were made
  Application* application_ = nullptr;
  std::unique_ptr<Director> director_;
};

}  // namespace engine
