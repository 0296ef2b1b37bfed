// Start-up tables over arbitrary block bytes: each check must refuse a
// table whose records or strings leave the block, and whatever it accepts
// must be walkable inside it.
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/startup_resources/startup_tables.h"

namespace {

uint32_t Word(const std::vector<uint8_t>& span, uint64_t at) {
  uint32_t value;
  std::memcpy(&value, span.data() + at, 4);
  return value;
}

// Sums the lengths of the strings at byte `at` of every record (all inside
// the span once accepted).
uint64_t WalkStrings(const std::vector<uint8_t>& span, uint32_t table, uint32_t recordSize, uint32_t at) {
  const uint32_t count = Word(span, table);
  const uint32_t records = Word(span, table + 4);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t text = Word(span, static_cast<uint64_t>(records) + static_cast<uint64_t>(i) * recordSize + at);
    sum += std::strlen(reinterpret_cast<const char*>(span.data() + text));
  }
  return sum;
}

// The same over a record of the form {Ptr32 entries, u32 count}, for the
// strings at byte `at` of every entry (null ones are empty).
uint64_t WalkEntryStrings(const std::vector<uint8_t>& span, uint32_t record, uint32_t entrySize, uint32_t at) {
  const uint32_t entries = Word(span, record);
  const uint32_t count = Word(span, record + 4);
  uint64_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t text = Word(span, static_cast<uint64_t>(entries) + static_cast<uint64_t>(i) * entrySize + at);
    sum += std::strlen(reinterpret_cast<const char*>(span.data() + text));
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8 || size > (1u << 20)) return 0;
  // The block starts at offset 16 of a span whose offset 0 stands for null;
  // bytes after the block are not zero, so a string must end inside it.
  std::vector<uint8_t> span(size + 32, 0x41);
  std::memset(span.data(), 0, 16);
  std::memcpy(span.data() + 16, data, size);
  const uint32_t blockSize = static_cast<uint32_t>(size);
  const uint32_t table = 16 + (data[0] & 0x3C);
  uint64_t sum = 0;
  oStringA error;
  if (StartupTables::ValidateMainList(span.data(), 16, blockSize, table, &error)) {
    sum +=
        WalkStrings(span, table, sizeof(StartupStringPair), 0) + WalkStrings(span, table, sizeof(StartupStringPair), 4);
  }
  if (StartupTables::ValidateModuleDefaultPrototypes(span.data(), 16, blockSize, table, &error)) {
    sum += WalkStrings(span, table, sizeof(ModuleDefaultPrototypeRecord), 8);
  }
  if (StartupTables::ValidateChatterTable(span.data(), 16, blockSize, table, &error)) {
    sum += WalkStrings(span, table, sizeof(ChatterRecord), 0);
  }
  if (StartupTables::ValidatePhysicsSurfaces(span.data(), 16, blockSize, table, &error)) {
    const uint32_t count = Word(span, table);
    const uint32_t records = Word(span, table + 4);
    for (uint32_t i = 0; i < count; ++i) sum += span[records + i * sizeof(PhysicsSurfaceRecord)];
  }
  if (StartupTables::ValidateModuleLoadout(span.data(), 16, blockSize, table, &error)) {
    for (const uint32_t at : {0u, 4u, 8u}) {
      sum += WalkEntryStrings(span, table, StartupTables::kModuleLoadoutEntryBytes, at);
    }
  }
  if (StartupTables::ValidateModuleHitLayout(span.data(), 16, blockSize, table, &error)) {
    sum += WalkEntryStrings(span, table, StartupTables::kModuleHitLayoutEntryBytes, 0);
  }
  return sum == 0xFFFFFFFFFFFFull ? 1 : 0;
}
