// The activities that keep a location's ship population, each by running
// ShipPopulationSpawners over the activity's host (population_spawner.h):
//
//   MaintainShipPopulation        one population, the entry inline in its
//                                 record from +4 (68 bytes; an entry that
//                                 does not lie whole in the record's data,
//                                 or names texts outside it, is refused and
//                                 logged, and the activity keeps nothing).
//   MaintainRandomShipPopulation  record +4 fewest and +8 most traffic
//                                 groups, +12 the chance that a traffic
//                                 group (not military) is a docked variant,
//                                 +16 1 for the police patrols. Ready once
//                                 the location's information has data.
//                                 Started while the game is online, it
//                                 draws the group count and, in a location
//                                 with laws and with the flag, sets up the
//                                 police patrol groups by the state word
//                                 and the major faction in charge; then
//                                 every 5 to 15 s, while the player's ship
//                                 is live, one traffic group of one ship
//                                 arrives by hyperspace, its role drawn by
//                                 the weights taken from the location when
//                                 the first one comes.
//
//   MaintainShipPopulationFromFile  one population per entry of a
//                                 population file: record +4 the key of
//                                 the item whose data holds the file (the
//                                 name's case-insensitive hash), +8 the
//                                 file's name (null or empty: the item's),
//                                 +12 base, +16 random extra, +20 spawns
//                                 per cycle (each -1 or less keeps the
//                                 entry's), +24 interval (negative keeps),
//                                 +28 the spawn callbacks (set-up records,
//                                 each told every ship made, in order) and
//                                 +32 their count. Ready once the item's
//                                 data has loaded and holds the file; the
//                                 file must have passed its load checks.
//
// The updates run only while the host has local authority and no session
// it is in is settling. The planning steps are plain functions below.
//
// Game thread, in the activity update hub.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "game/ai_groups/ambient_encounters.h"
#include "game/ai_pilots/updating_activity.h"
#include "game/ai_traffic/population_spawner.h"
#include "game/ai_traffic/population_world.h"
#include "game/interfaces/item_database.h"
#include "src/core/text/string.h"

namespace population_plan {

// Whose police patrol a location: the major faction in charge.
enum class PatrolAllegiance { kOther, kRivirerovi, kVazodo };

struct PatrolGroup {
  const char* model;
  uint32_t ships;
};

// The police patrol groups, in order: (patrol, escort, fighters) ships are
// (2, 2, 4), (4, 0, 2) in "Lockdown", (3, 1, 2) in "Famine" or "Outbreak"
// (state words without case); the two major factions fly their patrol with
// fighters of their own, any other one with an escort when it has one.
std::vector<PatrolGroup> PatrolGroups(const oStringA& stateWord, PatrolAllegiance allegiance);
// The role of a patrol group with `shipsBefore` ships in the groups ahead
// of it.
const char* PatrolRole(uint32_t shipsBefore);

struct RoleWeight {
  oStringA role;
  float weight = 0.0f;
};
// The traffic's roles and weights for a location with or without laws in
// its state.
std::vector<RoleWeight> TrafficRoleWeights(bool lawless, const oStringA& stateWord);
// A role drawn by its weight ([0, sum) walked in order), " Docked" added
// for a role that is not military when a second draw falls below the
// chance; empty when nothing is taken.
oStringA DrawTrafficRole(const std::vector<RoleWeight>& weights, float dockedChance, EncounterDraws& draws);
// A military role: one whose name holds "Military" (any case).
bool IsMilitary(const oStringA& role);
// A count in [fewest, most] (fewest when most is not above it).
uint32_t TrafficGroupCount(uint32_t fewest, uint32_t most, EncounterDraws& draws);

}  // namespace population_plan

// Texts copied into the resource arena for entries an activity fills in
// (their slots reach only arena texts); freed with the holder.
class PopulationTexts {
 public:
  PopulationTexts() = default;
  ~PopulationTexts();
  PopulationTexts(const PopulationTexts&) = delete;
  PopulationTexts& operator=(const PopulationTexts&) = delete;
  // Null without an arena.
  const char* Copy(const char* text);

 private:
  std::vector<void*> held_;
};

class MaintainShipPopulation final : public UpdatingActivity<MaintainShipPopulation> {
 public:
  static constexpr const char* kClassName = "MaintainShipPopulation";
  static constexpr uint32_t kClassKey = 0x60F5F515u;
  static constexpr uint32_t kPoolElements = 20;

  MaintainShipPopulation(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  bool Update(float dt);
  // Null when the record holds no entry that can be used.
  const ShipPopulationSpawner* Spawner() const { return spawner_.get(); }

 private:
  OwnerPopulationWorld world_;
  std::unique_ptr<ShipPopulationSpawner> spawner_;
};

class MaintainRandomShipPopulation final : public UpdatingActivity<MaintainRandomShipPopulation> {
 public:
  static constexpr const char* kClassName = "MaintainRandomShipPopulation";
  static constexpr uint32_t kClassKey = 0xBD1A35B6u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr const char* kNoDataReason = "LocationInformation has not received data from server yet";

  MaintainRandomShipPopulation(IActivityOwner* owner, const uint32_t* block, uint32_t words,
                               EncounterDraws& draws = GlobalEncounterDraws());
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const std::vector<std::unique_ptr<ShipPopulationSpawner>>& Spawners() const { return spawners_; }
  uint32_t GroupsLeft() const { return groupsLeft_; }
  float Timer() const { return timer_; }
  const std::vector<population_plan::RoleWeight>& Weights() const { return weights_; }

 private:
  population_plan::PatrolAllegiance Allegiance() const;
  void AddSpawner(const char* name, uint32_t number, const char* role, uint32_t ships, float semiAxis, bool arrival,
                  const char* model);

  EncounterDraws* draws_;
  OwnerPopulationWorld world_;
  PopulationTexts texts_;
  std::vector<std::unique_ptr<ShipPopulationSpawner>> spawners_;
  std::vector<population_plan::RoleWeight> weights_;
  bool weighted_ = false;
  float timer_ = -1.0f;
  uint32_t groupsLeft_ = 0;
};

class MaintainShipPopulationFromFile final : public UpdatingActivity<MaintainShipPopulationFromFile> {
 public:
  static constexpr const char* kClassName = "MaintainShipPopulationFromFile";
  static constexpr uint32_t kClassKey = 0xA0D4E209u;
  static constexpr uint32_t kPoolElements = 20;

  MaintainShipPopulationFromFile(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  // Runs the file's loading: the item, its data, the file in it.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool Update(float dt);

  const ShipPopulationFile* File() const { return file_; }
  const std::vector<std::unique_ptr<ShipPopulationSpawner>>& Spawners() const { return spawners_; }

 private:
  void TellCallbacks(const GameObjectHandle& ship);

  OwnerPopulationWorld world_;
  ItemHandle item_;
  ItemDataRef data_;
  oStringA fileName_;
  const ShipPopulationFile* file_ = nullptr;
  std::vector<std::unique_ptr<ShipPopulationSpawner>> spawners_;
  bool logged_ = false;
};

// The host has local authority and none of its sessions is settling.
bool PopulationHostSettled(const IActivityOwner* owner);
