// A second process for the store tests.
//   store_writer set KEY VALUE [KEY VALUE ...]
//     writes through the shared store (in QUARTERTURN_DATA_DIR) and returns from main without
//     closing it, as a program that simply ends.
//   store_writer count PATH KEY
//     counts KEY up from its stored value forever; after each committed write prints the value,
//     so a parent knows what must survive when it kills this process.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/Storage.h"

namespace {
int usage() {
  std::fprintf(stderr, "usage: store_writer set KEY VALUE [KEY VALUE ...] | count PATH KEY\n");
  return 2;
}

int set(int count, char** pairs) {
  if (count == 0 || count % 2 != 0) {
    return usage();
  }
  engine::KeyValueStore& store = engine::KeyValueStore::shared();
  for (int i = 0; i < count; i += 2) {
    store.setInteger(pairs[i], std::atoi(pairs[i + 1]));
  }
  return store.isPersistent() ? 0 : 1;
}

int countUp(const char* path, const char* key) {
  engine::KeyValueStore store(path);
  if (!store.isPersistent()) {
    return 1;
  }
  for (int value = store.getInteger(key) + 1;; ++value) {
    store.setInteger(key, value);
    store.flush();
    if (store.failedWrites() != 0) {
      return 1;
    }
    std::printf("%d\n", value);
    std::fflush(stdout);
  }
}
}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "set") == 0) {
    return set(argc - 2, argv + 2);
  }
  if (argc == 4 && std::strcmp(argv[1], "count") == 0) {
    return countUp(argv[2], argv[3]);
  }
  return usage();
}
