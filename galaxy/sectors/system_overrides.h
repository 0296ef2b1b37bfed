// SystemOverrides: the galaxy's authored per-system override records
// ("OverrideData", group "Project", tag "overridex") as they lie in a loaded
// image, and SystemOverrideIndex, the index that finds a system's record.
//
// Bind checks the cell entries, record arrays and record names against the
// image (names terminated inside it); a root
// that fails gives null and a message. The index is built once on one thread
// (the first record of an address wins) and read from any thread after.
#pragma once

#include <cstddef>
#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/containers/hash_map.h"
#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"

struct OverrideRecord {
  uint64_t address;    // the system's SystemAddress
  uint8_t fields[96];  // read by the cell generator and the star systems
};
static_assert(sizeof(OverrideRecord) == 104, "OverrideRecord mirrors the 104-byte override record");

struct OverrideCellEntry {
  uint64_t cell;
  Ptr32<const OverrideRecord> records;
  uint32_t count;
};
static_assert(sizeof(OverrideCellEntry) == 16, "OverrideCellEntry mirrors the 16-byte cell entry");

struct SystemOverrides {
  Ptr32<const OverrideCellEntry> cells;
  uint32_t count;

  static const SystemOverrides* Bind(const void* image, size_t size, oStringA* error);
};

// An address key hashed by the 64-to-32-bit Wang hash.
struct SystemAddressKeyTraits {
  static uint32_t Hash(uint64_t key);
  static bool Equal(uint64_t a, uint64_t b) { return a == b; }
};

class SystemOverrideIndex {
 public:
  SystemOverrideIndex() = default;
  ~SystemOverrideIndex();
  SystemOverrideIndex(const SystemOverrideIndex&) = delete;
  SystemOverrideIndex& operator=(const SystemOverrideIndex&) = delete;

  // Adds every record of a bound root under its cell and address; an address
  // already present keeps its first record. False when memory ran out.
  bool Add(const SystemOverrides& root);

  // The record of the address (its cell looked up first), or null.
  const OverrideRecord* GetOverride(SystemAddress address) const;
  // Whether the map has this cell address (not a system address).
  bool HasOverridesInCell(SystemAddress cell) const;

 private:
  using RecordMap = oHashMap<uint64_t, const OverrideRecord*, SystemAddressKeyTraits>;
  oHashMap<uint64_t, RecordMap*, SystemAddressKeyTraits> cells_;
};
