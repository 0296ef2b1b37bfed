#include "tools/effectwriter/effect_chunks.h"

#include <zlib.h>

#include <cstring>

namespace effectwriter {

namespace {

void AppendU32(std::vector<uint8_t>* out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out->insert(out->end(), bytes, bytes + 4);
}

void AppendU64(std::vector<uint8_t>* out, uint64_t value) {
  AppendU32(out, static_cast<uint32_t>(value));
  AppendU32(out, static_cast<uint32_t>(value >> 32));
}

void PadTo8(std::vector<uint8_t>* out, size_t from) {
  while ((out->size() - from) % 8 != 0) out->push_back(0);
}

}  // namespace

uint32_t RelocatableBlockWriter::Reserve(uint32_t count, uint32_t alignment) {
  size_t at = data_.size();
  if (alignment > 1) at = (at + alignment - 1) / alignment * alignment;
  data_.resize(at + count, 0);
  return static_cast<uint32_t>(at);
}

uint32_t RelocatableBlockWriter::Append(const void* bytes, uint32_t count, uint32_t alignment) {
  const uint32_t at = Reserve(count, alignment);
  if (count != 0) std::memcpy(data_.data() + at, bytes, count);
  return at;
}

uint32_t RelocatableBlockWriter::AppendString(const char* text) {
  return Append(text, static_cast<uint32_t>(std::strlen(text)) + 1, 1);
}

void RelocatableBlockWriter::PutU32(uint32_t offset, uint32_t value) { std::memcpy(data_.data() + offset, &value, 4); }

void RelocatableBlockWriter::PutU16(uint32_t offset, uint16_t value) { std::memcpy(data_.data() + offset, &value, 2); }

void RelocatableBlockWriter::PutPointer(uint32_t slot, uint32_t target) {
  PutU32(slot, target);
  for (uint32_t existing : slots_) {
    if (existing == slot) return;
  }
  slots_.push_back(slot);
}

std::vector<uint8_t> RelocatableBlockWriter::Serialize() const {
  std::vector<uint8_t> out;
  AppendU64(&out, kRelocatableBlockTag);
  AppendU32(&out, Size());
  AppendU32(&out, static_cast<uint32_t>(slots_.size()));
  const size_t dataAt = out.size();
  out.insert(out.end(), data_.begin(), data_.end());
  PadTo8(&out, dataAt);
  const size_t slotsAt = out.size();
  for (uint32_t slot : slots_) AppendU32(&out, slot);
  PadTo8(&out, slotsAt);
  return out;
}

std::vector<uint8_t> WriteEffectChunk(const RelocatableBlockWriter& definition,
                                      const RelocatableBlockWriter& loadInfo) {
  std::vector<uint8_t> out;
  AppendU64(&out, kEffectChunkTag);
  AppendU32(&out, 0);  // size, below
  AppendU32(&out, 0);
  const std::vector<uint8_t> first = definition.Serialize();
  const std::vector<uint8_t> second = loadInfo.Serialize();
  out.insert(out.end(), first.begin(), first.end());
  out.insert(out.end(), second.begin(), second.end());
  const uint32_t size = static_cast<uint32_t>(out.size());
  std::memcpy(out.data() + 8, &size, 4);
  return out;
}

std::vector<uint8_t> WriteDeflateChunk(const std::vector<uint8_t>& content) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
  std::vector<uint8_t> compressed(deflateBound(&z, static_cast<uLong>(content.size())) + 16);
  z.next_in = const_cast<Bytef*>(content.data());
  z.avail_in = static_cast<uInt>(content.size());
  z.next_out = compressed.data();
  z.avail_out = static_cast<uInt>(compressed.size());
  const int result = deflate(&z, Z_FINISH);
  const size_t produced = z.total_out;
  deflateEnd(&z);
  if (result != Z_STREAM_END || produced > compressed.size()) return {};
  compressed.resize(produced);
  std::vector<uint8_t> out;
  AppendU64(&out, kDeflateChunkTag);
  AppendU32(&out, static_cast<uint32_t>(compressed.size()));
  AppendU32(&out, static_cast<uint32_t>(content.size()));
  out.insert(out.end(), compressed.begin(), compressed.end());
  return out;
}

}  // namespace effectwriter
