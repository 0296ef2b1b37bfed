/*
 * Keeps one fixed-size element pool per node kind, plus one for blend input links, and builds
 * animation nodes in place inside them. Create fills the pool table, and from then on the pool
 * number picks the table entry for allocation, release and counting. CreateNode uses the node kind
 * directly as that pool number, takes an element and constructs the matching class in it. Until
 * Create succeeds and again after Destroy the table entries are null, so allocation yields null
 * and a release does nothing.
 */
#include "engine/animation/anim_node_pools.h"

#include <atomic>
#include <new>

#include "engine/animation/anim_blend_node.h"
#include "engine/animation/anim_node_kinds.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_pool.h"

namespace {

// Elements are placed at multiples of their stored size after the block
// header, so the size is kept a multiple of 16 for the objects' alignment.
uint32_t PooledSize(size_t size) { return static_cast<uint32_t>((size + 15) & ~size_t{15}); }

class NodePool : public FixedPool {
 public:
  explicit NodePool(uint32_t elementSize)
      : FixedPool(&source_, elementSize, FixedPool::MemoryFor(elementSize, omAnimNodePools::kElementsPerBlock),
                  FixedPool::kUnlimitedBlocks) {
    // Runs after the base is built because it reads back the block and element sizes the base
    // settled on; their quotient is the element count handed to BlockAlignment.
    SetBlockAlignment(FixedPool::BlockAlignment(elementSize, BlockBytes() / ElementSize()));
  }
  // Clear has to run here: source_ is destroyed before the base destructor starts, so the base
  // could no longer use its allocator.
  ~NodePool() override { FixedPool::Clear(); }

 private:
  oAllocator source_;
};

constexpr uint32_t kPoolCount = kAnimNodeKindCount;
NodePool* gPools[kPoolCount] = {};
std::atomic<bool> gUp{false};

// Storage size for a pool number, rounded up to 16: a 40-byte object takes 48 bytes, a 48-byte one
// stays at 48.
uint32_t ElementSize(uint32_t pool) {
  switch (pool) {
    case omAnimNodePools::kLinkPool:
      return PooledSize(sizeof(BlendInputLink));
    case kAnimPoseNode:
      return PooledSize(sizeof(PoseNode));
    case kAnimCacheNode:
      return PooledSize(sizeof(CacheNode));
    case kAnimLeafNode:
      return PooledSize(sizeof(LeafNode));
    case kAnimIKNode:
      return PooledSize(sizeof(IKNode));
    case kAnimHookNode:
      return PooledSize(sizeof(HookNode));
    case kAnimPhysicsNode:
      return PooledSize(sizeof(PhysicsNode));
    case kAnimNormalBlendNode:
      return PooledSize(sizeof(NormalBlendNode));
    case kAnimAdditiveBlendNode:
      return PooledSize(sizeof(AdditiveBlendNode));
    case kAnimPriorityBlendNode:
      return PooledSize(sizeof(PriorityBlendNode));
    case kAnimLeftoverBlendNode:
      return PooledSize(sizeof(LeftoverBlendNode));
    case kAnimSwitchNode:
      return PooledSize(sizeof(SwitchNode));
    case kAnimIKEmitterNode:
      return PooledSize(sizeof(IKEmitterNode));
    default:
      return 0;
  }
}

template <typename T>
omAnimNode* Make(void* element, omAnimInstance* owner) {
  return new (element) T(owner);
}

}  // namespace

bool omAnimNodePools::Create() {
  if (gUp.load()) return true;
  for (uint32_t pool = 0; pool < kPoolCount; ++pool) {
    gPools[pool] = new (std::nothrow) NodePool(ElementSize(pool));
    // Destroy also copes with a half-filled table, since deleting the null entries does nothing.
    if (gPools[pool] == nullptr) {
      Destroy();
      return false;
    }
  }
  gUp.store(true);
  return true;
}

void omAnimNodePools::Destroy() {
  gUp.store(false);
  for (NodePool*& pool : gPools) {
    delete pool;
    pool = nullptr;
  }
}

bool omAnimNodePools::IsUp() { return gUp.load(); }

void* omAnimNodePools::Alloc(uint32_t pool) {
  if (pool >= kPoolCount || gPools[pool] == nullptr) return nullptr;
  return gPools[pool]->Alloc();
}

// Returns storage only. The element arrives untyped, so no destructor runs here, and pool must be
// the number it was allocated from.
void omAnimNodePools::Free(uint32_t pool, void* element) {
  if (element == nullptr || pool >= kPoolCount || gPools[pool] == nullptr) return;
  gPools[pool]->FreeAtomic(element);
}

uint32_t omAnimNodePools::LiveCount(uint32_t pool) {
  return pool < kPoolCount && gPools[pool] != nullptr ? gPools[pool]->LiveCount() : 0;
}

omAnimNode* omAnimNodePools::CreateNode(uint32_t kind, omAnimInstance* owner) {
  if (kind == kAnimInvalidNode || kind >= kAnimNodeKindCount) return nullptr;
  void* element = Alloc(kind);
  if (element == nullptr) return nullptr;
  switch (kind) {
    case kAnimPoseNode:
      return Make<PoseNode>(element, owner);
    case kAnimCacheNode:
      return Make<CacheNode>(element, owner);
    case kAnimLeafNode:
      return Make<LeafNode>(element, owner);
    case kAnimIKNode:
      return Make<IKNode>(element, owner);
    case kAnimHookNode:
      return Make<HookNode>(element, owner);
    case kAnimPhysicsNode:
      return Make<PhysicsNode>(element, owner);
    case kAnimNormalBlendNode:
      return Make<NormalBlendNode>(element, owner);
    case kAnimAdditiveBlendNode:
      return Make<AdditiveBlendNode>(element, owner);
    case kAnimPriorityBlendNode:
      return Make<PriorityBlendNode>(element, owner);
    case kAnimLeftoverBlendNode:
      return Make<LeftoverBlendNode>(element, owner);
    case kAnimSwitchNode:
      return Make<SwitchNode>(element, owner);
    // IKEmitterNode is the one kind without its own case. A new kind needs a case both here and in
    // ElementSize, or it would be constructed as an IKEmitterNode.
    default:
      return Make<IKEmitterNode>(element, owner);
  }
}
