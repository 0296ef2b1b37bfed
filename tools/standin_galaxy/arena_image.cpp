/*
 * Fills an image once, copying the block and then patching its pointer slots; the destructor
 * returns the memory if the arena still exists.
 */
#include "tools/standin_galaxy/arena_image.h"

#include <cstring>

#include "src/core/memory/resource_arena.h"

ArenaImage::~ArenaImage() {
  if (data_ != nullptr && ResourceArena::Get() != nullptr) ResourceArena::Get()->Free(data_);
}

bool ArenaImage::Place(const BlockBuilder& block) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || data_ != nullptr) return false;
  const size_t size = block.Bytes().size();
  // An empty block still takes one byte, so data_ is set and a second Place is refused.
  data_ = static_cast<uint8_t*>(arena->Allocate(size == 0 ? 1 : size, 16));
  if (data_ == nullptr) return false;
  size_ = size;
  if (size != 0) std::memcpy(data_, block.Bytes().data(), size);
  const uint32_t base = arena->OffsetOf(data_);
  for (const BlockBuilder::Pointer& pointer : block.Pointers()) {
    const uint32_t value = base + pointer.target;
    std::memcpy(data_ + pointer.slot, &value, 4);
  }
  return true;
}
