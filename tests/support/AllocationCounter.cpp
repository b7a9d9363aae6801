/*
 * Replaces global allocation operators with versions that raise one shared atomic count before
 * they call malloc. An AllocationCounter keeps the count it started from and reports the
 * difference, so counters can nest, and allocations made by other threads meanwhile are included.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<std::size_t> allocationCount{0};

void* countedAllocation(std::size_t size) {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  // malloc may answer a request for 0 bytes with null, which would look like a failure here, so it
  // is asked for 1 byte.
  if (void* memory = std::malloc(size == 0 ? 1 : size)) {
    return memory;
  }
  throw std::bad_alloc();
}
}  // namespace

void* operator new(std::size_t size) { return countedAllocation(size); }
void* operator new[](std::size_t size) { return countedAllocation(size); }
// Has to report failure by returning null, so it cannot go through countedAllocation, which
// throws.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  allocationCount.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete[](void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
void operator delete[](void* memory, std::size_t) noexcept { std::free(memory); }

namespace testsupport {

AllocationCounter::AllocationCounter() : start_(allocationCount.load()) {}
AllocationCounter::~AllocationCounter() = default;
std::size_t AllocationCounter::allocations() const { return allocationCount.load() - start_; }

}  // namespace testsupport
