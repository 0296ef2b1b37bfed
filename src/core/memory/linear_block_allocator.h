// A linear allocator over one caller-supplied block: allocations are carved
// from the block's start onward, each after a 16-byte header {u32 tag, u32
// size} and rounded up to 16 bytes; nothing is reused until the blocks are
// freed. Freeing the newest block gives its space back; once every block is
// freed the whole block is free again. Running counts of blocks and bytes
// handed out are kept.
//
// Not locked: one owner at a time (the physics step, or under the owner's
// lock). A request that does not fit answers null; freeing null does
// nothing; freeing a pointer the allocator did not hand out is a contract
// breach (asserted when it lies outside the block).
#pragma once

#include <cstddef>
#include <cstdint>

class LinearBlockAllocator {
 public:
  static constexpr uint32_t kHeaderBytes = 16;
  static constexpr uint32_t kAlignment = 16;

  // The block must be 16-byte aligned.
  LinearBlockAllocator(void* block, size_t bytes);
  LinearBlockAllocator(const LinearBlockAllocator&) = delete;
  LinearBlockAllocator& operator=(const LinearBlockAllocator&) = delete;

  void* Allocate(size_t bytes, uint32_t tag);
  void Free(void* data);
  // Drops every block at once.
  void Reset();

  uint32_t BlockCount() const { return blocks_; }
  size_t BytesInUse() const { return bytesInUse_; }
  size_t Capacity() const { return size_; }
  // Bytes from the start of the block up to the next allocation.
  size_t Used() const { return used_; }
  // The tag and the requested size of a block handed out.
  static uint32_t TagOf(const void* data);
  static uint32_t SizeOf(const void* data);

 private:
  struct Header {
    uint32_t tag;
    uint32_t size;
    uint32_t rounded;  // header plus rounded payload, in bytes
    uint32_t unused;
  };
  static_assert(sizeof(Header) == kHeaderBytes);

  char* base_;
  size_t size_;
  size_t used_ = 0;
  uint32_t blocks_ = 0;
  size_t bytesInUse_ = 0;
};
