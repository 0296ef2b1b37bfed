// IFactionRelations: how an object's faction stands towards another
// object, as the sensors' contact relation rule asks it; IFactionRegistry:
// the factions known by their 64-bit ids (minimal; the factions subsystem
// extends both). Standings: above 80 allied, above 25
// friendly, at most -25 unfriendly, at most -80 hostile; factions the
// relation table does not hold stand at 0. Game thread and ping jobs.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class IFactionRelations {
 public:
  static constexpr const char* kInterfaceName = "IFactionRelations";

  // This object's standing towards the other object.
  virtual float GetStandingTowards(const GameObjectHandle& other) const = 0;
  // Whether this object is hostile towards the other object.
  virtual bool IsHostileTowards(const GameObjectHandle& other) const = 0;

 protected:
  ~IFactionRelations() = default;
};

class IFactionRegistry {
 public:
  static constexpr const char* kInterfaceName = "IFactionRegistry";

  // The faction's name; false for an id it does not know.
  virtual bool FindFaction(uint64_t id, oStringA* name) const = 0;
  // The id of the faction of that name; all ones for a name it does not
  // know.
  virtual uint64_t IdByName(const oStringA& name) const {
    (void)name;
    return ~0ull;
  }

 protected:
  ~IFactionRegistry() = default;
};
