/*
 * Checks tables in a loaded block before their 32-bit words are followed as pointers. Those words
 * are offsets from base, and zero stands for null. The validators work from the outside in: first
 * the header, then the range of the records, then the strings, because each step reads only what
 * the step before has shown to lie in the block. The first failure ends the check with a reason
 * for the caller's log, and no state is kept between calls.
 */
#include "engine/startup_resources/startup_tables.h"

#include <cstring>

namespace {

bool Fail(oStringA* error, const char* reason) {
  if (error != nullptr) *error = oStringA(reason);
  return false;
}

// The offset is compared with the end before the subtraction, which would otherwise wrap. For a
// block at 100 of size 50, offset 140 with 10 bytes passes and with 11 fails; offset 150 passes
// only with 0 bytes.
bool RangeInBlock(uint32_t blockStart, uint32_t blockSize, uint64_t offset, uint64_t bytes) {
  const uint64_t end = static_cast<uint64_t>(blockStart) + blockSize;
  return offset >= blockStart && offset <= end && bytes <= end - offset;
}

// Reads the header and checks that the records lie in the block; the
// records' offset (0 with a count of 0) goes to *records.
bool CheckTable(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset, uint32_t recordSize,
                uint32_t* count, uint32_t* records, oStringA* error) {
  if (!RangeInBlock(blockStart, blockSize, tableOffset, 8))
    return Fail(error, "the table header lies outside its block");
  std::memcpy(count, base + tableOffset, 4);
  std::memcpy(records, base + tableOffset + 4, 4);
  // An empty table passes whatever its record word holds, so callers must test the count before
  // using the records.
  if (*count == 0) return true;
  if (*records == 0) return Fail(error, "the table has records but no record pointer");
  // The product is taken in 64 bits: 0x20000000 records of 8 bytes would come to 0 in 32 bits and
  // pass.
  if (!RangeInBlock(blockStart, blockSize, *records, static_cast<uint64_t>(*count) * recordSize)) {
    return Fail(error, "the table's records lie outside its block");
  }
  return true;
}

// Copies the bytes because the offset may not be aligned for a 32-bit read. It checks no range;
// the caller must have done so.
uint32_t WordAt(const uint8_t* base, uint64_t offset) {
  uint32_t word;
  std::memcpy(&word, base + offset, 4);
  return word;
}

// For required strings: an offset of 0 is a failure here. Callers with optional strings test for 0
// themselves.
bool CheckString(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset, oStringA* error) {
  if (offset == 0) return Fail(error, "a record names no string");
  if (!StartupTables::StringInBlock(base, blockStart, blockSize, offset)) {
    return Fail(error, "a string runs outside its block");
  }
  return true;
}

// Checks the string slot at byte `at` of every record.
bool CheckRecordStrings(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t count, uint32_t records,
                        uint32_t recordSize, uint32_t at, oStringA* error) {
  for (uint32_t i = 0; i < count; ++i) {
    // With records at 200, a record size of 8 and at = 4, record 2 has its slot at 200 + 16 + 4 =
    // 220. The records' range must have passed before this is read.
    const uint64_t slot = static_cast<uint64_t>(records) + static_cast<uint64_t>(i) * recordSize + at;
    if (!CheckString(base, blockStart, blockSize, WordAt(base, slot), error)) return false;
  }
  return true;
}

}  // namespace

bool StartupTables::StringInBlock(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset) {
  const uint64_t end = static_cast<uint64_t>(blockStart) + blockSize;
  if (offset < blockStart || offset >= end) return false;
  // The search stops at the end of the block, so a string whose terminator lies in the next block
  // is refused.
  return std::memchr(base + offset, 0, static_cast<size_t>(end - offset)) != nullptr;
}

bool StartupTables::ValidateMainList(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                                     oStringA* error) {
  uint32_t count = 0, records = 0;
  if (!CheckTable(base, blockStart, blockSize, tableOffset, sizeof(StartupStringPair), &count, &records, error)) {
    return false;
  }
  // Both strings of a pair are required; they sit at bytes 0 and 4.
  return CheckRecordStrings(base, blockStart, blockSize, count, records, sizeof(StartupStringPair), 0, error) &&
         CheckRecordStrings(base, blockStart, blockSize, count, records, sizeof(StartupStringPair), 4, error);
}

bool StartupTables::ValidateModuleDefaultPrototypes(const uint8_t* base, uint32_t blockStart, uint32_t blockSize,
                                                    uint32_t tableOffset, oStringA* error) {
  uint32_t count = 0, records = 0;
  if (!CheckTable(base, blockStart, blockSize, tableOffset, sizeof(ModuleDefaultPrototypeRecord), &count, &records,
                  error)) {
    return false;
  }
  // The name's slot is at byte 8, behind the 64-bit key.
  return CheckRecordStrings(base, blockStart, blockSize, count, records, sizeof(ModuleDefaultPrototypeRecord), 8,
                            error);
}

bool StartupTables::ValidateChatterTable(const uint8_t* base, uint32_t blockStart, uint32_t blockSize,
                                         uint32_t tableOffset, oStringA* error) {
  uint32_t count = 0, records = 0;
  if (!CheckTable(base, blockStart, blockSize, tableOffset, sizeof(ChatterRecord), &count, &records, error)) {
    return false;
  }
  // Only the name at byte 0 is checked, which is what the directory reads to index the records;
  // other fields are not looked at.
  return CheckRecordStrings(base, blockStart, blockSize, count, records, sizeof(ChatterRecord), 0, error);
}

bool StartupTables::ValidatePhysicsSurfaces(const uint8_t* base, uint32_t blockStart, uint32_t blockSize,
                                            uint32_t tableOffset, oStringA* error) {
  uint32_t count = 0, records = 0;
  // Surface names are optional; only the records must lie in the block.
  return CheckTable(base, blockStart, blockSize, tableOffset, sizeof(PhysicsSurfaceRecord), &count, &records, error);
}

bool StartupTables::ValidateModuleLoadout(const uint8_t* base, uint32_t blockStart, uint32_t blockSize,
                                          uint32_t tableOffset, oStringA* error) {
  if (!RangeInBlock(blockStart, blockSize, tableOffset, kModuleLoadoutRecordBytes)) {
    return Fail(error, "the loadout record lies outside its block");
  }
  // Here the pointer comes first and the count second, the reverse of the header CheckTable reads,
  // so that helper cannot be used.
  const uint32_t entries = WordAt(base, tableOffset);
  const uint32_t count = WordAt(base, static_cast<uint64_t>(tableOffset) + 4);
  if (count == 0) return true;
  if (entries == 0) return Fail(error, "the loadout has entries but no entry pointer");
  if (!RangeInBlock(blockStart, blockSize, entries, static_cast<uint64_t>(count) * kModuleLoadoutEntryBytes)) {
    return Fail(error, "the loadout's entries lie outside its block");
  }
  // The strings at bytes 0 and 4 are required in every entry, while the one at byte 8 may be
  // absent and is checked separately below.
  if (!CheckRecordStrings(base, blockStart, blockSize, count, entries, kModuleLoadoutEntryBytes, 0, error) ||
      !CheckRecordStrings(base, blockStart, blockSize, count, entries, kModuleLoadoutEntryBytes, 4, error)) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t ammunition = WordAt(base, static_cast<uint64_t>(entries) + i * kModuleLoadoutEntryBytes + 8);
    // Zero means no ammunition is named and is accepted; any other value must lead to a string
    // that ends in the block.
    if (ammunition != 0 && !CheckString(base, blockStart, blockSize, ammunition, error)) return false;
  }
  return true;
}

bool StartupTables::ValidateModuleHitLayout(const uint8_t* base, uint32_t blockStart, uint32_t blockSize,
                                            uint32_t tableOffset, oStringA* error) {
  // The whole fixed-size record must fit, not just the two words read below, so a layout cut short
  // by the end of its block is refused even when it has no entries.
  if (!RangeInBlock(blockStart, blockSize, tableOffset, kModuleHitLayoutRecordBytes)) {
    return Fail(error, "the hit layout record lies outside its block");
  }
  const uint32_t entries = WordAt(base, tableOffset);
  const uint32_t count = WordAt(base, static_cast<uint64_t>(tableOffset) + 4);
  if (count == 0) return true;
  if (entries == 0) return Fail(error, "the hit layout has entries but no entry pointer");
  if (!RangeInBlock(blockStart, blockSize, entries, static_cast<uint64_t>(count) * kModuleHitLayoutEntryBytes)) {
    return Fail(error, "the hit layout's entries lie outside its block");
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t name =
        WordAt(base, static_cast<uint64_t>(entries) + static_cast<uint64_t>(i) * kModuleHitLayoutEntryBytes);
    // An entry may go without a name, so code that reads a layout must expect null there.
    if (name != 0 && !StringInBlock(base, blockStart, blockSize, name)) {
      return Fail(error, "a hit layout entry's name runs outside its block");
    }
  }
  return true;
}
