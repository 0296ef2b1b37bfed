#include "src/core/memory/linear_block_allocator.h"

#include "src/core/platform/engine_assert.h"

LinearBlockAllocator::LinearBlockAllocator(void* block, size_t bytes)
    : base_(static_cast<char*>(block)), size_(block != nullptr ? bytes : 0) {
  ENGINE_ASSERT((reinterpret_cast<uintptr_t>(block) & (kAlignment - 1)) == 0);
}

void* LinearBlockAllocator::Allocate(size_t bytes, uint32_t tag) {
  if (bytes > UINT32_MAX - 2 * kAlignment) return nullptr;
  const size_t rounded = ((bytes + kAlignment - 1) & ~size_t{kAlignment - 1}) + kHeaderBytes;
  if (rounded > size_ - used_) return nullptr;
  Header* header = reinterpret_cast<Header*>(base_ + used_);
  header->tag = tag;
  header->size = static_cast<uint32_t>(bytes);
  header->rounded = static_cast<uint32_t>(rounded);
  header->unused = 0;
  used_ += rounded;
  ++blocks_;
  bytesInUse_ += rounded;
  return header + 1;
}

void LinearBlockAllocator::Free(void* data) {
  if (data == nullptr) return;
  Header* header = static_cast<Header*>(data) - 1;
  ENGINE_ASSERT(reinterpret_cast<char*>(header) >= base_ && reinterpret_cast<char*>(header) < base_ + used_);
  ENGINE_ASSERT(blocks_ > 0);
  --blocks_;
  bytesInUse_ -= header->rounded;
  if (reinterpret_cast<char*>(header) + header->rounded == base_ + used_) used_ -= header->rounded;
  if (blocks_ == 0) used_ = 0;
}

void LinearBlockAllocator::Reset() {
  used_ = 0;
  blocks_ = 0;
  bytesInUse_ = 0;
}

uint32_t LinearBlockAllocator::TagOf(const void* data) { return (static_cast<const Header*>(data) - 1)->tag; }
uint32_t LinearBlockAllocator::SizeOf(const void* data) { return (static_cast<const Header*>(data) - 1)->size; }
