// Start-up tables: the record layouts of the start-up resources read by the
// start-up resource manager and the resource directory, mirrored through
// Ptr32 slots, and their checks against the block that holds them.
//
// Every table is a header {u32 count, Ptr32 records} followed elsewhere in
// the same block by count records. A check answers false with a reason when
// the header, the records or any string they name (NUL-terminated) does not
// lie inside the block [blockStart, blockStart + blockSize) of the arena
// bytes at base; offsets are from base, as the slots hold them. Null record
// pointers are allowed only with a count of 0. Pure functions: any thread.
#pragma once

#include <cstdint>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

// One pair of the "Main" resource: a language name and its folder.
struct StartupStringPair {
  Ptr32<const char> first;
  Ptr32<const char> second;
};
static_assert(sizeof(StartupStringPair) == 8);

// "ModuleDefaultPrototypes": a prototype name per 64-bit category key.
struct ModuleDefaultPrototypeRecord {
  uint64_t key;
  Ptr32<const char> name;
  uint32_t reserved;
};
static_assert(sizeof(ModuleDefaultPrototypeRecord) == 16);

// "ChatterTable": records named by their first word.
struct ChatterRecord {
  Ptr32<const char> name;
  uint32_t words[6];
};
static_assert(sizeof(ChatterRecord) == 28);

// "PhysicsSurfacesDatabase": records keyed by {id, low 13 bits of value}.
struct PhysicsSurfaceRecord {
  int16_t id;
  uint16_t value;
  Ptr32<const char> name;
  uint32_t words[2];
};
static_assert(sizeof(PhysicsSurfaceRecord) == 16);

// The header of every start-up table.
template <class Record>
struct StartupTable {
  uint32_t count;
  Ptr32<Record> records;
};
static_assert(sizeof(StartupTable<StartupStringPair>) == 8);

namespace StartupTables {
// The key of a surface record: the id in the high half, the value's low 13
// bits in the low half.
inline uint32_t SurfaceKey(int16_t id, uint16_t value) {
  return (static_cast<uint32_t>(static_cast<uint16_t>(id)) << 16) | (value & 0x1FFFu);
}

// True when a NUL-terminated string starts at offset inside the block.
bool StringInBlock(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t offset);

// "ModuleLoadout" (the module rack's named loadouts) is not a table of the
// header form: its record starts {Ptr32 entries, u32 count} and runs to
// byte 36; each entry is 20 bytes {slot name, item name, ammunition name
// (may be null), two words}.
inline constexpr uint32_t kModuleLoadoutRecordBytes = 36;
inline constexpr uint32_t kModuleLoadoutEntryBytes = 20;

// "ModuleHitLayout" (a ship's named spheres) is of the loadout's form too:
// an 8-byte record {Ptr32 entries, u32 count}; each entry is 40 bytes and
// starts with the name of the slot its sphere belongs to (may be null).
inline constexpr uint32_t kModuleHitLayoutRecordBytes = 8;
inline constexpr uint32_t kModuleHitLayoutEntryBytes = 40;

// The checks (tableOffset: the table header's, or the loadout or hit
// layout record's, offset from base).
bool ValidateMainList(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                      oStringA* error);
bool ValidateModuleDefaultPrototypes(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                                     oStringA* error);
bool ValidateChatterTable(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                          oStringA* error);
bool ValidatePhysicsSurfaces(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                             oStringA* error);
bool ValidateModuleLoadout(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                           oStringA* error);
bool ValidateModuleHitLayout(const uint8_t* base, uint32_t blockStart, uint32_t blockSize, uint32_t tableOffset,
                             oStringA* error);
}  // namespace StartupTables
