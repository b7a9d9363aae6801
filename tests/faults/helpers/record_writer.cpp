// Writes the game's two records through the shared store in a loop, the way the end of every
// game writes them (LAST_SCORE, then BEST_SCORE), until it is killed.
//   fault_record_writer DIR
// Counts on from the larger stored record; after both writes of a round are committed it prints
// the round's value, so a parent that kills it knows what must have survived.
#include <algorithm>
#include <cstdio>

#include "engine/Files.h"
#include "engine/Storage.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fault_record_writer DIR\n");
    return 2;
  }
  engine::files::setWritableDir(argv[1]);
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  if (!store.isPersistent()) {
    return 3;
  }
  const int from = std::max(store.getInteger("LAST_SCORE"), store.getInteger("BEST_SCORE"));
  for (int value = from + 1;; ++value) {
    store.setInteger("LAST_SCORE", value);
    store.setInteger("BEST_SCORE", value);
    store.flush();
    if (store.failedWrites() != 0) {
      return 4;
    }
    std::printf("%d\n", value);
    std::fflush(stdout);
  }
}
