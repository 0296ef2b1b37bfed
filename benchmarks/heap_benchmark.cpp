// Engine heap against the C library's malloc and, when it is installed,
// mimalloc: small and medium blocks on one and on eight threads, frees on
// another thread than the allocation, reallocation growth chains, and
// resident memory after a churn. mimalloc is opened privately (its symbols
// do not replace malloc for the rest of the process) and called directly.
// A thread is started before the first case, so that the C library runs
// with its locks on, as it does in the engine.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <type_traits>
#include <vector>

#include "src/core/memory/allocator.h"

namespace {

struct EngineSource {
  static void* Alloc(size_t size) { return ::operator new(size); }
  static void Free(void* p) { ::operator delete(p); }
  static void* Realloc(void* p, size_t size) {
    return p == nullptr ? EngineHeapAlloc(16, size, 0) : EngineHeapRealloc(p, 16, size, 0);
  }
  static void FreeRealloced(void* p) { EngineHeapFree(p); }
};

struct SystemSource {
  static void* Alloc(size_t size) { return std::malloc(size); }
  static void Free(void* p) { std::free(p); }
  static void* Realloc(void* p, size_t size) { return std::realloc(p, size); }
  static void FreeRealloced(void* p) { std::free(p); }
};

struct MimallocEntries {
  void* (*malloc)(size_t) = nullptr;
  void (*free)(void*) = nullptr;
  void* (*realloc)(void*, size_t) = nullptr;
  MimallocEntries() {
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return;
    malloc = reinterpret_cast<void* (*)(size_t)>(dlsym(library, "mi_malloc"));
    free = reinterpret_cast<void (*)(void*)>(dlsym(library, "mi_free"));
    realloc = reinterpret_cast<void* (*)(void*, size_t)>(dlsym(library, "mi_realloc"));
    if (malloc == nullptr || free == nullptr || realloc == nullptr) malloc = nullptr;
  }
};

const MimallocEntries& Mimalloc() {
  static const MimallocEntries entries;
  return entries;
}

struct MimallocSource {
  static void* Alloc(size_t size) { return Mimalloc().malloc(size); }
  static void Free(void* p) { Mimalloc().free(p); }
  static void* Realloc(void* p, size_t size) { return Mimalloc().realloc(p, size); }
  static void FreeRealloced(void* p) { Mimalloc().free(p); }
};

// Runs once before the first case: a thread has lived, and mimalloc is
// looked up before any timing.
const bool gPrepared = [] {
  std::thread([] {}).join();
  Mimalloc();
  return true;
}();

// True when the source cannot run here (the case is skipped).
template <class Source>
bool Missing(benchmark::State& state) {
  if constexpr (std::is_same_v<Source, MimallocSource>) {
    if (Mimalloc().malloc == nullptr) {
      state.SkipWithError("mimalloc is not installed");
      return true;
    }
  }
  (void)state;
  return false;
}

constexpr int kBatch = 256;

// Allocates a batch of blocks of one size, touches them, frees them in
// allocation order. Time per operation = per allocation + free pair.
template <class Source>
void BM_Batch(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  const size_t size = static_cast<size_t>(state.range(0));
  void* blocks[kBatch];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      blocks[i] = Source::Alloc(size);
      *static_cast<char*>(blocks[i]) = 1;
    }
    for (int i = 0; i < kBatch; ++i) Source::Free(blocks[i]);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Mixed sizes 8..4096 in a pseudo-random order with a live set, freed in a
// different order than allocated.
template <class Source>
void BM_Mixed(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  constexpr int kLive = 1024;
  void* live[kLive] = {};
  uint32_t seed = 1234567u + static_cast<uint32_t>(state.thread_index());
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      seed = seed * 1664525u + 1013904223u;
      int slot = static_cast<int>((seed >> 8) % kLive);
      if (live[slot] != nullptr) Source::Free(live[slot]);
      size_t size = 8u << ((seed >> 20) % 10);  // 8 .. 4096
      live[slot] = Source::Alloc(size);
      *static_cast<char*>(live[slot]) = 1;
    }
  }
  for (void*& p : live) {
    if (p != nullptr) Source::Free(p);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Every thread allocates, hands the block to the next thread and frees the
// block it was handed: each free happens on another thread.
constexpr int kMaxThreads = 64;
std::atomic<void*> gMailboxes[kMaxThreads];

template <class Source>
void BM_CrossThread(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  const size_t size = static_cast<size_t>(state.range(0));
  const int threads = state.threads();
  const int next = (state.thread_index() + 1) % threads;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      void* p = Source::Alloc(size);
      *static_cast<char*>(p) = 1;
      void* old = gMailboxes[next].exchange(p, std::memory_order_acq_rel);
      if (old != nullptr) Source::Free(old);
    }
  }
  void* left = gMailboxes[next].exchange(nullptr);
  if (left != nullptr) Source::Free(left);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// Growth chain: 16 bytes grown by half each step up to 64 KB.
template <class Source>
void BM_ReallocChain(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  int64_t steps = 0;
  for (auto _ : state) {
    void* p = nullptr;
    for (size_t size = 16; size <= 65536; size += size / 2) {
      p = Source::Realloc(p, size);
      static_cast<char*>(p)[size - 1] = 1;
      ++steps;
    }
    Source::FreeRealloced(p);
  }
  state.SetItemsProcessed(steps);
}

double ResidentMiB() {
  long pages = 0, resident = 0;
  FILE* f = std::fopen("/proc/self/statm", "r");
  if (f == nullptr) return 0;
  if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
  std::fclose(f);
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0;
}

// Churn: 400,000 operations over a live set of 20,000 blocks of 8..4096
// bytes (a few of 64 KB), then everything is freed. Reports the resident
// memory growth with the live set held and after the frees.
template <class Source>
void BM_ChurnResident(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  constexpr int kLive = 20000;
  std::vector<void*> live(kLive, nullptr);
  double held = 0, after = 0, base = 0;
  for (auto _ : state) {
    base = ResidentMiB();
    uint32_t seed = 99u;
    for (int i = 0; i < 400000; ++i) {
      seed = seed * 1664525u + 1013904223u;
      int slot = static_cast<int>((seed >> 8) % kLive);
      if (live[slot] != nullptr) Source::Free(live[slot]);
      size_t size = (seed & 0xFF) == 0 ? 65536 : (8u << ((seed >> 20) % 10));
      live[slot] = Source::Alloc(size);
      std::memset(live[slot], 1, size < 256 ? size : 256);
    }
    held = ResidentMiB() - base;
    for (void*& p : live) {
      Source::Free(p);
      p = nullptr;
    }
    after = ResidentMiB() - base;
  }
  state.counters["rss_held_MiB"] = held;
  state.counters["rss_after_free_MiB"] = after;
}

#define HEAP_BENCH_SIZES ->Arg(8)->Arg(16)->Arg(32)->Arg(64)->Arg(128)->Arg(256)->Arg(512)->Arg(1024)->Arg(4096)

// Cases of one kind run side by side: engine, C library, mimalloc.
#define HEAP_BENCH_ALL(fn, tail)             \
  BENCHMARK_TEMPLATE(fn, EngineSource) tail; \
  BENCHMARK_TEMPLATE(fn, SystemSource) tail; \
  BENCHMARK_TEMPLATE(fn, MimallocSource) tail

HEAP_BENCH_ALL(BM_Batch, HEAP_BENCH_SIZES);
HEAP_BENCH_ALL(BM_Batch, HEAP_BENCH_SIZES->Threads(8)->UseRealTime());
HEAP_BENCH_ALL(BM_Mixed, );
HEAP_BENCH_ALL(BM_Mixed, ->Threads(8)->UseRealTime());
HEAP_BENCH_ALL(BM_CrossThread, ->Arg(64)->Arg(256)->Arg(1024)->Threads(2)->Threads(8)->UseRealTime());
HEAP_BENCH_ALL(BM_ReallocChain, );
HEAP_BENCH_ALL(BM_ChurnResident, ->Iterations(1)->Unit(benchmark::kMillisecond));

}  // namespace
