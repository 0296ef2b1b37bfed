// IShipAllocations: the location's server admin as the traffic asks it for
// ships: an allocation of `ships` ships for a population group with `room`
// left under the group's cap, asked by the object that keeps the
// population (its id) and marked offline when the game is not online. The
// answer is polled: state 1 pending, 0 refused, any other value granted.
// Found through the asking object (its parents, then the global services).
// Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/ship_creation_record.h"

class oStringA;

class IShipAllocations {
 public:
  static constexpr const char* kInterfaceName = "IShipAllocations";

  // Null when nothing can be asked.
  virtual ServerAllocationRef RequestAllocation(uint64_t owner, const oStringA& group, uint32_t ships, uint32_t room,
                                                bool offline) = 0;

 protected:
  ~IShipAllocations() = default;
};
