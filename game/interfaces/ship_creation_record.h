// IShipCreationRecord: the ship's record of the traffic population that
// made it: the server allocation it was made under, its contribution to a
// target's potency (target, name, amount), and one 32-bit value that a
// saved ship record carries, captured from the live ship and handed back
// when the ship is built again (its meaning belongs to its writers and
// readers). ShipCreationRecordComponent (game/ai_traffic/) implements it.
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"

class oStringA;

// A server allocation as the traffic holds it: state 1 while pending, 0
// when refused, any other value granted; the granted id.
struct ServerAllocation {
  uint32_t state = 1;
  uint64_t grantedId = 0;
};
using ServerAllocationRef = std::shared_ptr<ServerAllocation>;

class IShipCreationRecord {
 public:
  static constexpr const char* kInterfaceName = "IShipCreationRecord";

  virtual uint32_t GetValue() const = 0;
  virtual void SetValue(uint32_t value) = 0;
  virtual void SetAllocation(const ServerAllocationRef& allocation) { (void)allocation; }
  // The ship's contribution; an empty target takes it away.
  virtual void SetContribution(const GameObjectHandle& target, const oStringA& name, int32_t amount) {
    (void)target;
    (void)name;
    (void)amount;
  }

 protected:
  ~IShipCreationRecord() = default;
};
