// IFactionRegistry: every faction the client knows, the fixed ones of the
// faction package and the minor factions of the current star system, by id
// and by name. The world object's FactionRegistryComponent
// (game/factions/) registers it; other components find it in their
// ancestors. Lookups hand out weak references, which callers lock for each
// use; only AddOrUpdateServerFaction hands out a strong one (for the
// star-system description, which holds its minor factions).
//
// Other names of these operations: the faction directory's lookups (its
// operations 3, 5 and 7) are FindById, IdByName and DisplayNameById; the
// faction names of server documents are IdByName and NameById; the faction
// list is GetListed; the service's "name or $faction_none;" is
// DisplayNameById.
//
// Game thread; not locked.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/faction_record.h"
#include "src/core/text/string.h"

class IFactionRegistry {
 public:
  static constexpr const char* kInterfaceName = "IFactionRegistry";
  // The display name of an id no faction has.
  static constexpr const char* kNoFactionName = "$faction_none;";

  // Empty for both invalid ids and for an id no map holds (resource
  // factions are looked at first).
  virtual FactionRecordWeak FindById(FactionID id) const = 0;
  // The first record of that name (ASCII case ignored): resource factions,
  // then server factions; empty when none.
  virtual FactionRecordWeak FindByName(const char* name) const = 0;
  // All ones when not found.
  virtual FactionID IdByName(const char* name) const = 0;
  // Empty text when not found.
  virtual oStringA NameById(FactionID id) const = 0;
  // kNoFactionName when not found.
  virtual oStringA DisplayNameById(FactionID id) const = 0;
  // The record's allegiance, else its major faction's, else "none".
  virtual oStringA AllegianceById(FactionID id) const = 0;
  // The name of the faction's icon (empty: none kept).
  virtual oStringA IconNameById(FactionID id) const {
    (void)id;
    return oStringA();
  }
  virtual uint32_t ResourceFactionCount() const = 0;
  // Resource factions whose listed flag is set.
  virtual uint32_t ListedCount() const = 0;
  // Appends a weak reference to each listed resource faction.
  virtual void GetListed(std::vector<FactionRecordWeak>& out) const = 0;
  virtual bool IsResourceFaction(FactionID id) const = 0;
  // Updates the minor faction of that id (its influence, trend,
  // description key, government and major faction name; name, type and
  // major id stay as first received) or adds it; either way its age starts
  // again at 0.
  virtual FactionRecordRef AddOrUpdateServerFaction(const oStringA& name, FactionID id, int32_t type,
                                                    FactionID majorFaction, float influence, int32_t influenceTrend,
                                                    const oStringA& descriptionKey, int32_t government,
                                                    const oStringA& majorFactionName) = 0;
  virtual bool IsReady() const = 0;
  // War (8) or CivilWar (4) active in the record makes it and every other
  // server faction with the same first active state hostile (-100) both
  // ways; other states change nothing. The reference is released.
  virtual void ApplyWarHostility(FactionRecordRef record) = 0;

 protected:
  ~IFactionRegistry() = default;
};
