#include "galaxy/sectors/system_request_cache.h"

#include <new>

#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/memory/fixed_allocator.h"
#include "src/core/platform/scoped_lock.h"

uint32_t SystemRequestCache::AddressTraits::Hash(uint64_t key) { return WangHash64To32(key); }

SystemRequestCache::SystemRequestCache(SectorCellCache& cells, const SystemNames* names,
                                       const ISystemNameSource* metaData)
    : cells_(cells), names_(names), metaData_(metaData), allocator_(new OwnedFixedAllocator(sizeof(SystemRequest))) {}

SystemRequestCache::~SystemRequestCache() {
  ENGINE_ASSERT(requests_.Count() == 0);
  delete allocator_;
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
  auto* node = requests_.Find(request->Address().Value());
  if (node != nullptr && node->value == request) requests_.Erase(request->Address().Value());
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
  const SystemAddress address(cell->Address().Value() | (uint64_t{index} << (44u - 3u * cell->Level())));
  oScopedLock<oCriticalSection> guard(lock_);
  return SystemRequestRef::Adopt(FindOrCreate(address, cell, star));
}
