#pragma once

// Threads that draw bands of a frame side by side. A frame's quads are recorded first and drawn
// at its end, band by band; each band is a range of rows that only its thread touches, and every
// pixel depends on nothing but the quads over it, so the picture is the same with any number of
// threads.

#include <atomic>

namespace engine::raster {

class Workers {
 public:
  // The shared workers of this process; after a fork the child makes its own (the parent's
  // threads are not in it).
  static Workers& shared();

  // Threads a frame is drawn by, the caller's included: QT_RASTER_THREADS when set (1 draws on
  // the caller alone), else the usable cores, at most 4.
  int threads() const { return threads_.load(); }
  void setThreads(int threads);

  // Calls job(context, band) once for each band 0 … bands − 1, spread over the threads, and
  // returns when all have returned. Allocates nothing. Frames of several contexts are drawn
  // one after the other.
  void run(int bands, void (*job)(const void* context, int band), const void* context);

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

 private:
  Workers();
  ~Workers() = delete;  // kept for the life of the process
  struct State;
  void stop();
  void start(int threads);

  State* state_;
  std::atomic<int> threads_{1};
};

}  // namespace engine::raster
