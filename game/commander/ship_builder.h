// ShipBuilder: equips, places and fills a ship object frame by frame once
// its hull's prototype has given the object. The commander's character owns
// one (SpawnShip); it builds from the commander's saved ShipRecord or, when
// there is none or it cannot be used, from a named loadout. Without a named
// loadout the loadout is the hull item's name followed by "_Starter" (the
// starter ship of a new commander); with the supercruise flag the ship is
// made from the hull item's name followed by "_SuperCruise".
//
// States: 0 idle, 1 starting, 2 apply loadout, 3 apply record, 4 place,
// 5 go live, 6 finish modules. Start runs states 1 and picks 2 or 3 (a
// record whose hull name differs from the plan's hull is dropped); each
// Update runs one step:
//   2: the loadout goes to the ship's IModuleProvider: with a module
//      override set (the plan's module block has entries) the set first,
//      then the plan hull's "_Starter" loadout for the rest; else the named
//      loadout. A health fraction within 0..1 goes to IDefenceSystem
//      (Repair(h), SetDamageFraction(1-h)).
//   3: a record naming a module item the item database does not know falls
//      back to state 2 (the named loadout); else, in this order, the money
//      figures and id (IShipIdentity), the damage regions (IDamageRegions,
//      when the record has some) or else the hull damage, and the four wear
//      values (IDefenceSystem), a heat of 0 or more (ShipHeatControl), the
//      fire groups with the selected one (IFireGroups; the defaults when
//      none is selected), the saved module items (a slot holding another
//      item has it swapped through the rack, whose fit test may refuse),
//      and for each module of its saved item: its priority (unless all
//      ones) and switch, a refinery's bins, and its place in the health and
//      finishing queues; then the traffic record's value
//      (IShipCreationRecord), the cargo (MakeCargoEntry), the capacitors'
//      energy (0 or more) and pips (the last module that answers
//      IPowerDistributor), for a player ship the cockpit's breach and an
//      oxygen time of 0 or more (the "ShipCockpit" and "LifeSupport"
//      modules), and a fuel level of 0 or more with the fuel values after
//      it (IFuelManager) are handed over.
//   4: placed at the plan's frame, the spawn position rotated into the
//      frame's axes (x·row0 + y·row1 + z·row2) and added to its origin.
//   5: made live; a player ship becomes the owning character's current
//      ship. Without a record the build ends here.
//   6: queued damaged modules that are going live get their health (the
//      queue is emptied); modules awaiting their finish stay queued until
//      their objects go live and, for a module that takes ammunition, until
//      it holds its ammunition item (IAmmoConsumer) and its store's first
//      slot holds one too (IAmmoStore: the slot's capacity comes from it, so
//      rounds given before would be lost); then a turreted hardpoint gets
//      the record's weapon mode, and the saved clip and hopper (unless all
//      ones) go to the module's clip and reserve; the build ends once none
//      is left.
// When the owner (the place the ship is built into) is gone (was going
// live and no longer is, or its object went) the ship is killed and the
// build ends; a hull without a prototype gives no ship and
// the build ends at the next update.
//
// Game thread; the builder runs in the frame-update hub only while a build
// runs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/commander/location_record.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class ComponentBase;
class IItemDatabase;
class IMainGameFlow;
class IModuleProvider;
class IPrototypeSpawner;
struct CargoEntry;
struct ShipModuleEntry;

class ShipBuilder {
 public:
  enum State : uint32_t {
    kIdle = 0,
    kStarting = 1,
    kApplyLoadout = 2,
    kApplyRecord = 3,
    kPlace = 4,
    kGoLive = 5,
    kFinishModules = 6,
  };
  static constexpr const char* kStarterSuffix = "_Starter";
  static constexpr const char* kSuperCruiseSuffix = "_SuperCruise";

  // The services of the owner (the component that embeds the builder) are
  // looked up here; one that is missing stays null.
  explicit ShipBuilder(ComponentBase* owner);
  ~ShipBuilder();
  ShipBuilder(const ShipBuilder&) = delete;
  ShipBuilder& operator=(const ShipBuilder&) = delete;

  // Starts a build (a build under way restarts from the new plan). The
  // owner handle is the place the ship is made under and placed into; the
  // pilot handle, when set, makes it a player ship.
  void Start(const oVector4& position, const oVector4& orientation, const GameObjectHandle& link,
             const GameObjectHandle& owner, const GameObjectHandle& pilot, const commander::LocationRecord& plan,
             bool supercruise, float speed, float healthFraction, bool goLiveHold, int32_t spawnValue);
  // One step; true when the build is complete (the builder then leaves its
  // update list).
  bool Update(float seconds);

  State GetState() const { return state_; }
  const GameObjectHandle& GetShip() const { return ship_; }
  // Lets go of the ship without killing it.
  void ReleaseShip() { ship_.Reset(); }
  const oStringA& GetLoadoutName() const { return plan_.secondName; }
  const oStringA& GetPrototypeName() const { return prototypeName_; }
  bool IsPlayerShip() const { return playerFlag_; }
  size_t PendingModuleCount() const { return awaitingFinish_.size() + damaged_.size(); }

  SubscriberSlot slot_;
  static const UpdatePass<ShipBuilder, &ShipBuilder::slot_, float, &ShipBuilder::Update> kPass;

 private:
  struct DamagedModule {
    float health;
    GameObjectHandle module;
  };
  // A module of a saved item waiting for its object to go live, with the
  // ammunition its entry saved (all ones: none).
  struct AwaitingModule {
    GameObjectHandle module;
    uint32_t clip = ~0u;
    uint32_t hopper = ~0u;
  };

  void ApplyLoadout();
  // False when the record names a module item that is not known.
  bool RecordIsUsable() const;
  void ApplyRecord();
  void FitSavedModules(IModuleProvider& modules, const ShipRecord& record);
  void RestoreCapacitors(IModuleProvider& modules, const ShipRecord& record);
  void RestoreLifeSupport(IModuleProvider& modules, const ShipRecord& record);
  void RestoreModule(const GameObjectHandle& module, const ShipModuleEntry& entry, const ShipRecord& record);
  bool Place();
  void GoLive();
  bool FinishModules();
  void Finish();

  ComponentBase* owner_;
  IPrototypeSpawner* spawner_ = nullptr;
  IItemDatabase* items_ = nullptr;
  IMainGameFlow* flow_ = nullptr;
  GameObjectHandle ship_;
  GameObjectHandle link_;
  commander::LocationRecord plan_;
  oStringA prototypeName_;
  oVector4 position_ = oVector4::Zero();
  oVector4 orientation_ = oVector4::Zero();
  float speed_ = 0.0f;
  float healthFraction_ = -1.0f;
  bool supercruise_ = false;
  GameObjectHandle ownerHandle_;
  bool ownerWasLive_ = false;
  GameObjectHandle pilot_;
  State state_ = kIdle;
  std::vector<AwaitingModule> awaitingFinish_;
  std::vector<DamagedModule> damaged_;
  bool playerFlag_ = true;
  bool subscribed_ = false;
};

// A saved cargo line as the ship's cargo entry: the line's fields, and the
// pilot as the owning object when the line's owner is the pilot's
// commander.
CargoEntry MakeCargoEntry(const CargoEntry& saved, const GameObjectHandle& pilot);
