// LocationRecord: where the commander is and in which ship: the frame (the
// body address of the frame of reference with the double-precision
// transform), the docked flag, the bytes handed over with the location
// (the docking list of the save blob), the key of the body within its
// system, the hull name and a second name of the current ship, its shared
// module block and its saved record. A value type: copies share the module
// block and the ship record.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/replication/remote_method.h"
#include "game/commander/ship_record.h"
#include "src/core/text/string.h"

namespace commander {

struct LocationRecord {
  LocationRecord();

  DoubleTransform frame;
  bool docked = false;
  std::vector<uint8_t> items;
  uint32_t bodyKey[2] = {0, 0};
  oStringA hullName;
  oStringA secondName;
  std::shared_ptr<ShipModuleBlock> moduleBlock;
  std::shared_ptr<ShipRecord> shipRecord;

  // The low 55 bits of the body address: the star system.
  static constexpr uint64_t kSystemMask = (1ull << 55) - 1;
  uint64_t BodyAddress() const { return frame.frameKey; }
  // The frame holds a place: its body address is not 0 and its origin is
  // known.
  bool IsSet() const;
  // Set and with a hull to fly.
  bool IsComplete() const { return IsSet() && !hullName.IsEmpty(); }
  // Identity frame, no body, undocked, no items, no names, no ship record.
  void Reset();
};

}  // namespace commander
