// FactionRegistry: the faction records and their lookups behind
// IFactionRegistry (game/interfaces/faction_registry.h), apart from the
// component that loads them (FactionRegistryComponent). It also answers
// the generator data's faction lookup (FactionLookup: ids by name) and the
// star systems' faction service (IFactionService: a station keeps the
// faction it was given); readers of server documents use IdByName and
// NameById.
//
// Resource records, checked against their file's blocks before use (a
// record that fails is skipped with a note):
//   "Faction" (13 bytes): slot to the name (terminated), slot to the
//     allegiance word (null or terminated), unsigned 32 number (the id,
//     high 32 bits 0), 8-bit listed flag. A repeated number replaces the
//     earlier record.
//   "FactionRelationships" (16 bytes): slot to the hostile pairs, their
//     count, slot to the friendly pairs, their count; a pair is two slots
//     to terminated names (8 bytes), count x 8 inside the block.
// Pairs are kept until ApplyRelationships: friendly pairs 50, hostile
// pairs -100, both directions; a pair naming an unknown faction is skipped.
//
// Server factions age: each AgeServerFactions adds 1 to every age and
// drops the entries that reach 3 (the records live on with their other
// holders).
//
// Game thread; not locked.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/objects/prototype_item.h"
#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/systems/star_system_services.h"
#include "game/interfaces/faction_registry.h"
#include "src/core/containers/hash_map.h"

class ResourceTypeInfo;

// The layouts of the two resource kinds (32-bit slots).
struct FactionResourceData {
  uint32_t name;
  uint32_t allegiance;
  uint32_t number;
  uint8_t listed;
};
inline constexpr uint32_t kFactionResourceBytes = 13;
struct FactionRelationshipsData {
  uint32_t hostilePairs;
  uint32_t hostileCount;
  uint32_t friendlyPairs;
  uint32_t friendlyCount;
};
static_assert(sizeof(FactionRelationshipsData) == 16);
inline constexpr uint32_t kFactionPairBytes = 8;

// False, with the reason, when the record at the arena offset is not whole.
bool CheckFactionResource(uint32_t offset, const ArenaItemChecker& checker, oStringA* error);
bool CheckFactionRelationships(uint32_t offset, const ArenaItemChecker& checker, oStringA* error);

class FactionRegistry : public IFactionRegistry, public FactionLookup, public IFactionService {
 public:
  static constexpr uint32_t kServerFactionLifetime = 3;

  FactionRegistry();
  ~FactionRegistry() override;

  // --- Filling --------------------------------------------------------------
  // A resource of the package: faction records and relationship pairs;
  // other kinds are ignored. Refused records leave a note.
  void OnResource(const char* name, uint32_t offset, const ResourceTypeInfo* type, const ArenaItemChecker& checker);
  // A resource faction (replacing one of the same number).
  FactionRecordRef AddResourceFaction(uint32_t number, const oStringA& name, const oStringA& allegiance, bool listed);
  void AddFriendlyPair(const oStringA& a, const oStringA& b) { friendlyPairs_.emplace_back(a, b); }
  void AddHostilePair(const oStringA& a, const oStringA& b) { hostilePairs_.emplace_back(a, b); }
  // Applies and empties the pair lists.
  void ApplyRelationships();
  void SetReady() { ready_ = true; }
  // One update's ageing of the server factions.
  void AgeServerFactions();
  // The notes of refused records ("<resource>: <reason>").
  const std::vector<oStringA>& Refused() const { return refused_; }
  // The age of a server faction; -1 when it is not held.
  int32_t ServerFactionAge(FactionID id) const;

  // --- IFactionRegistry -----------------------------------------------------
  FactionRecordWeak FindById(FactionID id) const override;
  FactionRecordWeak FindByName(const char* name) const override;
  FactionID IdByName(const char* name) const override;
  oStringA NameById(FactionID id) const override;
  oStringA DisplayNameById(FactionID id) const override;
  oStringA AllegianceById(FactionID id) const override;
  uint32_t ResourceFactionCount() const override { return resourceFactions_.Count(); }
  uint32_t ListedCount() const override;
  void GetListed(std::vector<FactionRecordWeak>& out) const override;
  bool IsResourceFaction(FactionID id) const override { return resourceFactions_.Find(id) != nullptr; }
  FactionRecordRef AddOrUpdateServerFaction(const oStringA& name, FactionID id, int32_t type, FactionID majorFaction,
                                            float influence, int32_t influenceTrend, const oStringA& descriptionKey,
                                            int32_t government, const oStringA& majorFactionName) override;
  bool IsReady() const override { return ready_; }
  void ApplyWarHostility(FactionRecordRef record) override;

  // --- FactionLookup, IFactionService ------------------------------------------
  uint64_t FactionId(const char* name) const override { return IdByName(name); }
  uint64_t ForStation(uint64_t faction, uint64_t, uint64_t) override { return faction; }

 private:
  struct ServerFaction {
    FactionRecordRef record;
    uint32_t age = 0;
  };
  FactionRecord* Record(FactionID id) const;
  void ApplyPairs(const std::vector<std::pair<oStringA, oStringA>>& pairs, float standing);

  oHashMapU64<FactionRecordRef> resourceFactions_;
  oHashMapU64<ServerFaction> serverFactions_;
  std::vector<std::pair<oStringA, oStringA>> friendlyPairs_;
  std::vector<std::pair<oStringA, oStringA>> hostilePairs_;
  std::vector<oStringA> refused_;
  bool ready_ = false;
};
