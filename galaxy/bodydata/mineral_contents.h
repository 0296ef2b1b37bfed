// MineralContents: the minerals an asteroid of a ring or belt carries,
// made the same every time from the rock's 64-bit key and its composition
// (1 rocky, 2 metal-rich, 3 metallic; 0 icy and any other value carry
// none): a fixed list of minerals per composition, each amount drawn
// between its minimum and maximum by a KISS generator seeded from the key.
// What mining may still take is scaled by the system's depletion.
//
// Any thread (the ring cells fill on job threads); the service is read
// only.
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/model/system_address.h"
#include "src/core/text/symbol.h"

// The system state the mineral contents read: a system's depletion byte
// (0 untouched .. 255 exhausted). Galaxy service.
class ISystemStateRecords {
 public:
  static constexpr const char* kInterfaceName = "ISystemStateRecords";
  // False when the system has no record.
  virtual bool GetDepletion(SystemAddress system, uint8_t* depletion) const = 0;

 protected:
  ~ISystemStateRecords() = default;
};

struct MineralEntry {
  oSymbol name;
  float amount = 0.0f;
};

struct MineralContents {
  // A mineral of the table: its name and the range of its amount.
  struct Row {
    const char* name;
    float minimum;
    float maximum;
  };

  std::vector<MineralEntry> entries;
  float total = 0.0f;
  float share = 0.1f;
  // 1 - depletion / 255 (1 without a record).
  float remaining = 1.0f;

  // The rows of a composition, in order (none for another index).
  static const std::vector<Row>& RowsOf(int32_t composition);
  // The key hashed to the 32 bits the generator is seeded from.
  static uint32_t HashKey(uint64_t key);
  // `states` may be null (remaining 1).
  static MineralContents Generate(uint64_t key, int32_t composition, const ISystemStateRecords* states);
};
