// Lock-free allocator of equal elements threaded through blocks taken from an
// oAllocator, and its variant that owns a default block source.
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/memory/allocator.h"
#include "src/core/memory/static_allocators.h"
#include "src/core/memory/tagged_ptr.h"

// Block layout: a 16-byte header {next block, block bytes}, then
// (block bytes - 16) / element size elements back to back. A free element
// holds the free-list link in its first word, so on a 64-bit build the
// element size is at least the size of a pointer (8); otherwise it is the
// requested size rounded up to a multiple of 4.
class FixedAllocator : public StaticAllocatorLink {
 public:
  static constexpr uint32_t kBlockHeaderBytes = 16;

  // Links itself into the list of static allocators when the heap registry
  // does not exist yet (static construction).
  FixedAllocator(oAllocator* blockSource, uint32_t elementSize, uint32_t growthBlockBytes);
  ~FixedAllocator() override;
  FixedAllocator(const FixedAllocator&) = delete;
  FixedAllocator& operator=(const FixedAllocator&) = delete;

  // Gives every block back to the block source and empties both lists.
  // Needs exclusive use.
  void Clear() override;

  // Lock-free; null when the list is empty and the allocator cannot grow.
  void* Alloc();
  // Lock-free.
  void Free(void* element);
  // Lock-free: pushes a chain already linked through the elements' first
  // words from `first` to `last`.
  void PushChain(void* first, void* last);

  // Adds one block of max(bytes, element size + 16) bytes. Not lock-free:
  // the caller owns the allocator or holds its lock.
  bool Grow(uint32_t bytes);
  // Adds blocks of the growth size until at least n elements are free.
  // Needs exclusive use. Blocks added before a failure stay.
  bool Reserve(uint32_t n);
  // True when the address lies in the element area of one of the blocks.
  // Needs exclusive use.
  bool Contains(const void* address) const;
  // Sum of the block-bytes words of every block. Needs exclusive use.
  uint32_t BlockBytes() const;

  uint32_t ElementSize() const { return elementSize_; }
  uint32_t GrowthBlockBytes() const { return growthBlockBytes_; }
  oAllocator* BlockSource() const { return blockSource_; }

  // The element size used for a requested size.
  static uint32_t StoredElementSize(uint32_t requested);

 private:
  struct BlockHeader {
    BlockHeader* next;
    uint32_t bytes;
    uint32_t unused;
  };
  static_assert(sizeof(BlockHeader) == kBlockHeaderBytes);

  // Writes a block's header and links its elements in address order; returns
  // the first element and sets `last`. The block must hold one element.
  void* FormatBlock(void* memory, uint32_t bytes, void** last) const;
  uint32_t ElementsIn(uint32_t blockBytes) const;

  TaggedPtr freeList_;
  TaggedPtr blockList_;
  oAllocator* blockSource_;
  uint32_t elementSize_;
  uint32_t growthBlockBytes_;
};

// A FixedAllocator followed by its own default oAllocator, which is its block
// source; it grows by one 16-byte header and 64 elements at a time.
class OwnedFixedAllocator : public FixedAllocator {
 public:
  explicit OwnedFixedAllocator(uint32_t elementSize);
  ~OwnedFixedAllocator() override;

 private:
  oAllocator ownSource_;
};
