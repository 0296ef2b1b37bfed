// Fuzzes the choices of the ship customisation: a random role pattern, a
// system's factions (types, states, major factions, which are present and
// which control), loadout names and location entries go through the role
// rules, the faction choice, the loadout pick and the start-location kind.
// Every pick must come from the list it picks from (or be the rule's stated
// fallback), every tier and skill inside its range. The pattern, random step
// flags and a paint job override then go into Customise on a ship of the
// npcspawn world (the stand-in factions and "Sol").
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "game/factions/faction_registry.h"
#include "game/interfaces/loadout_catalogue.h"
#include "game/interfaces/location_information.h"
#include "game/ship/cockpit/ship_customisation.h"
#include "src/core/memory/early_setup.h"
#include "src/core/serialisation/random.h"
#include "tools/npcspawn/npc_spawn.h"

namespace {

class System final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  std::vector<uint64_t> GetFactionsPresent() const override { return present; }
  std::vector<uint64_t> GetFactionsOfType(uint32_t type) const override {
    std::vector<uint64_t> out;
    for (size_t i = 0; i < present.size(); ++i) {
      if (types[i] == static_cast<int32_t>(type)) out.push_back(present[i]);
    }
    return out;
  }
  ControllingFactionRecord GetControllingFaction() const override { return controlling; }
  std::vector<uint64_t> present;
  std::vector<int32_t> types;
  ControllingFactionRecord controlling;
};

class Catalogue final : public ILoadoutCatalogue {
 public:
  void GetLoadoutNames(std::vector<oStringA>& out) const override { out = names; }
  std::vector<oStringA> names;
};

const char* const kStates[] = {"None", "Boom", "War", "CivilWar", "Lockdown", "Famine"};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096) return 0;
  FuzzedDataProvider in(data, size);
  SeedGlobalRandom(in.ConsumeIntegral<int32_t>());
  const std::string pattern = in.ConsumeRandomLengthString(48);

  // The role rules.
  const char* role = ShipCustomisationRules::RoleNameOf(pattern.c_str());
  static const std::set<std::string> kRoles = {"",      "Police",   "Pirate",  "Trader", "Smuggler", "Bounty Hunter",
                                               "Miner", "Military", "Commuter"};
  if (kRoles.count(role) == 0) std::abort();
  ShipRoleProfile profile;
  std::vector<ModelPaintCount> paints;
  ShipCustomisationRules::LoadRoleProfile(pattern.c_str(), &profile, &paints);
  int32_t sum = 0;
  for (int32_t weight : profile.skillTierWeights) sum += weight;
  if (sum != 0 && sum != 100) std::abort();
  const int32_t roll = in.ConsumeIntegralInRange<int32_t>(1, 100);
  const int32_t tier = ShipCustomisationRules::SkillTierOf(profile.skillTierWeights, roll);
  const float skill = ShipCustomisationRules::SkillOfTier(tier);
  if (tier < 0 || tier > 8 || !(skill >= 0.0f && skill <= 1.0f)) std::abort();

  // The system's factions.
  FactionRegistry registry;
  registry.AddResourceFaction(1, oStringA("Concord"), oStringA("Concord"), true);
  registry.AddResourceFaction(2, oStringA("Hegemony"), oStringA("Hegemony"), true);
  System system;
  std::vector<FactionRecordRef> held;
  std::set<std::string> allowed = {"Anarchy"};
  const uint32_t factions = in.ConsumeIntegralInRange<uint32_t>(0, 12);
  for (uint32_t i = 0; i < factions; ++i) {
    const uint64_t id = 1000 + in.ConsumeIntegralInRange<uint64_t>(0, 15);  // repeats allowed
    const int32_t type = in.ConsumeIntegralInRange<int32_t>(0, 3);
    const std::string name = in.ConsumeRandomLengthString(16);
    FactionRecordRef record = registry.AddOrUpdateServerFaction(
        oStringA(name.c_str()), id, type, in.ConsumeBool() ? 1 : kFactionIdNone, 0.5f, 0, oStringA(), 0, oStringA());
    if (record == nullptr) continue;
    record->AddState(oStringA(kStates[in.ConsumeIntegralInRange<size_t>(0, 5)]), oStringA("active"), oStringA());
    held.push_back(record);
    if (in.ConsumeBool()) {
      system.present.push_back(id);
      system.types.push_back(record->type);
      allowed.insert(registry.NameById(id).Text());
    }
  }
  if (!held.empty() && in.ConsumeBool()) {
    const FactionRecordRef& c = held[in.ConsumeIntegralInRange<size_t>(0, held.size() - 1)];
    system.controlling.controlling = c;
    allowed.insert(c->name.Text());
  }
  if (!held.empty() && in.ConsumeBool()) {
    const FactionRecordRef& j = held[in.ConsumeIntegralInRange<size_t>(0, held.size() - 1)];
    system.controlling.jurisdiction = j;
    allowed.insert(j->name.Text());
  }
  system.controlling.noLaws = in.ConsumeBool();
  oStringA chosen;
  if (ShipCustomisationRules::PickFaction(pattern.c_str(), system, registry, &chosen)) {
    if (allowed.count(chosen.Text()) == 0) std::abort();
  }

  // The loadout pick.
  Catalogue catalogue;
  const uint32_t loadouts = in.ConsumeIntegralInRange<uint32_t>(0, 8);
  for (uint32_t i = 0; i < loadouts; ++i) catalogue.names.emplace_back(in.ConsumeRandomLengthString(24).c_str());
  const oStringA loadoutPattern =
      ShipCustomisationRules::LoadoutPattern(pattern.c_str(), "KestrelMkIII", in.ConsumeFloatingPoint<float>(),
                                             static_cast<ShipSuperpower>(in.ConsumeIntegralInRange<int>(0, 4)));
  const std::string picked = ShipCustomisationRules::PickMatchingLoadout(&catalogue, loadoutPattern.Text()).Text();
  bool found = picked.empty();
  for (const oStringA& name : catalogue.names) found = found || picked == name.Text();
  if (!found) std::abort();

  // The start-location kind.
  std::vector<int32_t> kinds;
  const uint32_t entries = in.ConsumeIntegralInRange<uint32_t>(0, 9);
  const bool pirate = in.ConsumeBool();
  for (uint32_t i = 0; i < entries; ++i) {
    const int32_t kind = in.ConsumeIntegralInRange<int32_t>(-2, 10);
    if (ShipCustomisationRules::AcceptsLocationKind(kind, pirate, system.controlling.noLaws)) kinds.push_back(kind);
  }
  float weights = 0.0f;
  for (int32_t k : kinds) weights += profile.locationKindWeights[k];
  const int32_t kind = ShipCustomisationRules::PickLocationKind(kinds, profile.locationKindWeights,
                                                                weights > 0.0f ? RandomFloat(weights) : 0.0f);
  bool known = kind == 1;
  for (int32_t k : kinds) known = known || k == kind;
  if (!known) std::abort();

  // The pattern, random step flags and override into Customise on a ship of
  // the stand-in world: the paint job is the override, a pirate job of the
  // model numbered 1 to 8, or none, on a slot "01" to "03".
  bool steps[9];
  for (bool& step : steps) step = in.ConsumeBool();
  // The override as the interface's text holds it (up to a zero byte).
  const std::string paintOverride = in.ConsumeBool() ? in.ConsumeRandomLengthString(24).c_str() : std::string();
  {
    npcspawn::NpcSpawnWorld world;
    std::string error;
    if (!world.Start(STANDIN_FACTIONS_DATA, STANDIN_STARSYSTEM, &error) || !world.MakeShips(1)) std::abort();
    world.Customise(0, pattern, steps, paintOverride);
    world.Customise(0, pattern, steps, paintOverride);  // a second call on the same ship
    const std::string job = world.PaintJob(0);
    const std::string slot = world.PaintSlot(0);
    bool pirateJob = false;
    for (int n = 1; n <= 8; ++n) pirateJob = pirateJob || job == "PaintJob_KestrelMkIII_Pirate" + std::to_string(n);
    if (!paintOverride.empty() && ShipCustomisationRules::RoleNameOf(pattern.c_str()) != std::string("Police")) {
      if (job != paintOverride) std::abort();
    } else if (!job.empty() && !pirateJob) {
      std::abort();
    }
    if (!job.empty() && slot != "01" && slot != "02" && slot != "03") std::abort();
  }

  const std::string faction = in.ConsumeRemainingBytesAsString();
  const oStringA initials = ShipCustomisationRules::WarzoneInitials(faction.c_str());
  if (static_cast<size_t>(initials.Length()) > 2 * std::strlen(faction.c_str())) std::abort();
  return 0;
}
