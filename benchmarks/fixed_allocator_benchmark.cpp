// FixedAllocator against a free list guarded by a mutex, at fixed element
// sizes, on one and on eight threads. Each iteration takes a batch of
// elements, touches them and gives them back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <vector>

#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

namespace {

constexpr int kBatch = 32;

// Block source for both contenders: the C library, so that the comparison
// measures the lists and not the heap.
class MallocSource : public oAllocator {
 public:
  void* Alloc(size_t size) override { return std::malloc(size); }
  void Free(void* pointer) override { std::free(pointer); }
};

MallocSource& Source() {
  static MallocSource source;
  return source;
}

// The baseline: one free list behind a mutex, grown by 64 elements at a time.
class MutexFreeList {
 public:
  explicit MutexFreeList(uint32_t elementSize) : elementSize_(elementSize < 8 ? 8 : elementSize) {}
  ~MutexFreeList() {
    for (void* b : blocks_) Source().Free(b);
  }
  void* Alloc() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (head_ == nullptr) {
      char* block = static_cast<char*>(Source().Alloc(64u * elementSize_));
      if (block == nullptr) return nullptr;
      blocks_.push_back(block);
      for (int i = 63; i >= 0; --i) {
        *reinterpret_cast<void**>(block + i * elementSize_) = head_;
        head_ = block + i * elementSize_;
      }
    }
    void* e = head_;
    head_ = *static_cast<void**>(e);
    return e;
  }
  void Free(void* e) {
    std::lock_guard<std::mutex> hold(mutex_);
    *static_cast<void**>(e) = head_;
    head_ = e;
  }

 private:
  std::mutex mutex_;
  void* head_ = nullptr;
  std::vector<void*> blocks_;
  uint32_t elementSize_;
};

template <uint32_t kSize>
FixedAllocator& Fixed() {
  static FixedAllocator allocator(&Source(), kSize, 16 + 64 * kSize);
  return allocator;
}

template <uint32_t kSize>
MutexFreeList& Locked() {
  static MutexFreeList list(kSize);
  return list;
}

template <typename List>
void RunBatches(benchmark::State& state, List& list) {
  void* held[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      held[i] = list.Alloc();
      *static_cast<char*>(held[i]) = static_cast<char>(i);
    }
    benchmark::ClobberMemory();
    for (int i = kBatch - 1; i >= 0; --i) list.Free(held[i]);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

template <uint32_t kSize>
void BM_FixedAllocator(benchmark::State& state) {
  RunBatches(state, Fixed<kSize>());
}

template <uint32_t kSize>
void BM_MutexFreeList(benchmark::State& state) {
  RunBatches(state, Locked<kSize>());
}

BENCHMARK_TEMPLATE(BM_FixedAllocator, 16)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MutexFreeList, 16)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_FixedAllocator, 64)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MutexFreeList, 64)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_FixedAllocator, 256)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_TEMPLATE(BM_MutexFreeList, 256)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
