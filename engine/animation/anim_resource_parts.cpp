/*
 * Keeps two process-wide tables keyed by item data, one of held strings parts and one of fixed-up
 * structure parts, and allocates the blocks a loader reads those parts into. HeldParts does not
 * touch the tables: its user registers a part and drops it again. One lock guards both tables,
 * while a HeldParts object has no lock of its own.
 */
#include "engine/animation/anim_resource_parts.h"

#include <mutex>
#include <unordered_map>

#include "src/core/memory/heap.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_block_reader.h"

namespace {

std::mutex gStringsLock;
std::unordered_map<const void*, const uint8_t*> gStrings;
std::unordered_map<const void*, const void*> gFixedUp;

}  // namespace

namespace anim_parts {

void HoldStrings(const void* data, const uint8_t* strings) {
  std::lock_guard<std::mutex> hold(gStringsLock);
  gStrings[data] = strings;
}

void DropStrings(const void* data, const uint8_t* strings) {
  std::lock_guard<std::mutex> hold(gStringsLock);
  const auto found = gStrings.find(data);
  // The pointer test keeps the entry when a newer HoldStrings for the same data has replaced these
  // strings.
  if (found != gStrings.end() && found->second == strings) gStrings.erase(found);
}

uint64_t HeldStringsBytes(const void* data) {
  const uint8_t* strings = nullptr;
  {
    // The lock covers just the lookup and is let go before the arena and heap are called.
    std::lock_guard<std::mutex> hold(gStringsLock);
    const auto found = gStrings.find(data);
    if (found != gStrings.end()) strings = found->second;
  }
  ResourceArena* arena = ResourceArena::Get();
  if (strings == nullptr || arena == nullptr || arena->Heap() == nullptr) return 0;
  return arena->Heap()->BlockSize(strings);
}

void MarkFixedUp(const void* data, const void* structure) {
  std::lock_guard<std::mutex> hold(gStringsLock);
  if (structure != nullptr) {
    gFixedUp[data] = structure;
  } else {
    gFixedUp.erase(data);
  }
}

bool IsFixedUp(const void* data, const void* structure) {
  if (structure == nullptr) return false;
  std::lock_guard<std::mutex> hold(gStringsLock);
  const auto found = gFixedUp.find(data);
  return found != gFixedUp.end() && found->second == structure;
}

void ReleaseRegistries() {
  std::lock_guard<std::mutex> hold(gStringsLock);
  // Swapping with an empty temporary gives up the bucket storage too, which clear() may keep.
  std::unordered_map<const void*, const uint8_t*>().swap(gStrings);
  std::unordered_map<const void*, const void*>().swap(gFixedUp);
}

namespace {

uint8_t* AllocatePart(uint32_t byteCount) {
  ResourceArena* arena = ResourceArena::Get();
  // Widened before the 1 is added, so a byteCount of 0xFFFFFFFF asks for 4294967296 bytes instead
  // of wrapping to 0.
  return arena != nullptr ? static_cast<uint8_t*>(arena->Allocate(uint64_t{byteCount} + 1, 16)) : nullptr;
}

void FreePart(uint8_t** part, uint32_t* size) {
  if (*part != nullptr) {
    if (ResourceArena* arena = ResourceArena::Get()) arena->Free(*part);
  }
  *part = nullptr;
  *size = 0;
}

}  // namespace

uint8_t* HeldParts::AllocateStrings(uint32_t byteCount) {
  FreeStrings();
  strings_ = AllocatePart(byteCount);
  // After a failed allocation the size stays 0, as FreeStrings has just left it.
  if (strings_ != nullptr) stringsSize_ = byteCount;
  return strings_;
}

uint8_t* HeldParts::AllocateStructure(uint32_t byteCount) {
  FreeStructure();
  structure_ = AllocatePart(byteCount);
  if (structure_ != nullptr) structureSize_ = byteCount;
  return structure_;
}

bool HeldParts::Read(ResourceBlockReader& reader, uint32_t byteCount, uint32_t part) {
  uint8_t* buffer = part == 0 ? strings_ : part == 1 ? structure_ : nullptr;
  const uint32_t size = part == 0 ? stringsSize_ : structureSize_;
  // The exact size match keeps the read inside the block. A part number above 1, or a part not
  // allocated, has a null buffer and ends here too.
  if (buffer == nullptr || byteCount != size) return false;
  return reader.Read(buffer, byteCount);
}

void HeldParts::FreeStrings() { FreePart(&strings_, &stringsSize_); }
void HeldParts::FreeStructure() { FreePart(&structure_, &structureSize_); }

}  // namespace anim_parts
