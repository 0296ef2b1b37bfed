/*
 * Hands out and takes back raw fixed-size memory, one allocator per GeneratorPool value, and
 * counts what is out. The enum value is the index into the size table, the reserve table and the
 * allocators alike. Take and GiveBack move memory only: Make in the header constructs the object
 * on top, and no destructor runs here.
 */
#include "galaxy/stargen/generator_pools.h"

#include <atomic>
#include <initializer_list>

#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/cluster_item.h"
#include "galaxy/stargen/gen_node.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/engine_assert.h"

namespace generator_pools {
namespace {

constexpr uint32_t kElementsPerBlock = 64;

// Rounded up to 16 bytes so that every element of a block (whose header is
// 16 bytes) keeps the classes' alignment.
constexpr uint32_t Rounded(size_t bytes) { return static_cast<uint32_t>((bytes + 15) & ~size_t{15}); }

constexpr size_t Largest(std::initializer_list<size_t> sizes) {
  size_t m = 0;
  for (size_t s : sizes) m = s > m ? s : m;
  return m;
}

// Entries follow the order of GeneratorPool. A class added to a shared pool must also join its
// Largest list, since Make checks alignment but not size. A size of 40 becomes (40 + 15) & ~15 =
// 48, and 48 stays 48.
constexpr uint32_t kSizes[static_cast<uint32_t>(GeneratorPool::kCount)] = {
    Rounded(sizeof(BodyNode)),
    Rounded(sizeof(BinaryNode)),
    Rounded(sizeof(OrbitNode)),
    Rounded(sizeof(DiscNode)),
    Rounded(Largest({sizeof(StarBodyData), sizeof(PlanetData), sizeof(CometData), sizeof(StationData)})),
    Rounded(Largest({sizeof(BeltCluster), sizeof(ClusterStation)})),
};
constexpr uint32_t kReserve[static_cast<uint32_t>(GeneratorPool::kCount)] = {200, 200, 200, 200, 100, 20};

struct Pools {
  Pools() {
    for (uint32_t i = 0; i < static_cast<uint32_t>(GeneratorPool::kCount); ++i) {
      // With an element size of 48, a block is the 16 header bytes plus 64 * 48, which is 3088
      // bytes.
      allocators[i] =
          new FixedAllocator(&source, kSizes[i], FixedAllocator::kBlockHeaderBytes + kElementsPerBlock * kSizes[i]);
      allocators[i]->Reserve(kReserve[i]);
    }
  }
  oAllocator source;
  FixedAllocator* allocators[static_cast<uint32_t>(GeneratorPool::kCount)] = {};
  std::atomic<int64_t> live{0};
};

// Built on first use and never destroyed: generation jobs may still give
// elements back while static destructors run.
Pools& Get() {
  static Pools* pools = new Pools;
  return *pools;
}

}  // namespace

void* Take(GeneratorPool pool) {
  const uint32_t i = static_cast<uint32_t>(pool);
  ENGINE_ASSERT(i < static_cast<uint32_t>(GeneratorPool::kCount));
  Pools& pools = Get();
  void* element = pools.allocators[i]->Alloc();
  // Only successful takes count, matching GiveBack, which skips null. Relaxed order is enough
  // because the counter publishes no other data.
  if (element != nullptr) pools.live.fetch_add(1, std::memory_order_relaxed);
  return element;
}

void GiveBack(GeneratorPool pool, void* element) {
  if (element == nullptr) return;
  const uint32_t i = static_cast<uint32_t>(pool);
  ENGINE_ASSERT(i < static_cast<uint32_t>(GeneratorPool::kCount));
  Pools& pools = Get();
  // The caller must name the pool the element was taken from, because the element goes to
  // whichever allocator is named.
  pools.allocators[i]->Free(element);
  pools.live.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t ElementSize(GeneratorPool pool) { return kSizes[static_cast<uint32_t>(pool)]; }

int64_t LiveCount() { return Get().live.load(std::memory_order_relaxed); }

}  // namespace generator_pools
