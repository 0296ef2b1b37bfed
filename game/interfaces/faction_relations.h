// IFactionRelations: how an object's faction stands towards another
// object, as the sensors' contact relation rule asks it (the factions
// registry is IFactionRegistry, game/interfaces/faction_registry.h). Standings: above 80 allied, above 25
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
