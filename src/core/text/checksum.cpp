#include "src/core/text/checksum.h"

#include <atomic>

namespace {
uint32_t gCrc32Table[256];
std::atomic<bool> gCrc32TableBuilt{false};
}  // namespace

void Crc32InitTable() {
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t entry = i;
    for (int bit = 0; bit < 8; ++bit) entry = (entry & 1) != 0 ? (entry >> 1) ^ 0xEDB88320u : entry >> 1;
    gCrc32Table[i] = entry;
  }
  gCrc32TableBuilt.store(true, std::memory_order_release);
}

const uint32_t* Crc32Table() {
  // A caller that runs before the start-up users would otherwise read an
  // empty table and get a wrong checksum.
  if (!gCrc32TableBuilt.load(std::memory_order_acquire)) Crc32InitTable();
  return gCrc32Table;
}

uint32_t Crc32Update(const void* data, size_t length, uint32_t value) {
  const uint32_t* table = Crc32Table();
  const uint8_t* bytes = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < length; ++i) value = (value >> 8) ^ table[(value ^ bytes[i]) & 0xFF];
  return value;
}
