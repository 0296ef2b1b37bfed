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
  // The factions the pilot may choose to fly for, by index (none by
  // default), and the choice of one of them.
  virtual uint32_t GetFactionChoiceCount() const { return 0; }
  virtual oStringA GetFactionChoiceName(uint32_t index) const {
    (void)index;
    return oStringA();
  }
  virtual void ChooseFaction(uint32_t index) { (void)index; }
  // Whether the object has a faction, and the name of its faction's
  // record (false when the faction has no record).
  virtual bool HasFaction() const { return false; }
  virtual bool GetFactionName(oStringA* name) const {
    (void)name;
    return false;
  }
  // The object's faction selection as two ids (-1 each: none).
  virtual void GetFactionSelection(int32_t* first, int32_t* second) const {
    *first = -1;
    *second = -1;
  }

 protected:
  ~IFactionRelations() = default;
};
