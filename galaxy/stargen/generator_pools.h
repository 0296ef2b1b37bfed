// GeneratorPools: the process-wide lock-free pools from which every node,
// body-data record and cluster item of the star-system generator's body tree
// is made, one pool per class family: body nodes, binary nodes, orbit nodes,
// disc nodes, body data (sized for the largest data kind) and cluster items
// (sized for the larger item kind). Each pool is built on first use with a
// growth block of 64 elements and a first reserve of 200, 200, 200, 200, 100
// and 20 elements, and lives until the process ends.
//
// Any thread may take and give back elements at once (compare-exchange on a
// tagged free list). Take answers null when no memory can be had; creators
// treat that as the end of their system's generation, never as a node.
#pragma once

#include <cstdint>
#include <new>
#include <utility>

enum class GeneratorPool : uint32_t {
  kBodyNode = 0,
  kBinaryNode = 1,
  kOrbitNode = 2,
  kDiscNode = 3,
  kBodyData = 4,
  kClusterItem = 5,
  kCount = 6,
};

namespace generator_pools {

// One element of the pool, or null.
void* Take(GeneratorPool pool);
// Gives an element back (null is ignored).
void GiveBack(GeneratorPool pool, void* element);
// The element size of a pool (every class stored in it fits).
uint32_t ElementSize(GeneratorPool pool);
// Elements taken and not yet given back, over all pools (for tests and the
// dump tool's leak check).
int64_t LiveCount();

// Builds a T in an element of its pool; null when the pool is empty and
// cannot grow.
template <class T, class... Args>
T* Make(Args&&... args) {
  static_assert(alignof(T) <= 16, "pool elements are 16-byte aligned");
  void* memory = Take(T::kPool);
  if (memory == nullptr) return nullptr;
  return ::new (memory) T(std::forward<Args>(args)...);
}

}  // namespace generator_pools
