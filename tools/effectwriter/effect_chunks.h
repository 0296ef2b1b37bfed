// Writers of the effect data's chunks: the 12-byte chunk header (a 64-bit
// tag of six letters and a version, then a size), "PtrMov" relocatable
// blocks built from data and pointer slots, "o3dxfx" effect chunks holding a
// definition and a load-info block, and "deflat" chunks holding raw-deflate
// compressed chunk sequences. Used to build effect images, archives and test
// data. Any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace effectwriter {

// Six letters, first letter in the most significant byte, above a version.
constexpr uint64_t ChunkTag(const char (&letters)[7], uint16_t version) {
  uint64_t tag = 0;
  for (int i = 0; i < 6; ++i) tag = (tag << 8) | static_cast<uint8_t>(letters[i]);
  return (tag << 16) | version;
}

constexpr uint64_t kDeflateChunkTag = ChunkTag("deflat", 0x0100);
constexpr uint64_t kEffectChunkTag = ChunkTag("o3dxfx", 0x0205);
constexpr uint64_t kRelocatableBlockTag = ChunkTag("PtrMov", 0x0100);
constexpr uint32_t kChunkHeaderBytes = 12;

// The data of one relocatable block and the offsets of its pointer slots.
class RelocatableBlockWriter {
 public:
  // Appends bytes at an alignment (zero padding); answers their offset.
  uint32_t Append(const void* bytes, uint32_t count, uint32_t alignment = 4);
  // Appends count zero bytes; answers their offset.
  uint32_t Reserve(uint32_t count, uint32_t alignment = 4);
  uint32_t AppendString(const char* text);
  void PutU32(uint32_t offset, uint32_t value);
  void PutU16(uint32_t offset, uint16_t value);
  // Makes the word at slot a pointer to target (both data offsets).
  void PutPointer(uint32_t slot, uint32_t target);

  uint32_t Size() const { return static_cast<uint32_t>(data_.size()); }
  std::vector<uint8_t>& Data() { return data_; }
  const std::vector<uint32_t>& Slots() const { return slots_; }

  // The block: tag, data size, slot count, data padded to 8 bytes, slot
  // offsets padded to 8 bytes.
  std::vector<uint8_t> Serialize() const;

 private:
  std::vector<uint8_t> data_;
  std::vector<uint32_t> slots_;
};

// An "o3dxfx" chunk: header (size of the whole chunk), a zero word, the
// definition block and the load-info block.
std::vector<uint8_t> WriteEffectChunk(const RelocatableBlockWriter& definition, const RelocatableBlockWriter& loadInfo);

// A "deflat" chunk over a sequence of chunks: header (size of the
// compressed bytes), the uncompressed size, raw deflate data (window bits
// 15, level 9). Empty when the compressor fails.
std::vector<uint8_t> WriteDeflateChunk(const std::vector<uint8_t>& content);

}  // namespace effectwriter
