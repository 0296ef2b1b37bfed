#include "src/core/serialisation/service_registry.h"

#include <new>

#include "src/core/containers/array.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/allocator.h"
#include "src/core/memory/fixed_allocator.h"

// A resolver's pending references, one list per search order.
struct ServiceBindingBatch {
  uint8_t ownComplete = 0;
  oArray<ServiceRef*> own;
  uint8_t hierarchyComplete = 0;
  oArray<ServiceRef*> hierarchy;
  uint8_t parentsComplete = 0;
  oArray<ServiceRef*> parents;
};

namespace {

struct RegistryNodeLayout {
  void* next;
  InterfaceId id;
  void* implementation;
};

// The process-wide node and batch allocators. Built in static storage before
// any heap exists, they put themselves on the list of static allocators,
// which the application clears at its final shut-down.
OwnedFixedAllocator gServiceNodeAllocator(sizeof(RegistryNodeLayout));
OwnedFixedAllocator gBindingBatchAllocator(sizeof(ServiceBindingBatch));

constexpr uint32_t kFirstBucketCount = oHashTable::kInitialBucketCount;

}  // namespace

// --- ServiceRegistry --------------------------------------------------------

uint32_t ServiceRegistry::HashId(uint32_t key) { return HashUInt32(key); }

uint32_t ServiceRegistry::NextBucketCount(uint32_t bucketCount) { return oHashTable::GrownBucketCount(bucketCount); }

ServiceRegistry::~ServiceRegistry() {
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    Node* node = buckets_[b];
    while (node != nullptr) {
      Node* next = node->next;
      gServiceNodeAllocator.Free(node);
      node = next;
    }
  }
  if (buckets_ != nullptr) EngineHeapFree(buckets_);
}

bool ServiceRegistry::Register(InterfaceId id, void* implementation) {
  static_assert(sizeof(Node) == sizeof(RegistryNodeLayout), "node allocator element size");
  if (buckets_ == nullptr && !Rebuild(kFirstBucketCount)) return false;
  void* memory = gServiceNodeAllocator.Alloc();
  if (memory == nullptr) return false;
  Node* node = ::new (memory) Node{nullptr, id, implementation};

  // Before the first node with the same id, else at the end of the chain.
  Node** link = &buckets_[HashId(static_cast<uint32_t>(id)) % bucketCount_];
  while (*link != nullptr && (*link)->id != id) link = &(*link)->next;
  node->next = *link;
  *link = node;
  ++count_;

  // A failed rebuild keeps the current buckets: the table still works.
  if (count_ >= bucketCount_) Rebuild(NextBucketCount(bucketCount_));
  return true;
}

const ServiceRegistry::Node* ServiceRegistry::FirstWithId(InterfaceId id) const {
  if (bucketCount_ == 0) return nullptr;
  const Node* node = buckets_[HashId(static_cast<uint32_t>(id)) % bucketCount_];
  while (node != nullptr && node->id != id) node = node->next;
  return node;
}

void* ServiceRegistry::FindNewest(InterfaceId id) const {
  const Node* node = FirstWithId(id);
  return node != nullptr ? node->implementation : nullptr;
}

uint32_t ServiceRegistry::Enumerate(InterfaceId id, ServiceVisitor* visitor) const {
  uint32_t count = 0;
  for (const Node* node = FirstWithId(id); node != nullptr && node->id == id; node = node->next) {
    if (visitor != nullptr) visitor->Visit(node->implementation);
    ++count;
  }
  return count;
}

bool ServiceRegistry::Rebuild(uint32_t newBucketCount) {
  if (newBucketCount == bucketCount_) return false;
  Node** fresh = static_cast<Node**>(EngineHeapAlloc(16, sizeof(Node*) * newBucketCount, 0));
  if (fresh == nullptr) return false;
  for (uint32_t b = 0; b < newBucketCount; ++b) fresh[b] = nullptr;
  // Every node is relinked at the end of its new chain, old chains walked
  // from their heads: nodes of one id move together and keep their order,
  // so the newest registration is still found first.
  for (uint32_t b = 0; b < bucketCount_; ++b) {
    Node* node = buckets_[b];
    while (node != nullptr) {
      Node* next = node->next;
      Node** link = &fresh[HashId(static_cast<uint32_t>(node->id)) % newBucketCount];
      while (*link != nullptr) link = &(*link)->next;
      node->next = nullptr;
      *link = node;
      node = next;
    }
  }
  if (buckets_ != nullptr) EngineHeapFree(buckets_);
  buckets_ = fresh;
  bucketCount_ = newBucketCount;
  return true;
}

// --- ServiceResolver ----------------------------------------------------------

ServiceResolver::ServiceResolver() {
  void* memory = gBindingBatchAllocator.Alloc();
  // Without a batch every reference is resolved at once.
  if (memory != nullptr) batch_ = ::new (memory) ServiceBindingBatch();
}

ServiceResolver::~ServiceResolver() {
  if (batch_ != nullptr) {
    batch_->~ServiceBindingBatch();
    gBindingBatchAllocator.Free(batch_);
    batch_ = nullptr;
  }
}

const ServiceFinder* ServiceResolver::HierarchyFinder() { return &chained_; }

void* ServiceResolver::ChainedFinder::FindNewest(InterfaceId id) const {
  if (const ServiceFinder* own = owner_->OwnRegistry()) {
    if (void* implementation = own->FindNewest(id)) return implementation;
  }
  const ServiceFinder* parents = owner_->ParentsFinder();
  return parents != nullptr ? parents->FindNewest(id) : nullptr;
}

namespace {
void ResolveThrough(const ServiceFinder* finder, ServiceRef& ref) {
  ref.pointer = finder != nullptr ? finder->FindNewest(ref.id) : nullptr;
  ref.id = ServiceRef::kResolved;
}
}  // namespace

void ServiceResolver::Resolve(ServiceRef& ref) {
  // A reference that cannot wait (no memory for the list) is resolved now.
  if (batch_ == nullptr || batch_->ownComplete != 0 || batch_->own.Append(&ref) == nullptr) {
    ResolveThrough(OwnRegistry(), ref);
  }
}

void ServiceResolver::ResolveInHierarchy(ServiceRef& ref) {
  if (batch_ == nullptr || batch_->hierarchyComplete != 0 || batch_->hierarchy.Append(&ref) == nullptr) {
    ResolveThrough(HierarchyFinder(), ref);
  }
}

void ServiceResolver::ResolveInParents(ServiceRef& ref) {
  if (batch_ == nullptr || batch_->parentsComplete != 0 || batch_->parents.Append(&ref) == nullptr) {
    ResolveThrough(ParentsFinder(), ref);
  }
}

void ServiceResolver::CompleteOwn() {
  if (batch_ == nullptr) return;
  const ServiceFinder* own = OwnRegistry();
  for (ServiceRef* ref : batch_->own) ResolveThrough(own, *ref);
  batch_->own.Free();
  batch_->ownComplete = 1;
  ReleaseBatchWhenComplete();
}

void ServiceResolver::CompleteParents() {
  if (batch_ == nullptr) return;
  const ServiceFinder* hierarchy = HierarchyFinder();
  for (ServiceRef* ref : batch_->hierarchy) ResolveThrough(hierarchy, *ref);
  batch_->hierarchy.Free();
  batch_->hierarchyComplete = 1;
  const ServiceFinder* parents = ParentsFinder();
  for (ServiceRef* ref : batch_->parents) ResolveThrough(parents, *ref);
  batch_->parents.Free();
  batch_->parentsComplete = 1;
  ReleaseBatchWhenComplete();
}

void ServiceResolver::ReleaseBatchWhenComplete() {
  if (batch_->ownComplete != 0 && batch_->hierarchyComplete != 0 && batch_->parentsComplete != 0) {
    batch_->~ServiceBindingBatch();
    gBindingBatchAllocator.Free(batch_);
    batch_ = nullptr;
  }
}
