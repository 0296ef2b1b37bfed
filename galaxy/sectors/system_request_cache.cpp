#include "galaxy/sectors/system_request_cache.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/sector_cell.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "src/core/platform/scoped_lock.h"

namespace {
// How many stars ahead of a walk the chain head and the slot are asked for.
constexpr uint32_t kPrefetchChain = 8;
constexpr uint32_t kPrefetchSlot = 16;
// How many references ahead ReleaseAll asks for the request.
constexpr size_t kPrefetchRequest = 32;
// How many references ReleaseAll lets go of under one hold of a stripe's lock.
constexpr size_t kReleaseRun = 256;
}  // namespace

uint32_t SystemRequestCache::AddressTraits::Hash(uint64_t key) { return WangHash64To32(key); }

uint32_t SystemRequestCache::StripeIndex(SystemAddress address) {
  // The tables place requests by the low bits of the full address's hash
  // (modulo a prime); the stripe takes the high bits of the cell's.
  return WangHash64To32(address.CellPart().Value()) >> (32u - kStripeBits);
}

SystemRequestCache::SystemRequestCache(SectorCellCache& cells, const SystemNames* names,
                                       const ISystemNameSource* metaData)
    : cells_(cells), names_(names), metaData_(metaData) {}

SystemRequestCache::~SystemRequestCache() { ENGINE_ASSERT(Count() == 0); }

uint32_t SystemRequestCache::Count() const {
  uint32_t count = 0;
  for (const Stripe& stripe : stripes_) {
    oScopedLock<oCriticalSection> guard(stripe.lock);
    count += stripe.requests.Count() + stripe.blockRequests;
  }
  return count;
}

// One cell's requests: a header, the slots, then a byte a slot (1 while its
// request lives). Only its stripe's lock-holder reads or writes it.
struct SystemRequestBlock {
  uint64_t cell;           // the cell's address, its key
  SectorCell* sectorCell;  // counted once for every slot
  uint32_t capacity;       // the cell's star count
  uint32_t live;

  static constexpr size_t kHeaderBytes =
      (sizeof(uint64_t) + sizeof(SectorCell*) + 2 * sizeof(uint32_t) + alignof(SystemRequest) - 1) /
      alignof(SystemRequest) * alignof(SystemRequest);
  SystemRequest* Slot(uint32_t i) {
    return reinterpret_cast<SystemRequest*>(reinterpret_cast<char*>(this) + kHeaderBytes) + i;
  }
  uint8_t* Made() { return reinterpret_cast<uint8_t*>(Slot(capacity)); }
  static size_t Bytes(uint32_t capacity) { return kHeaderBytes + size_t{capacity} * (sizeof(SystemRequest) + 1); }
  // The request made in slot i, with one more reference; null when the
  // slot holds none (i within the capacity).
  SystemRequest* TakeMade(uint32_t i) {
    if (Made()[i] == 0) return nullptr;
    SystemRequest* request = Slot(i);
    request->AddRef();
    return request;
  }
};

SystemRequest* SystemRequestCache::MakeInBlock(Stripe& stripe, SystemRequestBlock* block, SystemAddress address,
                                               uint32_t index) {
  SectorCell* own = block->sectorCell;
  SystemRequest* request = ::new (block->Slot(index)) SystemRequest(this, address, own, own->GetStar(index), block);
  block->Made()[index] = 1;
  ++block->live;
  ++stripe.blockRequests;
  // Nobody else can reach it before the hold ends: the caller's reference
  // needs no atomic step.
  request->references_.store(1, std::memory_order_relaxed);
  return request;
}

SystemRequest* SystemRequestCache::FindOrCreate(Stripe& stripe, SystemAddress address, SectorCell* cell,
                                                SectorStar* star, SystemRequestBlock** lastBlock) {
  const uint64_t cellKey = address.CellPart().Value();
  const uint32_t index = address.SystemIndex();
  SystemRequestBlock* block = nullptr;
  if (lastBlock != nullptr && *lastBlock != nullptr && (*lastBlock)->cell == cellKey) {
    block = *lastBlock;
  } else if (!stripe.blocks.IsEmpty()) {
    if (auto* node = stripe.blocks.Find(cellKey)) block = node->value;
  }
  if (block != nullptr && index < block->capacity) {
    if (SystemRequest* made = block->TakeMade(index)) return made;
  }
  if (!stripe.requests.IsEmpty()) {
    if (auto* node = stripe.requests.Find(address.Value())) {
      node->value->AddRef();
      return node->value;
    }
  }
  // The star of a generated cell: the cell's requests go into a block.
  if (block == nullptr && star != nullptr && cell != nullptr && cell->Address().Value() == cellKey &&
      index < cell->StarCount()) {
    const uint32_t capacity = cell->StarCount();
    if (void* memory = ::operator new(SystemRequestBlock::Bytes(capacity), std::nothrow)) {
      auto* node = stripe.blocks.FindOrInsert(cellKey);
      if (node == nullptr) {
        ::operator delete(memory);
      } else {
        block = ::new (memory) SystemRequestBlock{cellKey, cell, capacity, 0};
        std::memset(block->Made(), 0, capacity);
        cell->AddRef();
        node->value = block;
      }
    }
  }
  if (lastBlock != nullptr && block != nullptr) *lastBlock = block;
  if (block != nullptr && index < block->capacity) return MakeInBlock(stripe, block, address, index);
  // Sized once, so that filling a map's cells does not rehash the stripe
  // over and over; a failed sizing leaves the table to its usual growth.
  if (stripe.requests.BucketCount() == 0) stripe.requests.Rehash(kStripeBuckets);
  auto* node = stripe.requests.FindOrInsert(address.Value());
  if (node == nullptr) return nullptr;
  if (node->value == nullptr) {
    void* memory = stripe.allocator.Alloc();
    if (memory == nullptr) {
      stripe.requests.Erase(address.Value());
      return nullptr;
    }
    node->value = ::new (memory) SystemRequest(this, address, cell, star, nullptr);
  }
  node->value->AddRef();
  return node->value;
}

SystemRequestBlock* SystemRequestCache::Unlink(Stripe& stripe, SystemRequest* request) {
  SystemRequestBlock* block = request->block_;
  if (block == nullptr) {
    stripe.requests.EraseFirst(request->Address().Value(),
                               [request](const auto& node) { return node.value == request; });
    return nullptr;
  }
  // A block's request holds nothing of its own: it goes at once.
  const auto index = static_cast<uint32_t>(request - block->Slot(0));
  request->~SystemRequest();
  block->Made()[index] = 0;
  --stripe.blockRequests;
  if (--block->live != 0) return nullptr;
  stripe.blocks.EraseFirst(block->cell, [block](const auto& node) { return node.value == block; });
  return block;
}

void SystemRequestCache::Destroy(Stripe& stripe, SystemRequest* request) {
  if (SectorCell* cell = request->Cell()) cell->Release();
  request->~SystemRequest();
  stripe.allocator.Free(request);
}

void SystemRequestCache::FreeBlock(SystemRequestBlock* block) {
  SectorCell* cell = block->sectorCell;
  block->~SystemRequestBlock();
  ::operator delete(block);
  cell->Release();
}

void SystemRequestCache::ReleaseLast(SystemRequest* request) {
  Stripe& stripe = StripeOf(request->Address());
  SystemRequestBlock* block = nullptr;
  bool ownRequest = false;
  {
    oScopedLock<oCriticalSection> guard(stripe.lock);
    if (request->references_.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    ownRequest = request->block_ == nullptr;
    block = Unlink(stripe, request);
  }
  // Unlinked: no lookup can reach the request any more.
  if (ownRequest) Destroy(stripe, request);
  if (block != nullptr) FreeBlock(block);
}

SystemRequestRef SystemRequestCache::GetSystem(SystemAddress address) {
  SystemRequest* request;
  {
    Stripe& stripe = StripeOf(address);
    oScopedLock<oCriticalSection> guard(stripe.lock);
    request = FindOrCreate(stripe, address, nullptr, nullptr);
  }
  SystemRequestRef ref = SystemRequestRef::Adopt(request);
  if (ref) ref->Resolve();
  return ref;
}

void SystemRequestCache::GetSystems(Entry* entries, uint32_t count, SectorCell* cell) {
  // The entries are one cell's, so one stripe's; an entry of another cell
  // moves the hold to its stripe and is made without the given cell. A new
  // request of a generated cell's star takes its star at once, as the
  // iterator's way does; the rest are resolved after the hold.
  const bool generated = cell != nullptr && cell->State() == SectorCell::kGenerated;
  const uint64_t cellValue = cell != nullptr ? cell->Address().Value() : 0;
  Stripe* held = nullptr;
  uint64_t heldCell = 0;                // the cell of the last entry, of the held stripe
  SystemRequestBlock* block = nullptr;  // the held stripe's block of the last entry's cell
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].request) continue;
    const SystemAddress address(entries[i].address);
    const uint64_t cellPart = address.CellPart().Value();
    // The stripe is the cell's: the entries of one cell need one look-up.
    if (held == nullptr || cellPart != heldCell) {
      Stripe& next = StripeOf(address);
      if (&next != held) {
        if (held != nullptr) held->lock.Unlock();
        next.lock.Lock();
        held = &next;
        block = nullptr;
      }
      heldCell = cellPart;
    }
    Stripe& stripe = *held;
    // A fresh cell's stars all miss: where some of the stripe's requests
    // are kept one by one, the slots and chains of the entries a few places
    // on are asked for, when of the same cell (so of the held stripe, whose
    // table cannot move meanwhile). A block's slots follow each other.
    if (!stripe.requests.IsEmpty()) {
      if (i + kPrefetchSlot < count &&
          SystemAddress(entries[i + kPrefetchSlot].address).CellPart().Value() == cellPart) {
        stripe.requests.PrefetchSlot(entries[i + kPrefetchSlot].address);
      }
      if (i + kPrefetchChain < count &&
          SystemAddress(entries[i + kPrefetchChain].address).CellPart().Value() == cellPart) {
        stripe.requests.PrefetchChain(stripe.requests.PrefetchSlot(entries[i + kPrefetchChain].address));
      }
    }
    // The next star of the block in hand, with no request kept one by one
    // in the stripe: its slot answers.
    const uint32_t index = address.SystemIndex();
    if (block != nullptr && block->cell == cellPart && index < block->capacity && stripe.requests.IsEmpty()) {
      SystemRequest* request = block->TakeMade(index);
      if (request == nullptr) request = MakeInBlock(stripe, block, address, index);
      entries[i].request = SystemRequestRef::Adopt(request);
      continue;
    }
    const bool ofCell = cell != nullptr && cellPart == cellValue;
    SectorStar* star = generated && ofCell ? cell->GetStar(index) : nullptr;
    entries[i].request = SystemRequestRef::Adopt(FindOrCreate(stripe, address, ofCell ? cell : nullptr, star, &block));
  }
  if (held != nullptr) held->lock.Unlock();
  for (uint32_t i = 0; i < count; ++i) {
    if (entries[i].request && entries[i].request->State() == SystemRequest::kUnresolved) entries[i].request->Resolve();
  }
}

SystemRequestRef SystemRequestCache::GetOrCreate(SectorCell* cell, SectorStar* star, uint32_t index) {
  const uint32_t shift = 44u - 3u * cell->Level();
  const uint64_t cellAddress = cell->Address().Value();
  const SystemAddress address(cellAddress | (uint64_t{index} << shift));
  Stripe& stripe = StripeOf(address);
  oScopedLock<oCriticalSection> guard(stripe.lock);
  SystemRequest* request = FindOrCreate(stripe, address, cell, star);
  return SystemRequestRef::Adopt(request);
}

void SystemRequestCache::ReleaseAll(SystemRequestRef* refs, size_t count) {
  // A walk's references come a cell at a time, so in runs of one stripe:
  // each run is let go of under one hold of its stripe's lock (at most
  // kReleaseRun, so that lookups of the stripe wait only briefly). The
  // requests are asked for ahead, and within the held stripe (whose table
  // cannot move meanwhile) the table's slots and chains of those kept one
  // by one a few places on. The requests and blocks whose last reference
  // went are unlinked under the hold and destroyed after it.
  size_t i = 0;
  SystemRequest* gone[kReleaseRun];
  SystemRequestBlock* goneBlocks[kReleaseRun];
  while (i < count) {
    SystemRequest* head = refs[i].request_;
    if (head == nullptr || head->cache_ != this) {
      refs[i++].Release();  // another cache's goes its own way
      continue;
    }
    Stripe& stripe = StripeOf(head->Address());
    size_t goneCount = 0;
    size_t goneBlockCount = 0;
    {
      oScopedLock<oCriticalSection> guard(stripe.lock);
      const size_t end = std::min(count, i + kReleaseRun);
      const bool table = !stripe.requests.IsEmpty();
      for (; i < end; ++i) {
        if (i + kPrefetchRequest < count) {
          if (const SystemRequest* ahead = refs[i + kPrefetchRequest].request_) __builtin_prefetch(ahead);
        }
        // The slot first, its chain once the slot has had time to arrive.
        if (table && i + kPrefetchSlot < end) {
          const SystemRequest* ahead = refs[i + kPrefetchSlot].request_;
          if (ahead != nullptr && ahead->block_ == nullptr && &StripeOf(ahead->Address()) == &stripe) {
            stripe.requests.PrefetchSlot(ahead->Address().Value());
          }
        }
        if (table && i + kPrefetchChain < end) {
          const SystemRequest* ahead = refs[i + kPrefetchChain].request_;
          if (ahead != nullptr && ahead->block_ == nullptr && &StripeOf(ahead->Address()) == &stripe) {
            stripe.requests.PrefetchChain(stripe.requests.PrefetchSlot(ahead->Address().Value()));
          }
        }
        SystemRequest* request = refs[i].request_;
        if (request == nullptr) continue;
        if (request->cache_ != this || &StripeOf(request->Address()) != &stripe) break;  // the next run's
        refs[i].request_ = nullptr;
        // Lookups of the address take this lock: the count is decided here.
        if (request->references_.fetch_sub(1, std::memory_order_acq_rel) != 1) continue;
        const bool own = request->block_ == nullptr;
        SystemRequestBlock* block = Unlink(stripe, request);
        if (own) gone[goneCount++] = request;
        if (block != nullptr) goneBlocks[goneBlockCount++] = block;
      }
    }
    for (size_t k = 0; k < goneCount; ++k) Destroy(stripe, gone[k]);
    for (size_t k = 0; k < goneBlockCount; ++k) FreeBlock(goneBlocks[k]);
  }
}
