#include "src/core/memory/fixed_pool.h"

#include <initializer_list>
#include <new>

#include "src/core/memory/heap_registry.h"

namespace {

constexpr size_t kPoolNextLink = offsetof(FixedPoolBlock, next);

uint32_t PoolNextPowerOfTwo(uint64_t value) {
  uint64_t p = 16;
  while (p < value) p <<= 1;
  return static_cast<uint32_t>(p);
}

bool PoolIsPowerOfTwo(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

uint32_t FixedPool::StoredElementSize(uint32_t requested) {
  uint32_t size = (requested + 3u) & ~3u;
  return size < sizeof(void*) ? static_cast<uint32_t>(sizeof(void*)) : size;
}

uint32_t FixedPool::BlockAlignment(uint32_t elementSize, uint32_t elementsPerBlock) {
  return PoolNextPowerOfTwo(static_cast<uint64_t>(StoredElementSize(elementSize)) * elementsPerBlock +
                            BlockHeaderSize());
}

uint32_t FixedPool::MemoryFor(uint32_t elementSize, uint32_t n) {
  return StoredElementSize(elementSize) * n + BlockHeaderSize();
}

FixedPoolBlock* FixedPool::BlockOf(const void* element, uint32_t alignment) {
  const uintptr_t a = reinterpret_cast<uintptr_t>(element);
  const uintptr_t boundary = ((a + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1)) - alignment;
  return *reinterpret_cast<FixedPoolBlock* const*>(boundary);
}

FixedPool::FixedPool(oAllocator* blockSource, uint32_t elementSize, uint32_t blockBytes, uint32_t maxBlockCount)
    : blockSource_(blockSource),
      elementSize_(StoredElementSize(elementSize)),
      blockBytes_(blockBytes),
      blockAlignment_(PoolNextPowerOfTwo(blockBytes)),
      maxBlockCount_(maxBlockCount) {
  AtomicExchange64(poolFree_, nullptr, 0);
  AtomicExchange64(reserved_, nullptr, 0);
  AtomicExchange64(growable_, nullptr, 0);
  AtomicExchange64(current_, nullptr, 0);
  if (GetHeapRegistry() == nullptr) RegisterStaticAllocator(this);
}

FixedPool::~FixedPool() { FixedPool::Clear(); }

FixedPoolBlock* FixedPool::CreateBlock(uint32_t bytes, bool reserved, void** first, void** last) {
  const uint32_t align = blockAlignment_;
  const uint32_t header = BlockHeaderSize();
  // A block must be cut at powers of two, and its first chunk must hold the
  // header and one element, or the rounding that finds the header fails.
  if (!PoolIsPowerOfTwo(align)) return nullptr;
  const uint32_t firstChunk = bytes < align ? bytes : align;
  if (firstChunk < header + elementSize_) return nullptr;

  void* memory = blockSource_->AllocAligned(align < 16 ? 16 : align, bytes);
  if (memory == nullptr) return nullptr;
  char* base = static_cast<char*>(memory);
  FixedPoolBlock* block = new (memory) FixedPoolBlock;
  block->self = block;
  block->next = nullptr;
  block->blockBytes = bytes;
  block->alignment = align;
  block->reserved = reserved ? 1 : 0;
  block->chunkCount = static_cast<uint32_t>((static_cast<uint64_t>(bytes) + align - 1) / align);

  // Link the elements of every chunk in address order.
  uint32_t capacity = 0;
  char* previous = nullptr;
  *first = nullptr;
  for (uint32_t chunk = 0; chunk < block->chunkCount; ++chunk) {
    const uint64_t chunkStart = static_cast<uint64_t>(chunk) * align;
    const uint64_t chunkEnd = chunkStart + align < bytes ? chunkStart + align : bytes;
    uint64_t offset = chunkStart + header;
    if (chunk != 0) {
      *reinterpret_cast<FixedPoolBlock**>(base + chunkStart) = block;
      offset = chunkStart + sizeof(FixedPoolBlock*);
    }
    for (; offset + elementSize_ <= chunkEnd; offset += elementSize_) {
      char* element = base + offset;
      if (previous != nullptr)
        TaggedPtr::StoreLink(previous, 0, element);
      else
        *first = element;
      previous = element;
      ++capacity;
    }
  }
  TaggedPtr::StoreLink(previous, 0, nullptr);
  *last = previous;
  block->capacity = capacity;
  block->freeCount = reserved ? 0 : capacity;
  return block;
}

void* FixedPool::TakeFrom(FixedPoolBlock* block) {
  void* element = block->freeList.Pop();
  if (element == nullptr) return nullptr;
  // The counters are interlocked so that they stay right while other threads
  // free into the pool with FreeAtomic.
  __atomic_fetch_sub(&block->freeCount, 1u, __ATOMIC_RELAXED);
  __atomic_fetch_add(&liveCount_, 1u, __ATOMIC_RELAXED);
  return element;
}

void* FixedPool::Alloc() {
  if (void* element = poolFree_.Pop()) {
    __atomic_fetch_add(&liveCount_, 1u, __ATOMIC_RELAXED);
    return element;
  }

  FixedPoolBlock* block = CurrentBlock();
  if (block == nullptr || __atomic_load_n(&block->freeCount, __ATOMIC_RELAXED) == 0) {
    // The fullest block that still has room: fewest free elements, the first
    // one met (newest first) on equal counts.
    FixedPoolBlock* best = nullptr;
    uint32_t bestFree = 0;
    for (FixedPoolBlock* b = GrowableBlocks(); b != nullptr; b = b->next) {
      const uint32_t n = __atomic_load_n(&b->freeCount, __ATOMIC_RELAXED);
      if (n != 0 && (best == nullptr || n < bestFree)) {
        best = b;
        bestFree = n;
      }
    }
    if (best != nullptr) block = best;
  }
  if (block != nullptr && __atomic_load_n(&block->freeCount, __ATOMIC_RELAXED) != 0) {
    if (CurrentBlock() != block) current_.Store(block);
    if (void* element = TakeFrom(block)) return element;
  }

  if (blockBytes_ == 0 || blockCount_ >= maxBlockCount_) return nullptr;
  void* first = nullptr;
  void* last = nullptr;
  block = CreateBlock(blockBytes_, false, &first, &last);
  if (block == nullptr) return nullptr;
  totalCapacity_ += block->capacity;
  growable_.Push(block, kPoolNextLink);
  ++blockCount_;
  block->freeList.PushChain(first, last);
  current_.Store(block);
  return TakeFrom(block);
}

uint32_t FixedPool::AddReservedBlock(uint32_t bytes) {
  void* first = nullptr;
  void* last = nullptr;
  FixedPoolBlock* block = CreateBlock(bytes, true, &first, &last);
  if (block == nullptr) return 0;
  reserved_.Push(block, kPoolNextLink);
  ++blockCount_;
  totalCapacity_ += block->capacity;
  poolFree_.PushChain(first, last);
  return block->capacity;
}

bool FixedPool::Reserve(uint32_t n) {
  uint32_t found = 0;
  for (void* e = poolFree_.Pointer(); e != nullptr && found < n; e = TaggedPtr::LoadLink(e, 0)) ++found;
  if (found >= n) return true;
  if (blockBytes_ == 0) return false;
  while (found < n) {
    // Each block counts with the elements it really holds, so a chunked
    // block does not leave the reservation short.
    const uint32_t added = AddReservedBlock(blockBytes_);
    if (added == 0) return false;
    found += added;
  }
  return true;
}

// Free and FreeAtomic: the element goes on the pool-wide list when its block
// is reserved, else on its block's list; the counters change with interlocked
// operations when kInterlocked is set.
template <bool kInterlocked>
FixedPoolBlock* FixedPool::PutBack(void* element) {
  if (element == nullptr) return nullptr;
  FixedPoolBlock* block = BlockOf(element, blockAlignment_);
  TaggedPtr::StoreLink(element, 0, nullptr);
  if (block->reserved) {
    poolFree_.Push(element);
  } else {
    block->freeList.Push(element);
    if constexpr (kInterlocked) {
      __atomic_fetch_add(&block->freeCount, 1u, __ATOMIC_RELAXED);
    } else {
      ++block->freeCount;
    }
  }
  if constexpr (kInterlocked) {
    __atomic_fetch_sub(&liveCount_, 1u, __ATOMIC_RELAXED);
  } else {
    --liveCount_;
  }
  return block;
}

FixedPoolBlock* FixedPool::Free(void* element) { return PutBack<false>(element); }

FixedPoolBlock* FixedPool::FreeAtomic(void* element) { return PutBack<true>(element); }

bool FixedPool::ShouldRelease(const FixedPoolBlock* block) const {
  return !block->reserved && block->freeCount == block->capacity &&
         static_cast<uint64_t>(liveCount_) < (static_cast<uint64_t>(totalCapacity_) * 4) / 5;
}

void FixedPool::FreeAndRelease(void* element) {
  FixedPoolBlock* block = Free(element);
  if (block != nullptr && ShouldRelease(block)) ReleaseEmptyBlocks();
}

uint32_t FixedPool::ReleaseEmptyBlocks() {
  uint32_t released = 0;
  FixedPoolBlock* previous = nullptr;
  FixedPoolBlock* block = GrowableBlocks();
  while (block != nullptr) {
    FixedPoolBlock* next = block->next;
    if (block->freeCount == block->capacity) {
      if (previous == nullptr)
        growable_.Pop(kPoolNextLink);
      else
        previous->next = next;
      --blockCount_;
      totalCapacity_ -= block->capacity;
      if (CurrentBlock() == block) current_.Store(nullptr);
      blockSource_->Free(block);
      ++released;
    } else {
      previous = block;
    }
    block = next;
  }
  return released;
}

bool FixedPool::Contains(const void* address) const {
  const char* a = static_cast<const char*>(address);
  for (const TaggedPtr* list : {&reserved_, &growable_}) {
    for (const FixedPoolBlock* b = static_cast<const FixedPoolBlock*>(list->Pointer()); b != nullptr; b = b->next) {
      const char* start = reinterpret_cast<const char*>(b);
      if (a >= start && a < start + b->blockBytes) return true;
    }
  }
  return false;
}

void FixedPool::Clear() {
  for (TaggedPtr* list : {&growable_, &reserved_}) {
    TaggedPtr::Value head = AtomicExchange64(*list, nullptr, list->Tag() + 1);
    FixedPoolBlock* next = nullptr;
    for (FixedPoolBlock* b = static_cast<FixedPoolBlock*>(head.pointer); b != nullptr; b = next) {
      next = b->next;
      blockSource_->Free(b);
    }
  }
  AtomicExchange64(poolFree_, nullptr, poolFree_.Tag() + 1);
  AtomicExchange64(current_, nullptr, current_.Tag() + 1);
  blockCount_ = 0;
  totalCapacity_ = 0;
  liveCount_ = 0;
}

LockedFixedPool::LockedFixedPool(uint32_t elementSize, uint32_t blockBytes, uint32_t firstBlockBytes,
                                 uint32_t maxBlockCount)
    : FixedPool(&ownSource_, elementSize, blockBytes, maxBlockCount) {
  SetBlockAlignment(BlockAlignment(elementSize, blockBytes != 0 ? blockBytes / ElementSize() : 64));
  lock_.Lock();
  if (firstBlockBytes != 0) AddReservedBlock(firstBlockBytes);
  lock_.Unlock();
}

// The blocks go back while the own source still exists.
LockedFixedPool::~LockedFixedPool() { FixedPool::Clear(); }

void* LockedFixedPool::Alloc() {
  lock_.Lock();
  void* element = FixedPool::Alloc();
  lock_.Unlock();
  return element;
}

void LockedFixedPool::Free(void* element) {
  lock_.Lock();
  FixedPool::FreeAndRelease(element);
  lock_.Unlock();
}
