// Pools of equal elements in aligned blocks: an element finds its block by
// rounding its address, blocks keep their own free lists, allocation prefers
// the fullest block, blocks can be reserved up front, and completely empty
// blocks go back to the block source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/allocator.h"
#include "src/core/memory/static_allocators.h"
#include "src/core/memory/tagged_ptr.h"
#include "src/core/platform/locks.h"

// The header at the start of every pool block, followed by elements. The word
// at every alignment boundary inside the block points to the header: the
// first is `self`, every later chunk begins with a back pointer.
struct FixedPoolBlock {
  FixedPoolBlock* self;
  TaggedPtr freeList;
  FixedPoolBlock* next;
  uint32_t blockBytes;
  uint32_t freeCount;
  uint32_t capacity;
  uint32_t chunkCount;
  uint32_t alignment;
  uint8_t reserved;
};

class FixedPool : public StaticAllocatorLink {
 public:
  static constexpr uint32_t kUnlimitedBlocks = 0x7FFFFFFF;

  // Links itself into the list of static allocators when the heap registry
  // does not exist yet. Until the owner sets the block alignment, a block is
  // one chunk (the alignment is the block bytes rounded up to a power of two).
  FixedPool(oAllocator* blockSource, uint32_t elementSize, uint32_t blockBytes, uint32_t maxBlockCount);
  ~FixedPool() override;
  FixedPool(const FixedPool&) = delete;
  FixedPool& operator=(const FixedPool&) = delete;

  // Gives every block of both block lists back and resets lists and counters.
  void Clear() override;

  // Null when the pool cannot grow (block bytes 0, maximum block count
  // reached) or the block source fails.
  void* Alloc();
  // Puts the element back and returns its block header.
  FixedPoolBlock* Free(void* element);
  // The same with interlocked counters, for frees from other threads.
  FixedPoolBlock* FreeAtomic(void* element);
  // The rule a pooled class applies after freeing into `block`: true when the
  // block is not reserved, completely free, and the live count is below 4/5
  // of the total capacity.
  bool ShouldRelease(const FixedPoolBlock* block) const;
  // Free followed by the release rule (what a pooled class's deleting
  // destructor does).
  void FreeAndRelease(void* element);

  // Makes sure at least n elements are on the pool-wide free list, adding
  // reserved blocks as needed. Blocks added before a failure stay.
  bool Reserve(uint32_t n);
  // Gives every completely free growable block back; returns how many.
  uint32_t ReleaseEmptyBlocks();
  // True when the address lies inside a block of either list.
  bool Contains(const void* address) const;

  void SetBlockAlignment(uint32_t alignment) { blockAlignment_ = alignment; }

  uint32_t ElementSize() const { return elementSize_; }
  uint32_t BlockBytes() const { return blockBytes_; }
  uint32_t Alignment() const { return blockAlignment_; }
  uint32_t MaxBlockCount() const { return maxBlockCount_; }
  uint32_t BlockCount() const { return blockCount_; }
  uint32_t TotalCapacity() const { return totalCapacity_; }
  uint32_t LiveCount() const { return liveCount_; }
  FixedPoolBlock* CurrentBlock() const { return static_cast<FixedPoolBlock*>(current_.Pointer()); }
  FixedPoolBlock* GrowableBlocks() const { return static_cast<FixedPoolBlock*>(growable_.Pointer()); }
  FixedPoolBlock* ReservedBlocks() const { return static_cast<FixedPoolBlock*>(reserved_.Pointer()); }
  oAllocator* BlockSource() const { return blockSource_; }

  // Size of the block header this build uses (64 bytes on x86-64).
  static uint32_t BlockHeaderSize() { return static_cast<uint32_t>(sizeof(FixedPoolBlock)); }
  // The next power of two not below (stored element size x elements + the
  // header size), at least 16.
  static uint32_t BlockAlignment(uint32_t elementSize, uint32_t elementsPerBlock);
  // Stored element size x n + the header size.
  static uint32_t MemoryFor(uint32_t elementSize, uint32_t n);
  // The element size a pool stores for a requested size: rounded up to a
  // multiple of 4, and at least a pointer (the free-list link).
  static uint32_t StoredElementSize(uint32_t requested);
  // The header of the block holding `element` in a pool of that alignment.
  static FixedPoolBlock* BlockOf(const void* element, uint32_t alignment);

 protected:
  // Creates a block of `bytes` with its elements linked in address order
  // (first and last returned); null on failure.
  FixedPoolBlock* CreateBlock(uint32_t bytes, bool reserved, void** first, void** last);
  // Adds a reserved block of `bytes` whose elements go on the pool-wide list;
  // returns its capacity, 0 on failure.
  uint32_t AddReservedBlock(uint32_t bytes);
  void* TakeFrom(FixedPoolBlock* block);

  TaggedPtr poolFree_;
  TaggedPtr reserved_;
  TaggedPtr growable_;
  TaggedPtr current_;
  oAllocator* blockSource_;
  uint32_t elementSize_;
  uint32_t blockBytes_;
  uint32_t blockAlignment_;
  uint32_t maxBlockCount_;
  uint32_t blockCount_ = 0;
  uint32_t totalCapacity_ = 0;
  uint32_t liveCount_ = 0;

 private:
  // Free (plain counters) and FreeAtomic (interlocked counters).
  template <bool kInterlocked>
  FixedPoolBlock* PutBack(void* element);
};

// A FixedPool with its own default block source and a recursive lock around
// allocation and freeing; it starts with one reserved block.
class LockedFixedPool : public FixedPool {
 public:
  LockedFixedPool(uint32_t elementSize, uint32_t blockBytes, uint32_t firstBlockBytes, uint32_t maxBlockCount);
  ~LockedFixedPool() override;

  void* Alloc();
  // Frees under the lock and applies the release rule.
  void Free(void* element);

 private:
  oAllocator ownSource_;
  oCriticalSection lock_;
};
