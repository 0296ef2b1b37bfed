#include "tools/standin_galaxy/arena_image.h"

#include <algorithm>
#include <cstring>

#include "src/core/memory/resource_arena.h"

ArenaImage::~ArenaImage() {
  if (data_ != nullptr && ResourceArena::Get() != nullptr) ResourceArena::Get()->Free(data_);
}

bool ArenaImage::Place(const BlockBuilder& block) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || data_ != nullptr) return false;
  const size_t size = block.Bytes().size();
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

bool ArenaImage::PlaceRelocated(const uint8_t* bytes, size_t size, const std::vector<uint32_t>& slots) {
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr || data_ != nullptr) return false;
  std::vector<uint32_t> unique = slots;
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
  if (!unique.empty() && (size < 4 || unique.back() > size - 4)) return false;
  data_ = static_cast<uint8_t*>(arena->Allocate(size == 0 ? 1 : size, 16));
  if (data_ == nullptr) return false;
  size_ = size;
  if (size != 0) std::memcpy(data_, bytes, size);
  const uint32_t base = arena->OffsetOf(data_);
  for (uint32_t position : unique) {
    uint32_t value;
    std::memcpy(&value, data_ + position, 4);
    value += base;
    std::memcpy(data_ + position, &value, 4);
  }
  return true;
}
