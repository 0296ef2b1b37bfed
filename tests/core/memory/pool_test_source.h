// A block source for pool and allocator tests: malloc-backed, counts its
// calls, and can be told to fail after a number of allocations. Keeps the
// tests independent of the engine heaps.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <set>

#include "src/core/memory/allocator.h"

namespace pool_test {

class CountingSource : public oAllocator {
 public:
  ~CountingSource() override = default;

  void* Alloc(size_t size) override { return Take(16, size); }
  void* AllocAligned(uint32_t alignment, size_t size) override { return Take(alignment < 16 ? 16 : alignment, size); }
  void Free(void* pointer) override {
    if (pointer == nullptr) return;
    {
      std::lock_guard<std::mutex> hold(mutex_);
      live_.erase(pointer);
    }
    frees.fetch_add(1);
    std::free(pointer);
  }
  bool Owns(const void* pointer) override {
    std::lock_guard<std::mutex> hold(mutex_);
    return live_.count(const_cast<void*>(pointer)) != 0;
  }

  // Allocations that succeed before every further one fails (-1: no limit).
  void FailAfter(int n) { remaining_ = n; }
  int Live() {
    std::lock_guard<std::mutex> hold(mutex_);
    return static_cast<int>(live_.size());
  }

  std::atomic<int> allocs{0};
  std::atomic<int> frees{0};
  std::atomic<int> failed{0};
  std::atomic<size_t> lastSize{0};
  std::atomic<uint32_t> lastAlignment{0};

 private:
  void* Take(uint32_t alignment, size_t size) {
    if (remaining_.load() == 0) {
      failed.fetch_add(1);
      return nullptr;
    }
    if (remaining_.load() > 0) remaining_.fetch_sub(1);
    allocs.fetch_add(1);
    lastSize = size;
    lastAlignment = alignment;
    const size_t rounded = (size + alignment - 1) / alignment * alignment;
    void* p = std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
    std::lock_guard<std::mutex> hold(mutex_);
    live_.insert(p);
    return p;
  }

  std::atomic<int> remaining_{-1};
  std::mutex mutex_;
  std::set<void*> live_;
};

}  // namespace pool_test
