#include "src/core/resource/relocatable_block.h"

#include <cstring>
#include <vector>

#include "src/core/file/stream.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr uint32_t kBlockAlignment = 16;

uint64_t RoundUp8(uint64_t value) { return (value + 7) & ~uint64_t{7}; }

void* Refuse(oStringA* message, const char* text) {
  if (message != nullptr) *message = text;
  return nullptr;
}

}  // namespace

void* ReadRelocatableBlock(oStream& stream, uint32_t* outSize, oStringA* message) {
  const uint64_t size = stream.Size();
  if (size < stream.Tell() || size - stream.Tell() < 16) return Refuse(message, "Relocatable block: header cut short");
  stream.ReadU64();
  const uint32_t dataSize = stream.ReadU32();
  const uint32_t pointerCount = stream.ReadU32();
  const uint64_t dataBytes = RoundUp8(dataSize);
  const uint64_t offsetBytes = RoundUp8(uint64_t{4} * pointerCount);
  const uint64_t remaining = size - stream.Tell();
  if (dataBytes > remaining || offsetBytes > remaining - dataBytes) {
    return Refuse(message, "Relocatable block: sizes beyond the stream");
  }
  ResourceArena* arena = ResourceArena::Get();
  if (arena == nullptr) return Refuse(message, "Relocatable block: no resource arena");
  uint8_t* block = static_cast<uint8_t*>(arena->Allocate(dataBytes == 0 ? 8 : dataBytes, kBlockAlignment));
  if (block == nullptr) return Refuse(message, "Relocatable block: the arena is full");
  std::vector<uint32_t> offsets(offsetBytes / 4);
  if (stream.Read(block, dataBytes) != dataBytes || stream.Read(offsets.data(), offsetBytes) != offsetBytes) {
    arena->Free(block);
    return Refuse(message, "Relocatable block: read failed");
  }
  const uint32_t base = arena->OffsetOf(block);
  // Every slot is checked before any is changed; a slot listed twice is
  // still written once.
  std::vector<uint32_t> values(pointerCount);
  for (uint32_t i = 0; i < pointerCount; ++i) {
    uint32_t stored;
    if (dataSize < 4 || offsets[i] > dataSize - 4) {
      arena->Free(block);
      return Refuse(message, "Relocatable block: pointer slot beyond the data");
    }
    std::memcpy(&stored, block + offsets[i], 4);
    if (stored > dataSize) {
      arena->Free(block);
      return Refuse(message, "Relocatable block: pointer beyond the data");
    }
    values[i] = base + stored;
  }
  for (uint32_t i = 0; i < pointerCount; ++i) std::memcpy(block + offsets[i], &values[i], 4);
  if (outSize != nullptr) *outSize = dataSize;
  return block;
}
