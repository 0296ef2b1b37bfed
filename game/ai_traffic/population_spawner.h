// ShipPopulationSpawner: keeps one named population of computer-flown ships
// in a location, driven by one ShipPopulationEntry (a population file's
// record, or one an activity fills in). It is a plain object of whoever
// keeps the population; what it asks of the world goes through its owner's
// PopulationSpawnerWorld.
//
//   Setup       the run: the group name, the timer (one interval when the
//               entry starts delayed, then every ship arrives by
//               hyperspace), the cap (base + 0..extra), the role word and
//               the group seed of a role entry, the first choice; the
//               player's ambient spawner is told a population starts.
//   Update(dt)  the timer runs while no spawned ship is still being made
//               (a pending ship is let go once live, or once it is dying
//               or gone); at 0 a spawn is tried: pending allocation: again
//               next frame; a ship made: the next choice, and with a
//               per-cycle limit the cycle ends once it is reached; nothing
//               to spawn: the cycle ends. A cycle's end waits
//               max(interval, 15) s and later ships arrive by hyperspace.
//   ChooseNext  a weighted draw over the entry's choices (the first whose
//               running weight reaches the draw); without choices, a role
//               entry's own choice of one ship of a model drawn from the
//               role's table (ship_models.h; an owner's explicit model
//               wins), built once.
//   TrySpawn    0 allocation pending, 1 nothing to spawn now, 2 a ship made:
//               the player must have a point of focus; the tagged ships
//               are counted (the sum of their creation records' values);
//               a cap that leaves no room for the choice's ships gives up;
//               else an allocation is asked for (ships, room). Granted, the
//               ship is made from the choice's model, the entry's and then
//               the choice's customisations run, a role entry dresses the
//               ship for its role (the flags of the nine kinds no record
//               covered) and gives it the group seed, otherwise a ship with
//               no ship-name record gets its default name; the owner's
//               creator mark is set; the ship is placed on the entry's
//               ellipsoid round the owner (a uniform draw in the box of the
//               semi-axes, normalised, times the semi-axes) and moved clear
//               of bodies in a box of half-extent 100 x clearance; it
//               arrives by hyperspace when due; the allocation goes to its
//               creation record and it goes live. A choice without a model
//               gives up before any allocation is asked, a ship the factory
//               does not make after (each logged once per spawner).
//
// Game thread (the draws come from the process-wide generator).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/ai_groups/ambient_encounters.h"
#include "game/ai_traffic/population_file.h"
#include "game/ai_traffic/ship_models.h"
#include "game/interfaces/ship_creation_record.h"
#include "src/core/text/string.h"

// The nine customisation kinds a spawn notes, in the order the role
// dressing takes their flags.
enum class PopulationCustomisation : uint32_t {
  kPilot = 0,
  kLaw,
  kLoadout,
  kValue,
  kFaction,
  kPosition,
  kNames,
  kShipName,
  kGroupMembers,
  kCount
};
constexpr uint32_t kPopulationCustomisationKinds = static_cast<uint32_t>(PopulationCustomisation::kCount);

// What a spawner reads and does through its owner.
class PopulationSpawnerWorld {
 public:
  virtual ~PopulationSpawnerWorld() = default;
  // The owner's location object has local authority and the player's
  // current ship is going live or later: its ambient spawner is told.
  virtual void NotifyAmbientSpawner() = 0;
  // The player character and its "PointOfFocus" are live, the focus with
  // its location.
  virtual bool PlayerHasFocus() const = 0;
  // The summed creation-record values of the location's ships that no
  // player flies whose tag is exactly this one.
  virtual uint32_t CountTagged(const char* tag) const = 0;
  // An allocation of `ships` ships with `room` left under the cap for the
  // group; null when none can be asked for.
  virtual ServerAllocationRef RequestAllocation(const oStringA& group, uint32_t ships, uint32_t room) = 0;
  // The ship made from the model (not live), in the player's sessions;
  // empty when nothing was made.
  virtual GameObjectHandle MakeShip(const char* model) = 0;
  // Runs one customisation record (its first word names its kind) on the
  // ship; the kind among the nine, or kCount for another.
  virtual PopulationCustomisation ApplyCustomisation(const GameObjectHandle& ship, const uint32_t* record) = 0;
  // Dresses the ship for its role; `missing` holds, per kind, whether no
  // record of it ran. The ship's name afterwards.
  virtual oStringA DressForRole(const GameObjectHandle& ship, const oStringA& role,
                                const bool (&missing)[kPopulationCustomisationKinds]) = 0;
  virtual void GiveGroupSeed(const GameObjectHandle& ship, uint32_t seed) = 0;
  virtual void ApplyDefaultName(const GameObjectHandle& ship) = 0;
  // "CreatorStation" on the ship when the owner's control block marks it a
  // creator.
  virtual void MarkCreator(const GameObjectHandle& ship) = 0;
  // The ship at the owner's frame origin plus the offset (metres), then
  // moved clear of the physics world's bodies in a box of that half-extent.
  virtual void Place(const GameObjectHandle& ship, const double (&offset)[3], float halfExtent) = 0;
  virtual void StartArrival(const GameObjectHandle& ship) = 0;
  // The allocation goes to the ship's creation record; the ship goes live.
  virtual void GoLive(const GameObjectHandle& ship, const ServerAllocationRef& allocation) = 0;
  // Where the role's models are drawn for.
  virtual ShipModelEligibility ModelEligibility() const = 0;
};

class ShipPopulationSpawner {
 public:
  static constexpr float kShortestCycle = 15.0f;
  enum SpawnResult : int32_t { kPending = 0, kNothing = 1, kSpawned = 2 };
  // The role words, in the order they are looked for.
  static constexpr const char* kRoleWords[] = {"Police",        "Pirate", "Trader",   "Smuggler",
                                               "Bounty Hunter", "Miner",  "Commuter", "Military"};

  // The entry must outlive the spawner unless it is handed over (owned).
  ShipPopulationSpawner(PopulationSpawnerWorld& world, const ShipPopulationEntry* entry, EncounterDraws& draws,
                        std::function<void(const GameObjectHandle&)> listener = nullptr);
  ShipPopulationSpawner(PopulationSpawnerWorld& world, std::unique_ptr<ShipPopulationEntry> entry,
                        EncounterDraws& draws, std::function<void(const GameObjectHandle&)> listener = nullptr);
  ShipPopulationSpawner(const ShipPopulationSpawner&) = delete;
  ShipPopulationSpawner& operator=(const ShipPopulationSpawner&) = delete;

  void Setup();
  void Update(float dt);
  void ChooseNext();
  SpawnResult TrySpawn();

  // What owners may set after construction (then Setup again).
  void SetCounts(int32_t base, int32_t extra, int32_t perCycle) {
    baseCount_ = base;
    extraCount_ = extra;
    perCycle_ = perCycle;
  }
  void SetInterval(float interval) { interval_ = interval; }
  void SetExplicitModel(const oStringA& model) { explicitModel_ = model; }

  const ShipPopulationEntry& Entry() const { return *entry_; }
  const oStringA& GroupName() const { return groupName_; }
  float Timer() const { return timer_; }
  uint32_t Cap() const { return cap_; }
  uint32_t CycleCount() const { return cycleCount_; }
  bool Arrival() const { return arrival_; }
  bool HasRequest() const { return request_ != nullptr; }
  const GameObjectHandle& Pending() const { return pending_; }
  const oStringA& RoleWord() const { return roleWord_; }
  uint32_t Seed() const { return seed_; }
  const oStringA& DressName() const { return dressName_; }
  // The current choice's model (empty without a choice or a model).
  oStringA ChoiceModel() const;
  uint32_t ChoiceShips() const;
  const std::vector<ShipModelWeight>& Models() const { return models_; }

 private:
  struct OwnedChoice {
    oStringA model;
    uint32_t shipCount = 1;
  };
  SpawnResult GiveUp();
  void EndCycle();
  // The records of a customisation list that lie in the resource data.
  void ApplyList(const GameObjectHandle& ship, Ptr32<const Ptr32<const uint32_t>> list, uint32_t count,
                 bool (&missing)[kPopulationCustomisationKinds]);
  void LogOnce(const char* what);

  PopulationSpawnerWorld* world_;
  std::unique_ptr<ShipPopulationEntry> ownedEntry_;
  const ShipPopulationEntry* entry_;
  EncounterDraws* draws_;
  std::function<void(const GameObjectHandle&)> listener_;
  uint32_t cycleCount_ = 0;
  float timer_ = 0.0f;
  GameObjectHandle pending_;
  oStringA groupName_;
  uint32_t cap_ = 0;
  const ShipPopulationChoice* choice_ = nullptr;
  std::optional<OwnedChoice> ownedChoice_;
  ServerAllocationRef request_;
  std::vector<ShipModelWeight> models_;
  uint32_t seed_ = 0;
  int32_t baseCount_ = 0;
  int32_t extraCount_ = 0;
  int32_t perCycle_ = 0;
  float interval_ = 0.0f;
  bool modelsBuilt_ = false;
  oStringA explicitModel_;
  oStringA roleText_;
  oStringA roleWord_;
  bool arrival_ = false;
  oStringA dressName_;
  bool logged_ = false;
};
