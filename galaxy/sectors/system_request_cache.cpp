#include "galaxy/sectors/system_request_cache.h"

#include <new>

#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/scoped_lock.h"

namespace {
// How many stars ahead of a walk the chain head and the slot are asked for.
constexpr uint32_t kPrefetchChain = 8;
constexpr uint32_t kPrefetchSlot = 16;
// How many references ahead ReleaseAll asks for the request and its slot,
// and how many it releases under one hold of the lock.
constexpr size_t kPrefetchRequest = 32;
constexpr size_t kReleaseRun = 256;
}  // namespace

uint32_t SystemRequestCache::AddressTraits::Hash(uint64_t key) { return WangHash64To32(key); }

SystemRequestCache::SystemRequestCache(SectorCellCache& cells, const SystemNames* names,
                                       const ISystemNameSource* metaData)
    : cells_(cells),
      names_(names),
      metaData_(metaData),
      allocator_(new OwnedFixedAllocator(sizeof(SystemRequest))),
      nodeAllocator_(new OwnedFixedAllocator(sizeof(decltype(requests_)::Node))) {
  requests_.Nodes().allocator = nodeAllocator_;
}

SystemRequestCache::~SystemRequestCache() {
  ENGINE_ASSERT(requests_.Count() == 0);
  requests_.ClearNodes();
  requests_.Nodes().allocator = nullptr;
  delete nodeAllocator_;
  delete allocator_;
}

void* SystemRequestCache::NodePool::Alloc(size_t bytes) {
  return allocator != nullptr && bytes <= allocator->ElementSize() ? allocator->Alloc() : nullptr;
}

void SystemRequestCache::NodePool::Free(void* node) {
  if (allocator != nullptr) allocator->Free(node);
}

uint32_t SystemRequestCache::Count() const {
  oScopedLock<oCriticalSection> guard(lock_);
  return requests_.Count();
}

SystemRequest* SystemRequestCache::FindOrCreate(SystemAddress address, SectorCell* cell, SectorStar* star) {
  auto* node = requests_.FindOrInsert(address.Value());
  if (node == nullptr) return nullptr;
  if (node->value == nullptr) {
    void* memory = allocator_->Alloc();
    if (memory == nullptr) {
      requests_.Erase(address.Value());
      return nullptr;
    }
    node->value = ::new (memory) SystemRequest(this, address, cell, star);
  }
  node->value->AddRef();
  return node->value;
}

void SystemRequestCache::Destroy(SystemRequest* request) {
  requests_.EraseFirst(request->Address().Value(), [request](const auto& node) { return node.value == request; });
  if (SectorCell* cell = request->Cell()) cell->Release();
  request->~SystemRequest();
  allocator_->Free(request);
}

SystemRequestRef SystemRequestCache::GetSystem(SystemAddress address) {
  SystemRequest* request;
  {
    oScopedLock<oCriticalSection> guard(lock_);
    request = FindOrCreate(address, nullptr, nullptr);
  }
  SystemRequestRef ref = SystemRequestRef::Adopt(request);
  if (ref) ref->Resolve();
  return ref;
}

void SystemRequestCache::GetSystems(Entry* entries, uint32_t count, SectorCell* cell) {
  {
    oScopedLock<oCriticalSection> guard(lock_);
    for (uint32_t i = 0; i < count; ++i) {
      if (!entries[i].request) {
        entries[i].request = SystemRequestRef::Adopt(FindOrCreate(SystemAddress(entries[i].address), cell, nullptr));
      }
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].request) entries[i].request->Resolve();
  }
}

SystemRequestRef SystemRequestCache::GetOrCreate(SectorCell* cell, SectorStar* star, uint32_t index) {
  const uint32_t shift = 44u - 3u * cell->Level();
  const uint64_t cellAddress = cell->Address().Value();
  const SystemAddress address(cellAddress | (uint64_t{index} << shift));
  oScopedLock<oCriticalSection> guard(lock_);
  SystemRequest* request = FindOrCreate(address, cell, star);
  // A walk takes a cell's stars in order: the slots of the stars a few
  // places on are asked for now, so that a large map (many requests held)
  // does not stall on each of them.
  const uint32_t stars = cell->StarCount();
  if (index + kPrefetchChain < stars) {
    requests_.PrefetchChain(requests_.PrefetchSlot(cellAddress | (uint64_t{index + kPrefetchChain} << shift)));
  }
  if (index + kPrefetchSlot < stars) requests_.PrefetchSlot(cellAddress | (uint64_t{index + kPrefetchSlot} << shift));
  return SystemRequestRef::Adopt(request);
}

void SystemRequestCache::ReleaseAll(SystemRequestRef* refs, size_t count) {
  // The slots asked for kPrefetchSlot references ahead, kept (while the
  // lock is held) until their chains are asked for kPrefetchChain ahead.
  static_assert(kPrefetchSlot > kPrefetchChain && (kPrefetchSlot & (kPrefetchSlot - 1)) == 0, "a ring of slots");
  const oHashLink* slots[kPrefetchSlot] = {};
  const auto slotOf = [this, refs](size_t i) -> const oHashLink* {
    const SystemRequest* request = refs[i].Get();
    return request != nullptr && request->Cache() == this ? requests_.PrefetchSlot(request->Address().Value())
                                                          : nullptr;
  };
  for (size_t start = 0; start < count; start += kReleaseRun) {
    const size_t end = start + kReleaseRun < count ? start + kReleaseRun : count;
    {
      oScopedLock<oCriticalSection> guard(lock_);
      // Slots kept over a release of the lock may have moved with a rehash.
      for (size_t i = start + kPrefetchChain; i < start + kPrefetchSlot && i < count; ++i) {
        slots[i % kPrefetchSlot] = slotOf(i);
      }
      for (size_t i = start; i < end; ++i) {
        if (i + kPrefetchRequest < count) {
          if (const SystemRequest* ahead = refs[i + kPrefetchRequest].Get()) __builtin_prefetch(ahead);
        }
        if (i + kPrefetchSlot < count) slots[(i + kPrefetchSlot) % kPrefetchSlot] = slotOf(i + kPrefetchSlot);
        if (i + kPrefetchChain < count) requests_.PrefetchChain(slots[(i + kPrefetchChain) % kPrefetchSlot]);
        if (refs[i] && refs[i]->Cache() == this) refs[i].Release();
      }
    }
    // Another cache's requests go under their own lock, never inside this one.
    for (size_t i = start; i < end; ++i) refs[i].Release();
  }
}
