/*
 * Puts a header in front of each node that records where its memory came from, so the node can go
 * back there even if the pool has been started or stopped since. Allocate asks the current pool
 * for a class of exactly the node's size and falls back to the engine heap; Release reads the
 * header and reverses either path. The array pools keep no such header, so their callers must hand
 * back the length, as MotionGraphWeightArray does from its size.
 */
#include "engine/motiongraph/motion_graph_node_pool.h"

#include <algorithm>
#include <new>

#include "engine/motiongraph/motion_graph_action_nodes.h"
#include "engine/motiongraph/motion_graph_result_nodes.h"
#include "engine/motiongraph/motion_graph_scope_nodes.h"
#include "engine/motiongraph/motion_graph_sequence_nodes.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

namespace motion_graph_node_pool_detail {

constexpr uint32_t kNodesPerBlock = 64;
std::atomic<MotionGraphNodePool*> gPool{nullptr};
// A multiple of 16, so the node behind the header keeps the 16-byte alignment of its block. With
// 8-byte pointers Header fills it exactly: 8 + 4 + 4.
constexpr size_t kHeaderBytes = 16;

}  // namespace motion_graph_node_pool_detail

// In front of every node object: where it came from.
struct MotionGraphNodePool::Header {
  MotionGraphNodePool* pool;  // null: the engine heap
  int32_t cls;
  uint32_t unused;
};
static_assert(sizeof(MotionGraphNodePool*) + 8 <= 16);

void MotionGraphNodePool::ClassSizes(size_t sizes[kClassCount]) {
  sizes[0] = sizeof(EndDecisionScopeNode);
  sizes[1] = std::max({sizeof(ConstResultNode), sizeof(StateOutputNode), sizeof(VariableResultBoolNode),
                       sizeof(VariableResultEnumNode)});
  sizes[2] = sizeof(OnEntryBeginDecisionScopeNode);
  sizes[3] = sizeof(RandomChoiceEndDecisionScopeNode);
  sizes[4] = sizeof(LinearSequenceWrapper<LinearSequenceOfScopes>);
  sizes[5] = sizeof(RandomSequenceBeginDecisionScopeNode);
  sizes[6] = sizeof(ActionHandlerNode);
}

MotionGraphNodePool::MotionGraphNodePool() {
  ClassSizes(sizes_);
  oAllocator* general = DefaultAllocator();
  for (uint32_t i = 0; i < kClassCount; ++i) {
    void* memory = general->AllocAligned(alignof(FixedAllocator), sizeof(FixedAllocator));
    if (memory == nullptr) continue;
    // Header plus node, rounded up to a multiple of 16: a 40-byte node gives (16 + 40 + 15) & ~15
    // = 64, and 64 such elements add 4096 bytes to the block's own header.
    const auto element = static_cast<uint32_t>((motion_graph_node_pool_detail::kHeaderBytes + sizes_[i] + 15) & ~15u);
    classes_[i] = new (memory) FixedAllocator(
        general, element, FixedAllocator::kBlockHeaderBytes + motion_graph_node_pool_detail::kNodesPerBlock * element);
  }
}

MotionGraphNodePool::~MotionGraphNodePool() {
  oAllocator* general = DefaultAllocator();
  for (FixedAllocator*& cls : classes_) {
    if (cls == nullptr) continue;
    cls->~FixedAllocator();
    general->Free(cls);
    cls = nullptr;
  }
}

// An exact match, not a best fit: a size between two classes gives -1. If two classes share a
// size, the first that has an allocator serves both.
int32_t MotionGraphNodePool::ClassOf(size_t bytes) const {
  for (uint32_t i = 0; i < kClassCount; ++i) {
    if (sizes_[i] == bytes && classes_[i] != nullptr) return static_cast<int32_t>(i);
  }
  return -1;
}

void* MotionGraphNodePool::Allocate(size_t bytes) {
  using namespace motion_graph_node_pool_detail;
  MotionGraphNodePool* pool = gPool.load(std::memory_order_acquire);
  const int32_t cls = pool != nullptr ? pool->ClassOf(bytes) : -1;
  void* block = nullptr;
  if (cls >= 0) {
    // Elements are 16-byte multiples in 16-byte aligned blocks.
    block = pool->classes_[cls]->Alloc();
  }
  // Starts out as a heap header and is replaced when a class yields a block. A class that runs out
  // of memory thus ends on the heap path too, and its node is not counted in live_.
  Header header{nullptr, -1, 0};
  if (block != nullptr) {
    header = {pool, cls, 0};
    pool->live_.fetch_add(1, std::memory_order_relaxed);
  } else {
    block = EngineHeapAlloc(16, kHeaderBytes + bytes, 0);
    if (block == nullptr) return nullptr;
  }
  *static_cast<Header*>(block) = header;
  return static_cast<uint8_t*>(block) + kHeaderBytes;
}

void MotionGraphNodePool::Release(void* node) {
  using namespace motion_graph_node_pool_detail;
  if (node == nullptr) return;
  void* block = static_cast<uint8_t*>(node) - kHeaderBytes;
  // Copied out because the header lies inside the block, which belongs to the allocator again
  // after Free.
  const Header header = *static_cast<Header*>(block);
  if (header.pool == nullptr || header.cls < 0) {
    EngineHeapFree(block);
    return;
  }
  header.pool->classes_[header.cls]->Free(block);
  MotionGraphNodePool* pool = header.pool;
  // fetch_sub returns the count before the subtraction, so 1 marks the last node. The block is
  // freed before the count drops, because the pool must still exist during that Free.
  if (pool->live_.fetch_sub(1, std::memory_order_acq_rel) == 1 && pool->detached_.load(std::memory_order_acquire)) {
    delete pool;
  }
}

int32_t MotionGraphNodePool::SourceOf(const void* node) {
  const auto* header =
      reinterpret_cast<const Header*>(static_cast<const uint8_t*>(node) - motion_graph_node_pool_detail::kHeaderBytes);
  return header->pool != nullptr ? header->cls : -1;
}

MotionGraphNodePool* MotionGraphNodePool::Get() {
  return motion_graph_node_pool_detail::gPool.load(std::memory_order_acquire);
}

bool MotionGraphNodePool::Start() {
  using namespace motion_graph_node_pool_detail;
  if (gPool.load() != nullptr) return true;
  auto* pool = new (std::nothrow) MotionGraphNodePool();
  if (pool == nullptr) return false;
  gPool.store(pool, std::memory_order_release);
  return true;
}

void MotionGraphNodePool::Stop() {
  using namespace motion_graph_node_pool_detail;
  // The pool is unpublished before it is marked detached, so later Allocate calls find null and
  // use the heap. With three nodes alive it is not deleted here: the third Release sees a count of
  // 1 and the flag, and deletes it.
  MotionGraphNodePool* pool = gPool.exchange(nullptr, std::memory_order_acq_rel);
  if (pool == nullptr) return;
  pool->detached_.store(true, std::memory_order_release);
  // Nodes still alive keep their pool until the last of them goes.
  if (pool->live_.load(std::memory_order_acquire) == 0) delete pool;
}

// ---------------------------------------------------------------------------

MotionGraphArrayPool::MotionGraphArrayPool(uint32_t elementBytes, std::initializer_list<uint32_t> lengths)
    : elementBytes_(elementBytes), general_(DefaultAllocator()) {
  for (uint32_t length : lengths) {
    if (count_ < kMaxClasses) lengths_[count_++] = length;
  }
}

MotionGraphArrayPool::~MotionGraphArrayPool() {
  for (uint32_t i = 0; i < count_; ++i) {
    if (classes_[i] == nullptr) continue;
    classes_[i]->~FixedAllocator();
    general_->Free(classes_[i]);
  }
}

// Takes the first length that fits, so the constructor must be given lengths in ascending order.
// With 1, 2, 4, 8, n = 3 gives class 2 (length 4) and n = 9 gives -1.
int32_t MotionGraphArrayPool::ClassOf(uint32_t n) const {
  if (n == 0) return -1;
  for (uint32_t i = 0; i < count_; ++i) {
    if (n <= lengths_[i]) return static_cast<int32_t>(i);
  }
  return -1;
}

bool MotionGraphArrayPool::Build() {
  std::lock_guard<std::mutex> guard(lock_);
  if (built_.load(std::memory_order_relaxed)) return true;
  for (uint32_t i = 0; i < count_; ++i) {
    void* memory = general_->AllocAligned(alignof(FixedAllocator), sizeof(FixedAllocator));
    if (memory == nullptr) return false;
    const uint32_t bytes = lengths_[i] * elementBytes_;
    classes_[i] =
        new (memory) FixedAllocator(general_, bytes, FixedAllocator::kBlockHeaderBytes + kArraysPerBlock * bytes);
  }
  // Set after the last class is in place. The release store pairs with the acquire loads in Alloc
  // and Holds, which then read classes_ without the lock.
  built_.store(true, std::memory_order_release);
  return true;
}

void* MotionGraphArrayPool::Alloc(uint32_t n) {
  if (n == 0) return nullptr;
  const int32_t cls = ClassOf(n);
  if (cls < 0) return general_->AllocAligned(16, size_t{n} * elementBytes_);
  // Free knows the class by the length alone, so a class that cannot grow
  // answers null rather than lending a general block.
  if (!built_.load(std::memory_order_acquire) && !Build()) return nullptr;
  return classes_[cls]->Alloc();
}

// The length alone picks the route. With classes up to 8, an array made with n = 9 came from the
// general allocator, and freeing it with n = 8 would hand it to a class that never owned it.
void MotionGraphArrayPool::Free(void* array, uint32_t n) {
  if (array == nullptr) return;
  const int32_t cls = ClassOf(n);
  if (cls >= 0) {
    classes_[cls]->Free(array);
  } else {
    general_->Free(array);
  }
}

bool MotionGraphArrayPool::Holds(const void* array) const {
  if (!built_.load(std::memory_order_acquire)) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    if (classes_[i] != nullptr && classes_[i]->Contains(array)) return true;
  }
  return false;
}

// The two shared pools are never destroyed: a program's final shut-down
// takes the heaps their blocks came from, and a destructor run at exit
// would free into them.
MotionGraphArrayPool& MotionGraphInputArrays() {
  alignas(MotionGraphArrayPool) static unsigned char storage[sizeof(MotionGraphArrayPool)];
  static MotionGraphArrayPool* pool = new (storage) MotionGraphArrayPool(sizeof(void*), {1, 2, 4, 8});
  return *pool;
}

MotionGraphArrayPool& MotionGraphWeightArrays() {
  alignas(MotionGraphArrayPool) static unsigned char storage[sizeof(MotionGraphArrayPool)];
  static MotionGraphArrayPool* pool = new (storage) MotionGraphArrayPool(sizeof(float), {2, 4, 8});
  return *pool;
}

// The old array goes first, so a failed allocation leaves this one empty. Size() is the n asked
// for, not the class length: n = 3 takes a 4-float slot and fills three.
bool MotionGraphWeightArray::Assign(uint32_t n, float value) {
  Clear();
  if (n == 0) return true;
  data_ = static_cast<float*>(MotionGraphWeightArrays().Alloc(n));
  if (data_ == nullptr) return false;
  size_ = n;
  std::fill(data_, data_ + n, value);
  return true;
}

void MotionGraphWeightArray::Clear() {
  if (data_ != nullptr) MotionGraphWeightArrays().Free(data_, size_);
  data_ = nullptr;
  size_ = 0;
}
