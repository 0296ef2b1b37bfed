// StandInFactionService: a stand-in for the faction service until that
// subsystem is built. It is ready at once and knows four factions,
// "Rivirerovi", "Vazodo", "Reveduze" and "Independent", with the keys 1 to
// 4: their records by key and by name (without regard to case), the name of
// a key, and the factions of a new station (its first argument). The
// component registers the faction lookup of the generator data and the
// faction interface of the star systems and the faction names of server
// documents on its owner.
//
// Read-only after construction: any thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "galaxy/generatordata/faction_lookup.h"
#include "galaxy/systems/star_system_services.h"
#include "game/interfaces/faction_names.h"

struct StandInFactionRecord {
  uint64_t key;
  const char* name;
};

class StandInFactionService final : public ComponentBase,
                                    public FactionLookup,
                                    public IFactionService,
                                    public IFactionNames {
 public:
  static constexpr const char* kClassName = "StandInFactionService";
  static constexpr uint32_t kFactionCount = 4;

  StandInFactionService(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;

  bool IsReady() const override { return true; }
  uint64_t FactionId(const char* name) const override;
  uint64_t ForStation(uint64_t faction, uint64_t, uint64_t) override { return faction; }
  FactionKey KeyOfName(const oStringA& name) const override;
  oStringA NameOfKey(FactionKey key) const override;

  // Null when no faction has the key or name.
  static const StandInFactionRecord* RecordOfKey(uint64_t key);
  static const StandInFactionRecord* RecordOfName(const char* name);
  // "" for an unknown key.
  static const char* NameOfKey(uint64_t key);
};
