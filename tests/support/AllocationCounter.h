#pragma once

#include <cstddef>

namespace testsupport {

// Counts calls of the global operator new while a scope is open. Linking this file replaces the
// program's operator new/delete with counting versions (they still use malloc and free).
class AllocationCounter {
 public:
  AllocationCounter();
  ~AllocationCounter();
  AllocationCounter(const AllocationCounter&) = delete;
  AllocationCounter& operator=(const AllocationCounter&) = delete;

  std::size_t allocations() const;

 private:
  std::size_t start_;
};

}  // namespace testsupport
