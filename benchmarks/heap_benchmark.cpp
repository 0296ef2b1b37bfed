// Engine heap against the C library's malloc and, when it is installed,
// mimalloc: small and medium blocks on one and on eight threads, frees on
// another thread than the allocation (every thread both, or threads that
// only allocate beside threads that only free), reallocation growth chains, and
// resident memory after a churn. mimalloc is opened privately (its symbols
// do not replace malloc for the rest of the process) and called directly.
// A thread is started before the first case, so that the C library runs
// with its locks on, as it does in the engine.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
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

// Every thread allocates a batch, hands it to the next thread and frees the
// batch the previous thread handed it: every free happens on another thread
// than the block's allocation. Each thread's blocks go through its own ring
// (one writer, one reader). A thread waits while its ring is full or while
// the previous thread's batch has not come yet; all threads run the same
// number of iterations, so every batch handed on is freed within the loop
// and the rings are empty when the case ends. Only the allocations and the
// frees are timed (manual time): the waits and the rings are not, so a
// thread that the system puts aside stalls its neighbours without adding
// their waiting to the figures.
//
// Each block carries the number of the thread that made it; the case counts
// the frees of blocks another thread made and reports an error instead of a
// time when any free did not cross (a hand-off that gives a thread back its
// own blocks measures nothing of the remote path).
constexpr int kMaxThreads = 64;
constexpr uint32_t kRingSlots = 4 * kBatch;

struct alignas(64) HandOffRing {
  std::atomic<uint32_t> taken{0};            // advanced by the reader
  alignas(64) std::atomic<uint32_t> put{0};  // advanced by the writer
  alignas(64) void* slots[kRingSlots] = {};
};
HandOffRing gRings[kMaxThreads];

// Spins a little, then lets other threads run (the case may have more
// threads than free cores).
class Backoff {
 public:
  void Wait() {
    if (++spins_ < 64) return;
    std::this_thread::yield();
  }

 private:
  int spins_ = 0;
};

void HandOn(HandOffRing& ring, void* block) {
  const uint32_t put = ring.put.load(std::memory_order_relaxed);
  Backoff backoff;
  while (put - ring.taken.load(std::memory_order_acquire) == kRingSlots) backoff.Wait();
  ring.slots[put % kRingSlots] = block;
  ring.put.store(put + 1, std::memory_order_release);
}

void* TakeHandedOn(HandOffRing& ring) {
  const uint32_t taken = ring.taken.load(std::memory_order_relaxed);
  Backoff backoff;
  while (ring.put.load(std::memory_order_acquire) == taken) backoff.Wait();
  void* block = ring.slots[taken % kRingSlots];
  ring.taken.store(taken + 1, std::memory_order_release);
  return block;
}

template <class Source>
void BM_CrossThread(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  const size_t size = static_cast<size_t>(state.range(0));
  const int threads = state.threads();
  if (threads < 2 || threads > kMaxThreads) {
    state.SkipWithError("a hand-off needs 2 to 64 threads");
    return;
  }
  const uint32_t self = static_cast<uint32_t>(state.thread_index());
  HandOffRing& outgoing = gRings[self];
  HandOffRing& incoming = gRings[(self + static_cast<uint32_t>(threads) - 1) % static_cast<uint32_t>(threads)];
  void* made[kBatch];
  void* handed[kBatch];
  int64_t frees = 0;
  int64_t crossed = 0;
  for (auto _ : state) {
    const auto allocating = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      made[i] = Source::Alloc(size);
      *static_cast<uint32_t*>(made[i]) = self;
    }
    const auto allocated = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) HandOn(outgoing, made[i]);
    for (int i = 0; i < kBatch; ++i) {
      handed[i] = TakeHandedOn(incoming);
      crossed += *static_cast<uint32_t*>(handed[i]) != self ? 1 : 0;
    }
    const auto freeing = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) Source::Free(handed[i]);
    const auto freed = std::chrono::steady_clock::now();
    frees += kBatch;
    state.SetIterationTime(std::chrono::duration<double>((allocated - allocating) + (freed - freeing)).count());
  }
  if (crossed == 0 || crossed != frees) {
    state.SkipWithError("a block was freed on the thread that made it");
    return;
  }
  state.counters["crossed_frees"] = static_cast<double>(crossed);
  state.SetItemsProcessed(state.iterations() * kBatch);
}

// One way: threads in pairs, the even one of a pair only allocates and
// hands its blocks on, the odd one only frees them (a loader making what
// another thread throws away). No thread gets its own blocks back, so a
// heap that keeps a freed block in the freeing thread's cache sees one
// thread's cache overflow while the other's runs empty. The time of a
// batch is the allocating thread's allocations or the freeing thread's
// frees, each thread its own; the crossing check is the same as above.
template <class Source>
void BM_OneWay(benchmark::State& state) {
  if (Missing<Source>(state)) return;
  const size_t size = static_cast<size_t>(state.range(0));
  const int threads = state.threads();
  if (threads < 2 || threads > kMaxThreads || threads % 2 != 0) {
    state.SkipWithError("one-way hand-offs need an even number of threads, 2 to 64");
    return;
  }
  const uint32_t self = static_cast<uint32_t>(state.thread_index());
  const bool allocating = self % 2 == 0;
  HandOffRing& ring = gRings[self & ~1u];
  void* blocks[kBatch];
  int64_t frees = 0;
  int64_t crossed = 0;
  for (auto _ : state) {
    double seconds = 0;
    if (allocating) {
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) {
        blocks[i] = Source::Alloc(size);
        *static_cast<uint32_t*>(blocks[i]) = self;
      }
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (int i = 0; i < kBatch; ++i) HandOn(ring, blocks[i]);
    } else {
      for (int i = 0; i < kBatch; ++i) {
        blocks[i] = TakeHandedOn(ring);
        crossed += *static_cast<uint32_t*>(blocks[i]) != self ? 1 : 0;
      }
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < kBatch; ++i) Source::Free(blocks[i]);
      seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      frees += kBatch;
    }
    state.SetIterationTime(seconds);
  }
  if (!allocating && (crossed == 0 || crossed != frees)) {
    state.SkipWithError("a block was freed on the thread that made it");
    return;
  }
  state.counters["crossed_frees"] = static_cast<double>(crossed);
  if (!allocating) state.SetItemsProcessed(state.iterations() * kBatch);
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
HEAP_BENCH_ALL(
    BM_CrossThread, ->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Threads(2)->Threads(8)->UseManualTime()->Iterations(2000));
HEAP_BENCH_ALL(
    BM_OneWay, ->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Threads(2)->Threads(8)->UseManualTime()->Iterations(2000));
HEAP_BENCH_ALL(BM_ReallocChain, );
HEAP_BENCH_ALL(BM_ChurnResident, ->Iterations(1)->Unit(benchmark::kMillisecond));

}  // namespace
