// The animation layer's node storage: one FixedPool per node kind (kinds 1
// to 12) of that kind's object size and a thirteenth for the blend nodes'
// input links, each 64 elements a block with no practical block limit.
// Nodes are made by Create and go back through their deleting destructor.
//
// Threads: Create and Destroy run at module start-up and shutdown (no node
// may live across them); allocation on the owners' threads, frees with
// interlocked counters.
#pragma once

#include <cstddef>
#include <cstdint>

class omAnimInstance;
class omAnimNode;

class omAnimNodePools {
 public:
  static constexpr uint32_t kElementsPerBlock = 64;
  static constexpr uint32_t kLinkPool = 0;  // pool index of the input links; kinds use their number

  // Makes the thirteen pools; true when they exist (already or now).
  static bool Create();
  // Frees every pool and its blocks.
  static void Destroy();
  static bool IsUp();

  // A node of the kind built for the owner; null for a kind outside 1..12,
  // when the pools are down or when the kind's pool cannot supply an
  // element.
  static omAnimNode* CreateNode(uint32_t kind, omAnimInstance* owner);

  // Raw elements (kind 1..12, or kLinkPool for input links).
  static void* Alloc(uint32_t pool);
  static void Free(uint32_t pool, void* element);
  // Elements handed out and not returned.
  static uint32_t LiveCount(uint32_t pool);
};

// Pooled storage for a class of the given pool: placement construction into
// an element and a deleting destructor that returns it.
#define OM_ANIM_POOLED(pool)                                                           \
  static void* operator new(std::size_t, void* where) noexcept { return where; }       \
  static void operator delete(void* element) { omAnimNodePools::Free(pool, element); } \
  static void operator delete(void*, void*) noexcept {}
