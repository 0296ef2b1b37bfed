// A ship record captured from a live ship of recording parts: every field
// from the interface that holds it, with and without the condition and the
// cargo, for a player's and a computer-piloted ship; the slots a record
// lists, the distributor and hardpoint it reads, the hull name without its
// supercruise suffix, and no record of a ship that is not live.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/ship_control.h"
#include "game/commander/ship_record.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_regions.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/faction_relations.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/ship_creation_record.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/unit_controller.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tools/standin_store/standin_store.h"

namespace ship_capture_test {

using object_test::ObjectWorld;

// The module side every module object has: its item, value, health, switch
// and priority.
class CapturedModule final : public ComponentBase,
                             public IModule,
                             public IModuleHealth,
                             public IModulePowerState,
                             public IModulePriority {
 public:
  // The same text names this part in the fixture's ComponentType member and in the component lists
  // SetUp passes to make, so a rename has to be made in all of these places.
  static constexpr const char* kInterfaceName = "CapturedModule";
  CapturedModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The part is registered under its own class as well as under its interfaces. That is what
    // lets Part<CapturedModule> reach the public fields below; the interfaces alone have no way to
    // set the item or the value.
    RegisterInterface<CapturedModule>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IModulePriority>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle::FromEntry(&item); }
  // The capture puts this number in the module entry's excess and leaves the entry's value at 0: a
  // gun built with 900 is expected as excess 900, value 0.
  uint64_t GetValue() const override { return value; }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }
  // Fixed at kOff whatever switchedOn holds, so the state and the switch can disagree. Tests that
  // need a module turned on or off set switchedOn.
  int32_t State() const override { return kOff; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  bool IsSwitchedOn() const override { return switchedOn; }
  uint32_t GetPriority() const override { return priority; }

  // Mutable because GetItem is const yet hands out the address of this entry. The handle refers to
  // the entry inside the module, so a name set here later shows through handles already given out.
  mutable ItemEntry item;
  uint64_t value = 0;
  float health = 1.0f;
  bool switchedOn = true;
  uint32_t priority = 1;
};

// A repair module's clip and hopper with a hardpoint (turreted or not).
class WeaponPart final : public ComponentBase, public IAmmoClip, public IAmmoReserve, public IHardpoint {
 public:
  static constexpr const char* kInterfaceName = "WeaponPart";
  WeaponPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<WeaponPart>(registry, this, clearing);
    RegisterInterface<IAmmoClip>(registry, this, clearing);
    RegisterInterface<IAmmoReserve>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
  }
  int32_t GetAmmo() const override { return clip; }
  uint32_t GetClipSize() const override { return 20; }
  void Refill() override {}
  void SetReserve(uint32_t) override {}
  // Stores the count as given, with no clamp to the clip size of 20, so a test sees exactly the
  // number a restore passed in.
  void SetAmmo(uint32_t count) override { clip = static_cast<int32_t>(count); }
  int32_t GetRounds() const override { return hopper; }
  void ResetRounds(uint32_t rounds) override { hopper = static_cast<int32_t>(rounds); }
  bool IsTurreted() const override { return turreted; }
  int32_t GetTurretMode() const override { return mode; }

  int32_t clip = 0;
  int32_t hopper = 0;
  bool turreted = false;
  // A whole mode word, of which the record keeps the low 8 bits: 0x105 is recorded as 5.
  int32_t mode = 0;
};

// A weapon's loaded clip and the store of slots behind it, as guns and
// launchers keep them.
class StoredRoundsPart final : public ComponentBase, public IMagazine, public IAmmoStore {
 public:
  static constexpr const char* kInterfaceName = "StoredRoundsPart";
  // Capacity comes first, then count, and the test tables fill slots in that order: {100, 60} is a
  // slot with 60 of 100 rounds.
  struct Slot {
    uint32_t capacity;
    uint32_t count;
  };
  StoredRoundsPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<StoredRoundsPart>(registry, this, clearing);
    RegisterInterface<IMagazine>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
  }
  int32_t RoundsLoaded() const override { return loaded; }
  int32_t ClipSize() const override { return 20; }
  // Fills the clip without taking rounds from the slots, so a reload leaves TotalRounds unchanged.
  // SetRounds below likewise touches only the clip, and does not limit the number.
  void Reload() override { loaded = 20; }
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t rounds) override { loaded = rounds; }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  // Rounds over the capacity are dropped, not carried to the next slot: adding 50 to a slot at 60
  // of 100 leaves 100 and loses 10. Spreading a total over several slots is therefore up to the
  // caller. A slot index past the end is ignored.
  void AddRounds(uint32_t slot, uint32_t n) override {
    if (slot < slots.size()) slots[slot].count = std::min(slots[slot].capacity, slots[slot].count + n);
  }
  ItemHandle GetAmmoItem(uint32_t) const override { return ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t slot) const override { return slot < slots.size() ? slots[slot].count : 0; }
  uint32_t GetCapacity(uint32_t slot) const override { return slot < slots.size() ? slots[slot].capacity : 0; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t slot) override {
    if (slot < slots.size()) slots[slot].count = 0;
  }
  // Fills to the slot's own capacity; like EmptySlot, it does nothing for an index past the end.
  void FillSlot(uint32_t slot) override {
    if (slot < slots.size()) slots[slot].count = slots[slot].capacity;
  }
  // Sums the counts and not the capacities: slots of {100, 60} and {50, 30} give 90, the hopper
  // number expected in the state text for that gun. With no slots the total is 0.
  uint32_t TotalRounds() const override {
    uint32_t total = 0;
    for (const Slot& slot : slots) total += slot.count;
    return total;
  }

  int32_t loaded = 0;
  std::vector<Slot> slots;
};

// A refinery with an empty hopper and nothing pending. Its bins are its only content, so whatever
// the record lists for it must come from GetProjectedBins; the calls that would change it do
// nothing.
class RefineryPart final : public ComponentBase, public IRefinery {
 public:
  static constexpr const char* kInterfaceName = "RefineryPart";
  RefineryPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<RefineryPart>(registry, this, clearing);
    RegisterInterface<IRefinery>(registry, this, clearing);
  }
  bool HasHopperContents() const override { return false; }
  bool CanAcceptFragment() const override { return false; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return bins; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>&) override {}

  oArray<RefineryBin> bins;
};

// A power distributor whose capacitor i holds charge base + i and 2i + 1
// half-pips.
class DistributorPart final : public ComponentBase, public IPowerDistributor {
 public:
  static constexpr const char* kInterfaceName = "DistributorPart";
  DistributorPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<DistributorPart>(registry, this, clearing);
    RegisterInterface<IPowerDistributor>(registry, this, clearing);
  }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  uint32_t ChannelCount() const override { return channels; }
  // With base 1.5 and three channels the charges are 1.5, 2.5 and 3.5, and the half-pips 1, 3 and
  // 5. Values that differ by channel show up a capture that mixes channels or repeats one.
  float Charge(int32_t channel) const override { return base + static_cast<float>(channel); }
  uint32_t HalfPips(int32_t channel) const override { return static_cast<uint32_t>(2 * channel + 1); }

  // Zero until a test sets it. The channel index is not checked against this count, so callers
  // must stay below ChannelCount.
  uint32_t channels = 0;
  float base = 0.0f;
};

// Cockpit and oxygen supply in one part, fitted in both the cockpit and the life-support slot.
// Since both modules answer both interfaces, only the slot can tell the capture which oxygen value
// to use.
class CockpitPart final : public ComponentBase, public ICockpit, public IOxygenSupply {
 public:
  static constexpr const char* kInterfaceName = "CockpitPart";
  CockpitPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<CockpitPart>(registry, this, clearing);
    RegisterInterface<ICockpit>(registry, this, clearing);
    RegisterInterface<IOxygenSupply>(registry, this, clearing);
  }
  // Breached in every case, so a record that says otherwise shows the capture left the question
  // out, as it does without the condition and for a computer-piloted ship.
  bool IsBreached() const override { return true; }
  int32_t GetState() const override { return 1; }
  float GetRemainingSeconds() const override { return oxygen; }

  float oxygen = 0.0f;
};

// One place in the ship's rack. The name is a borrowed pointer, which works because the tests fill
// it with string literals. The flags decide whether a record lists the slot (bit 0 or bit 3) and
// whether it counts as fitted (bit 0). The module handle may refer to an object that is not live.
struct RackSlot {
  const char* name;
  uint32_t flags;
  GameObjectHandle module;
};

// The ship: identity, health, regions, wear, heat, fire groups, the module
// rack, the traffic record, the hold, fuel, control, law, unit and faction.
class CapturedShip final : public ComponentBase,
                           public IShipIdentity,
                           public IDamageStatus,
                           public IDamageRegions,
                           public IDefenceSystem,
                           public ShipHeatState,
                           public IFireGroups,
                           public IModuleProvider,
                           public IShipCreationRecord,
                           public IFuelManager,
                           public IShipControl,
                           public ICrimeAndLaw,
                           public IUnitController,
                           public IFactionRelations,
                           public ISpaceShip {
 public:
  static constexpr const char* kInterfaceName = "CapturedShip";
  CapturedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<CapturedShip>(registry, this, clearing);
    RegisterInterface<IShipIdentity>(registry, this, clearing);
    RegisterInterface<IDamageStatus>(registry, this, clearing);
    RegisterInterface<IDamageRegions>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ShipHeatState>(registry, this, clearing);
    RegisterInterface<IFireGroups>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IShipCreationRecord>(registry, this, clearing);
    // The hold is a member and not a base class, so its own address is registered here instead of
    // this. It lives and dies with the ship part.
    RegisterInterface<ICargoContainer>(registry, &hold, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  // ISpaceShip: the role its customisation gave it.
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  oStringA GetRoleText() const override { return oStringA("Military Patrol"); }
  // IShipIdentity
  uint64_t GetExcess() const override { return 5; }
  uint64_t GetUnloanedValue() const override { return 1200; }
  uint32_t GetShipId() const override { return 3; }
  void SetIdentity(uint64_t, uint64_t, uint32_t) override {}
  // IDamageStatus
  float GetHealth() const override { return 0.75f; }
  // Already a damage figure, so it is recorded as it stands, while the hull figure is turned
  // round: a health of 0.75 becomes a hull damage of 0.25.
  float GetAverageShieldDamage() const override { return 0.5f; }
  // IDamageRegions
  void GetRegionStates(std::vector<DamageRegionState>* out) const override { *out = {{oStringA("Nose"), 2}}; }
  void RestoreRegionStates(const std::vector<DamageRegionState>&) override {}
  // IDefenceSystem
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  float GetWearTotalFraction() const override { return 0.125f; }
  // Kinds 0, 1 and 2 give 0.25, 0.5 and 0.75, which the record holds as dirt, fade and tear. The
  // total above is 0.125, unlike any of them, so a swapped field fails the test.
  float GetWearKind(int32_t kind) const override { return 0.25f * static_cast<float>(kind + 1); }
  // ShipHeatState
  float GetHeat() const override { return 40.0f; }
  // Level and capacity differ from the 40 of GetHeat, so an expected heat of 40 proves the record
  // takes the amount itself.
  float GetHeatLevel() const override { return 0.4f; }
  float GetHeatCapacity() const override { return 100.0f; }
  // IFireGroups: group 0 fires slot 2 on the primary trigger, group 1 slot
  // 127 on the secondary; group 1 is current.
  int32_t GetCurrentGroup() const override { return 1; }
  bool HasWeapons(int32_t) const override { return true; }
  // The array must be resized before it is indexed. Slot 127 checks that a high slot number
  // survives the copy into the record, and the two groups use different triggers so that a mix-up
  // of primary and secondary is seen.
  void CopyTo(oArray<FireGroup>* groups, uint32_t* current) const override {
    groups->Resize(2, FireGroup());
    (*groups)[0].primary.Set(2, true);
    (*groups)[1].secondary.Set(127, true);
    *current = 1;
  }
  // IModuleProvider
  int32_t GetSlotIndex(const char* name) const override { return SlotIndexByName(name); }
  int32_t GetModuleIndex(const char* name) const override { return SlotIndexByName(name); }
  // Gives -1 for an empty rack, the same number SlotIndexByName returns for a name it cannot find.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(slots.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 ? ModuleInSlot(static_cast<uint32_t>(index)) : GameObjectHandle();
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  uint32_t SlotFlags(uint32_t index) const override { return index < slots.size() ? slots[index].flags : 0; }
  oStringA SlotName(uint32_t index) const override {
    return index < slots.size() ? oStringA(slots[index].name) : oStringA();
  }
  // Compares through oStringA because == on two char pointers would compare addresses, not text.
  // The first match wins if a name occurs twice, and -1 means no match.
  int32_t SlotIndexByName(const char* name) const override {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (oStringA(slots[i].name) == oStringA(name)) return static_cast<int32_t>(i);
    }
    return -1;
  }
  // An index past the end gives an empty handle, so the lookups by name and by module index can
  // rely on this one for the upper bound and need only rule out negative numbers.
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    return index < slots.size() ? slots[index].module : GameObjectHandle();
  }
  GameObjectHandle ModuleInSlotByName(const char* name) const override {
    const int32_t index = SlotIndexByName(name);
    return index >= 0 ? ModuleInSlot(static_cast<uint32_t>(index)) : GameObjectHandle();
  }
  // IShipCreationRecord
  uint32_t GetValue() const override { return 0xC0FFEEu; }
  void SetValue(uint32_t) override {}
  // IFuelManager
  float FuelAmount() const override { return 0.0f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  // The single getters return 0 while GetState returns real figures, so the fuel fields of a
  // record can only match when they come from GetState.
  float ActiveTankCapacity() const override { return 0.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  // Writes through all six pointers without a null check, so callers must pass six valid ones. The
  // six values differ, which lets the test catch two that are exchanged. They reach the record as
  // level, capacity, rate, scale, reserve level and reserve rate, in this order.
  void GetState(float* tankFraction, float* tankCapacity, float* first, float* second, float* reservoir,
                float* reservoirValue) const override {
    *tankFraction = 0.5f;
    *tankCapacity = 16.0f;
    *first = 80000.0f;
    *second = 2.0f;
    *reservoir = 0.75f;
    *reservoirValue = 70000.0f;
  }
  // IShipControl
  bool IsFlownByLocalPlayer() const override { return !aiPiloted; }
  // ICrimeAndLaw
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  // One entry, 400 under key 77. The record holds it only for a computer-piloted ship; for the
  // player's ship the map is expected to be empty although this part returns the same entry.
  CrimeBountyMap GetBountyMap() const override { return {{77, 400}}; }
  void SetLawEnforced(bool) override {}
  bool IsLawEnforced() const override { return true; }
  // IUnitController: a profile with no name of its own.
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  // There is no pilot object, so the pilot name expected in the record, "Wanderer", is the one
  // BuildShip gives through SetName.
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  // Fills in the generated name and leaves any other name as the caller had it, so the record's
  // unit name has to fall back to "Kai Orren".
  bool GetProfile(UnitProfile* out) const override {
    out->generatedName = oStringA("Kai Orren");
    out->valueA = 0.5f;
    out->valueB = 2.5f;
    out->text = oStringA("Veteran");
    return true;
  }
  // IFactionRelations
  float GetStandingTowards(const GameObjectHandle&) const override { return 0.0f; }
  bool IsHostileTowards(const GameObjectHandle&) const override { return false; }
  bool GetFactionName(oStringA* name) const override {
    *name = oStringA("Free Traders");
    return true;
  }

  // Rack order is kept in the record, with unlisted slots left out, so a slot's place here and its
  // entry's place there can differ.
  std::vector<RackSlot> slots;
  hud_test::CargoHoldFake hold;
};

// Fixture that registers the part types, builds one prototype for each kind of object, and offers
// helpers that go from a prototype to a live object, then to a module with set values, then to a
// whole ship. Both capture tests and the save and restore test share it.
class CaptureWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // One zero byte serves as the data of each component. The parts only pass the pointer on to
    // ComponentBase and read nothing from it.
    const char byte = 0;
    // The prototype is owned by prototypes_, and the raw pointer returned stays valid as that list
    // grows, because the list holds unique_ptrs and the object itself does not move.
    const auto make = [&](const char* name, std::vector<const char*> components) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
      return prototypes_.back().get();
    };
    // The suffix is there on purpose: the record's hull name must come out as "StandInShip".
    shipPrototype_ = make("StandInShip_SuperCruise", {"CapturedShip"});
    weaponPrototype_ = make("Weapon", {"CapturedModule", "WeaponPart"});
    gunPrototype_ = make("Gun", {"CapturedModule", "StoredRoundsPart"});
    refineryPrototype_ = make("Refinery", {"CapturedModule", "RefineryPart"});
    distributorPrototype_ = make("Distributor", {"CapturedModule", "DistributorPart"});
    cockpitPrototype_ = make("Cockpit", {"CapturedModule", "CockpitPart"});
  }

  // The cast is right only because each part registers itself under its own type T. Neither the
  // object nor the query result is checked, so call this only with a handle to an existing object
  // whose prototype includes the part.
  template <class T>
  T* Part(const GameObjectHandle& object) {
    return static_cast<T*>(GameObject::FromHandle(object)->QueryInterface(InterfaceIdFor<T>()));
  }
  // Starts the object going live but does not wait for it. The tests run PassUntil on IsLive
  // before they capture, since a ship that is not live gives no record.
  GameObjectHandle Live(const ObjectPrototype& prototype) {
    const GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  // The values are set straight after GoLive, before any waiting, so they are in place by the time
  // a capture reads them.
  GameObjectHandle Module(const ObjectPrototype& prototype, const char* item, float health, bool on, uint32_t priority,
                          uint64_t value) {
    const GameObjectHandle module = Live(prototype);
    auto* parts = Part<CapturedModule>(module);
    parts->item.name = oStringA(item);
    parts->health = health;
    parts->switchedOn = on;
    parts->priority = priority;
    parts->value = value;
    return module;
  }

  // A ship with: a fixed weapon (not turreted), a turreted weapon, a slot
  // of flags 2 (not listed), a refinery, two distributors (the last one
  // counts), a fitted slot whose module is not live, the cockpit and life
  // support, and a hold of two units.
  GameObjectHandle BuildShip(bool aiPiloted) {
    // Health 0.5, switched off and priority 3 all differ from the part's defaults of 1.0, on and
    // 1, so a value that was not read cannot pass for one that was.
    const GameObjectHandle gun = Module(*weaponPrototype_, "FixedGun", 0.5f, false, 3, 900);
    Part<WeaponPart>(gun)->clip = 12;
    Part<WeaponPart>(gun)->hopper = 240;
    const GameObjectHandle turret = Module(*weaponPrototype_, "Turret", 0.5f, false, 2, 0);
    Part<WeaponPart>(turret)->turreted = true;
    // 0x105 is 261; its low 8 bits are 5, the weapon mode expected. The fixed gun keeps mode 0, so
    // reading the wrong hardpoint would give 0.
    Part<WeaponPart>(turret)->mode = 0x105;
    const GameObjectHandle hidden = Module(*weaponPrototype_, "Hidden", 0.5f, false, 2, 0);
    const GameObjectHandle refinery = Module(*refineryPrototype_, "Refinery", 0.5f, false, 2, 0);
    // The bin's handle points at this entry, so the entry is a fixture member that outlives
    // BuildShip and not a local variable.
    refineryMaterial_.name = oStringA("Gold");
    Part<RefineryPart>(refinery)->bins.Append(RefineryBin{ItemHandle::FromEntry(&refineryMaterial_), 40});
    const GameObjectHandle first = Module(*distributorPrototype_, "OldDistributor", 0.5f, false, 2, 0);
    // One channel from 9.0 here against three from 1.5 in the later distributor: if the first one
    // counted, the record would hold a single capacitor of 9.0.
    Part<DistributorPart>(first)->channels = 1;
    Part<DistributorPart>(first)->base = 9.0f;
    const GameObjectHandle distributor = Module(*distributorPrototype_, "Distributor", 0.5f, false, 2, 0);
    Part<DistributorPart>(distributor)->channels = 3;
    Part<DistributorPart>(distributor)->base = 1.5f;
    const GameObjectHandle unborn = Create(*weaponPrototype_);  // never made live
    const GameObjectHandle cockpit = Module(*cockpitPrototype_, "Cockpit", 0.5f, false, 2, 0);
    const GameObjectHandle lifeSupport = Module(*cockpitPrototype_, "LifeSupport", 0.5f, false, 2, 0);
    Part<CockpitPart>(lifeSupport)->oxygen = -3.0f;  // stored as 0
    Part<CockpitPart>(cockpit)->oxygen = 30.0f;      // not the life-support slot

    const GameObjectHandle ship = Live(*shipPrototype_);
    auto* parts = Part<CapturedShip>(ship);
    // Flags 8 and 1 set one of the two bits that get a slot listed, 9 sets both, and 2 sets
    // neither. Leaving out Hidden moves the later slots up by one, so Spare, at index 6 here, is
    // entry 5 in the record.
    parts->slots = {{"Hardpoint1", 8, gun},    {"Hardpoint2", 1, turret},   {"Hidden", 2, hidden},
                    {"Refinery", 1, refinery}, {"PowerOld", 9, first},      {"PowerDistributor", 8, distributor},
                    {"Spare", 1, unborn},      {"ShipCockpit", 8, cockpit}, {"LifeSupport", 8, lifeSupport}};
    parts->aiPiloted = aiPiloted;
    parts->SetName(oStringA("Wanderer"));
    // Two units of the same commodity with ids 100 and 101. The record must keep them as two lines
    // instead of merging them. The owner is set so that the test can see it is not carried over.
    for (uint32_t i = 0; i < 2; ++i) {
      CargoEntry unit;
      unit.line.unitId = 100 + i;
      unit.line.commodityName = oStringA("Tea");
      unit.line.value = 30;
      unit.ownerObject = ship;
      parts->hold.units.Append(unit);
    }
    // The capture needs live objects, so time is passed until the ship and the first and last
    // modules made are live. The unborn module is left out of the condition: it is never told to
    // go live, and waiting for it could not succeed.
    PassUntil([&] { return ship.IsLive() && gun.IsLive() && lifeSupport.IsLive(); });
    return ship;
  }

  ComponentType<CapturedShip> shipType_{"CapturedShip", 2};
  ComponentType<CapturedModule> moduleType_{"CapturedModule", 16};
  ComponentType<WeaponPart> weaponType_{"WeaponPart", 8};
  ComponentType<StoredRoundsPart> roundsType_{"StoredRoundsPart", 4};
  ComponentType<RefineryPart> refineryType_{"RefineryPart", 4};
  ComponentType<DistributorPart> distributorType_{"DistributorPart", 4};
  ComponentType<CockpitPart> cockpitType_{"CockpitPart", 4};
  // These pointers do not own anything; the prototypes belong to prototypes_. The save and restore
  // test also compares them to tell which kind of module a case uses.
  const ObjectPrototype* shipPrototype_ = nullptr;
  const ObjectPrototype* weaponPrototype_ = nullptr;
  const ObjectPrototype* gunPrototype_ = nullptr;
  const ObjectPrototype* refineryPrototype_ = nullptr;
  const ObjectPrototype* distributorPrototype_ = nullptr;
  const ObjectPrototype* cockpitPrototype_ = nullptr;
  ItemEntry refineryMaterial_;
};

TEST_F(CaptureWorld, EachFieldComesFromTheInterfaceThatHoldsItWithAndWithoutConditionAndCargo) {
  // The first three flags are the input and the rest is what the record must hold. The fuel array
  // follows the order of IFuelManager::GetState.
  struct Case {
    const char* what;
    bool condition;
    bool cargo;
    bool aiPiloted;
    float hullDamage, shieldDamage, heat, moduleHealth;
    bool moduleOn;
    size_t regions;
    bool breached;
    float oxygen;
    float fuel[6];
    size_t cargoLines;
  };
  // Leaving out the condition gives defaults: no damage, heat, oxygen and fuel at -1, modules at
  // full health and switched on. The computer-piloted ship keeps the condition but has neither
  // breach nor oxygen. Cargo depends on its own flag alone, as the first two rows differ in
  // nothing else.
  const Case cases[] = {
      {"the commander's save",
       true,
       false,
       false,
       0.25f,
       0.5f,
       40.0f,
       0.5f,
       false,
       1,
       true,
       0.0f,
       {0.5f, 16.0f, 80000.0f, 2.0f, 0.75f, 70000.0f},
       0},
      {"a ship component's capture",
       true,
       true,
       false,
       0.25f,
       0.5f,
       40.0f,
       0.5f,
       false,
       1,
       true,
       0.0f,
       {0.5f, 16.0f, 80000.0f, 2.0f, 0.75f, 70000.0f},
       2},
      {"without the condition",
       false,
       false,
       false,
       0.0f,
       0.0f,
       -1.0f,
       1.0f,
       true,
       0,
       false,
       -1.0f,
       {-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f},
       0},
      {"a computer-piloted ship",
       true,
       true,
       true,
       0.25f,
       0.5f,
       40.0f,
       0.5f,
       false,
       1,
       false,
       -1.0f,
       {0.5f, 16.0f, 80000.0f, 2.0f, 0.75f, 70000.0f},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle ship = BuildShip(c.aiPiloted);
    const std::shared_ptr<ShipRecord> record = ShipRecord::CaptureFromShip(ship, c.condition, c.cargo);
    // Stops the test on a null record, because the lines below dereference it. This also skips the
    // remaining cases.
    ASSERT_NE(record, nullptr);
    EXPECT_STREQ(record->hullName.Text(), "StandInShip");
    EXPECT_EQ(record->excess, 5u);
    EXPECT_EQ(record->unloanedValue, 1200u);
    EXPECT_EQ(record->shipId, 3u);
    EXPECT_FLOAT_EQ(record->hullDamage, c.hullDamage);
    EXPECT_FLOAT_EQ(record->shieldDamage, c.shieldDamage);
    ASSERT_EQ(record->damageRegions.size(), c.regions);
    if (c.regions != 0) {
      EXPECT_STREQ(record->damageRegions[0].name.Text(), "Nose");
      EXPECT_EQ(record->damageRegions[0].state, 2);
    }
    // Wear has no column in the table: it is expected even without the condition, as are the fire
    // groups, module priorities, rounds, refinery bins and capacitors checked below.
    EXPECT_FLOAT_EQ(record->wearGame, 0.125f);
    EXPECT_FLOAT_EQ(record->wearDirt, 0.25f);
    EXPECT_FLOAT_EQ(record->wearFade, 0.5f);
    EXPECT_FLOAT_EQ(record->wearTear, 0.75f);
    EXPECT_FLOAT_EQ(record->heat, c.heat);
    ASSERT_EQ(record->fireGroups.size(), 2u);
    EXPECT_TRUE(ShipFireGroup::Has(record->fireGroups[0].primary, 2));
    EXPECT_FALSE(ShipFireGroup::Has(record->fireGroups[0].secondary, 2));
    EXPECT_TRUE(ShipFireGroup::Has(record->fireGroups[1].secondary, 127));
    EXPECT_EQ(record->selectedFireGroup, 1u);

    // Slots of flags with bit 0 or 3 only; bit 0 is the fitted flag.
    ASSERT_NE(record->modules, nullptr);
    const std::vector<ShipModuleEntry>& modules = record->modules->entries;
    std::vector<std::string> listed;
    for (const ShipModuleEntry& entry : modules) {
      // Puts slot, fitted flag and module in one string, so that one comparison covers order,
      // flags and names. "Spare+" ends after the sign because a module that is not live leaves its
      // name empty.
      listed.push_back(std::string(entry.slotName.Text()) + (entry.fitted != 0 ? "+" : "-") + entry.moduleName.Text());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Hardpoint1-FixedGun", "Hardpoint2+Turret", "Refinery+Refinery",
                                                "PowerOld+OldDistributor", "PowerDistributor-Distributor", "Spare+",
                                                "ShipCockpit-Cockpit", "LifeSupport-LifeSupport"}));
    // Guards the fixed indexes 0 and 5 used below.
    ASSERT_EQ(modules.size(), 8u);
    const ShipModuleEntry& gun = modules[0];
    EXPECT_EQ(gun.excess, 900u);
    EXPECT_EQ(gun.value, 0u);
    EXPECT_EQ(gun.moduleId, 0u);
    EXPECT_FLOAT_EQ(gun.health, c.moduleHealth);
    EXPECT_EQ(gun.on, c.moduleOn);
    EXPECT_EQ(gun.priority, 3u);
    EXPECT_EQ(gun.ammoClip, 12u);
    EXPECT_EQ(gun.ammoHopper, 240u);
    const ShipModuleEntry& spare = modules[5];  // its module is not live
    // All bits set means no rounds are known, which differs from 0, an empty clip. The health
    // stays at the default of 1 even when the condition is captured.
    EXPECT_EQ(spare.ammoClip, ~0u);
    EXPECT_FLOAT_EQ(spare.health, 1.0f);
    ASSERT_EQ(record->refinery.size(), 1u);
    EXPECT_STREQ(record->refinery[0].type.Text(), "Gold");
    EXPECT_EQ(record->refinery[0].level, 40);

    EXPECT_EQ(record->trafficValue, 0xC0FFEEu);
    ASSERT_EQ(record->cargo.size(), c.cargoLines);
    for (size_t i = 0; i < record->cargo.size(); ++i) {
      EXPECT_EQ(record->cargo[i].line.unitId, 100 + i);
      EXPECT_STREQ(record->cargo[i].line.commodityName.Text(), "Tea");
      EXPECT_FALSE(record->cargo[i].ownerObject.IsSet());  // the commodity line only
    }
    // The last distributor: three capacitors of 1.5 + i and 2i + 1 half-pips.
    ASSERT_EQ(record->capacitors.size(), 3u);
    // Expected pairs are 1.5 with 1, 2.5 with 3 and 3.5 with 5.
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_FLOAT_EQ(record->capacitors[i].energy, 1.5f + static_cast<float>(i));
      EXPECT_EQ(record->capacitors[i].pips, 2 * i + 1);
    }
    EXPECT_EQ(record->cockpitBreached, c.breached);
    EXPECT_FLOAT_EQ(record->oxygenRemaining, c.oxygen);
    const float fuel[6] = {record->fuelLevel, record->fuelCapacity, record->fuelRate,
                           record->fuelScale, record->reserveLevel, record->reserveRate};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(fuel[i], c.fuel[i]) << i;
    EXPECT_EQ(record->weaponMode, 5u);  // the turret's mode, low 8 bits
    EXPECT_EQ(record->radarRangeSelection, 0u);

    // Law, pilot, unit, faction and role are recorded for a computer-piloted ship only. The parts
    // return the same answers in both cases, so the empty fields in the other branch come from the
    // capture's choice and not from missing data.
    if (c.aiPiloted) {
      EXPECT_EQ(record->crimeMap, (CrimeBountyMap{{77, 400}}));
      EXPECT_EQ(record->crimeFlag, 1);
      EXPECT_STREQ(record->pilotName.Text(), "Wanderer");
      EXPECT_STREQ(record->unitName.Text(), "Kai Orren");  // the generated name
      EXPECT_FLOAT_EQ(record->unitValueA, 0.5f);
      EXPECT_FLOAT_EQ(record->unitValueB, 2.5f);
      EXPECT_STREQ(record->unitText.Text(), "Veteran");
      EXPECT_STREQ(record->factionText.Text(), "Free Traders");
      EXPECT_STREQ(record->roleText.Text(), "Military Patrol");
    } else {
      EXPECT_TRUE(record->crimeMap.empty());
      EXPECT_EQ(record->crimeFlag, 0);
      EXPECT_TRUE(record->pilotName.IsEmpty());
      EXPECT_TRUE(record->unitName.IsEmpty());
      EXPECT_TRUE(record->factionText.IsEmpty());
      EXPECT_TRUE(record->roleText.IsEmpty());
    }
  }
}

TEST_F(CaptureWorld, AShipThatIsNotLiveGivesNoRecordAndAShipWithoutPartsGivesTheDefaults) {
  // Two ways of not being live: a handle to nothing, and an object that was created but never told
  // to go live.
  EXPECT_EQ(ShipRecord::CaptureFromShip(GameObjectHandle(), true, true), nullptr);
  const GameObjectHandle unborn = Create(*shipPrototype_);
  EXPECT_EQ(ShipRecord::CaptureFromShip(unborn, true, true), nullptr);

  // A live object with no components answers none of the interfaces, so the capture must still
  // return a record, filled with defaults. Its name has no suffix and is kept whole.
  const ObjectPrototype& bare = Prototype("BareHull", {});
  const GameObjectHandle hull = Live(bare);
  PassUntil([&] { return hull.IsLive(); });
  const std::shared_ptr<ShipRecord> record = ShipRecord::CaptureFromShip(hull, true, true);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->hullName.Text(), "BareHull");
  EXPECT_EQ(record->shipId, ~0u);
  EXPECT_FLOAT_EQ(record->heat, -1.0f);
  EXPECT_FLOAT_EQ(record->oxygenRemaining, -1.0f);
  // Weapon mode 3 is the value left when there is no turret to read, while the module list exists
  // but is empty, so readers need no null check for such a hull.
  EXPECT_EQ(record->weaponMode, 3u);
  EXPECT_EQ(record->selectedFireGroup, ~0u);
  ASSERT_NE(record->modules, nullptr);
  EXPECT_TRUE(record->modules->entries.empty());
  EXPECT_TRUE(record->capacitors.empty());
}

// A ship saved (its state text uploaded to the stand-in store) and read
// back from the store's ship element: each module's rounds come back to a
// module of the same kind, a store's total spread over its slots in order.
TEST_F(CaptureWorld, AModulesClipAndStoreAreSavedAndComeBackFromTheReadRecord) {
  using Slots = std::vector<StoredRoundsPart::Slot>;
  // The store and hopper are what is saved, the read fields what the parsed record must hold, and
  // restored what a full gun must end with. Example: 60 + 30 is saved as 90, and 90 over
  // capacities 100 and 50 comes back as 90 and 0, not as the original 60 and 30.
  struct Case {
    const char* what;
    const ObjectPrototype* kind;
    int32_t clip;
    Slots store;       // a gun's store as saved
    int32_t hopper;    // a repair module's
    const char* text;  // the ammunition items of the state text
    uint32_t readClip, readHopper;
    Slots restored;  // a full gun's store after the restore
  };
  const Case cases[] = {
      {"a gun with rounds in two store slots",
       gunPrototype_,
       7,
       {{100, 60}, {50, 30}},
       0,
       "modules.Hardpoint1.module.ammo.clip=7&modules.Hardpoint1.module.ammo.hopper=90",
       7,
       90,
       {{100, 90}, {50, 0}}},
      {"a gun whose store holds more than its first slot",
       gunPrototype_,
       0,
       {{100, 100}, {50, 20}},
       0,
       "modules.Hardpoint1.module.ammo.clip=0&modules.Hardpoint1.module.ammo.hopper=120",
       0,
       120,
       {{100, 100}, {50, 20}}},
      {"a gun with an empty store",
       gunPrototype_,
       3,
       {{100, 0}},
       0,
       "modules.Hardpoint1.module.ammo.clip=3&modules.Hardpoint1.module.ammo.hopper=0",
       3,
       0,
       {{100, 0}}},
      {"a repair module",
       weaponPrototype_,
       12,
       {},
       240,
       "modules.Hardpoint1.module.ammo.clip=12&modules.Hardpoint1.module.ammo.hopper=240",
       12,
       240,
       {}},
      {"a module without rounds", distributorPrototype_, 0, {}, 0, "", ~0u, ~0u, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle saved = Module(*c.kind, "Kept", 1.0f, true, 1, 0);
    if (c.kind == gunPrototype_) {
      Part<StoredRoundsPart>(saved)->loaded = c.clip;
      Part<StoredRoundsPart>(saved)->slots = c.store;
    } else if (c.kind == weaponPrototype_) {
      Part<WeaponPart>(saved)->clip = c.clip;
      Part<WeaponPart>(saved)->hopper = c.hopper;
    }
    const GameObjectHandle ship = Live(*shipPrototype_);
    // Flag 1 makes the slot both listed and fitted; it is the ship's only slot, so one module
    // entry is expected after reading back.
    Part<CapturedShip>(ship)->slots = {{"Hardpoint1", 1, saved}};
    PassUntil([&] { return ship.IsLive() && saved.IsLive(); });
    const std::shared_ptr<ShipRecord> captured = ShipRecord::CaptureFromShip(ship, true, false);
    ASSERT_NE(captured, nullptr);
    const std::string text = WriteShipStateText(*captured).Text();
    std::string ammunition;
    // Picks each item containing "ammo." out of the state text. If no '&' stands before it, rfind
    // gives npos and adding 1 wraps to 0, the start of the text. If none follows, the length is
    // huge and substr stops at the end. The result keeps the text's order, so clip must come
    // before hopper.
    for (size_t at = text.find("ammo."); at != std::string::npos; at = text.find("ammo.", at + 1)) {
      const size_t start = text.rfind('&', at) + 1;
      ammunition += (ammunition.empty() ? "" : "&") + text.substr(start, text.find('&', at) - start);
    }
    EXPECT_EQ(ammunition, c.text);

    standin_store::StoreData store;
    store.commanders.emplace_back();
    store.commanders.back().id = 9;
    // The update must name the id given to the commander just added, 9. The text is sent in hex,
    // and anything but 200 ends the test, since there would be no ship to read back.
    ASSERT_EQ(standin_store::ApplyCommanderUpdate(store, 9, {{"ship", standin_store::HexOf(text)}}), 200);
    const std::string element = standin_store::ShipElement(store.commanders.back().ship);
    XmlDocument document;
    ASSERT_TRUE(document.Parse(element.c_str(), element.size(), nullptr));
    ShipRecord read;
    ReadShipRecord(document.GetRootRef(), read, 1000);
    ASSERT_NE(read.modules, nullptr);
    ASSERT_EQ(read.modules->entries.size(), 1u);
    const ShipModuleEntry& entry = read.modules->entries[0];
    EXPECT_EQ(entry.ammoClip, c.readClip);
    EXPECT_EQ(entry.ammoHopper, c.readHopper);

    const GameObjectHandle rebuilt = Module(*c.kind, "Kept", 1.0f, true, 1, 0);
    Slots full;
    // The rebuilt gun starts with every slot full and 20 rounds loaded. The restore therefore has
    // to take rounds away as well as place them; one that only added would leave the counts at
    // capacity and fail.
    for (const StoredRoundsPart::Slot& slot : c.store) full.push_back({slot.capacity, slot.capacity});
    if (c.kind == gunPrototype_) {
      Part<StoredRoundsPart>(rebuilt)->loaded = 20;
      Part<StoredRoundsPart>(rebuilt)->slots = full;
    }
    // For the module without rounds both numbers are ~0u and no check follows, so that case only
    // shows that the call copes with a module that has neither clip nor store.
    RestoreModuleRounds(rebuilt, entry.ammoClip, entry.ammoHopper);
    if (c.kind == gunPrototype_) {
      EXPECT_EQ(Part<StoredRoundsPart>(rebuilt)->loaded, c.clip);
      const Slots& slots = Part<StoredRoundsPart>(rebuilt)->slots;
      // Sizes are compared first because the loop indexes both lists by the same i.
      ASSERT_EQ(slots.size(), c.restored.size());
      for (size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(slots[i].count, c.restored[i].count) << "slot " << i;
    } else if (c.kind == weaponPrototype_) {
      EXPECT_EQ(Part<WeaponPart>(rebuilt)->clip, c.clip);
      EXPECT_EQ(Part<WeaponPart>(rebuilt)->hopper, c.hopper);
    }
  }
}

// The match ignores case, takes the first occurrence and need not end the name: "_supercruiser" is
// cut too, and a name with the suffix twice loses everything from the first. A part of the suffix
// such as "_super" is left alone, and an empty name stays empty.
TEST(ShipRecordHullName, EverythingFromTheFirstSupercruiseSuffixIsCut) {
  const struct {
    const char* name;
    const char* hull;
  } cases[] = {
      {"StandInShip", "StandInShip"},
      {"StandInShip_supercruise", "StandInShip"},
      {"StandInShip_SuperCruise", "StandInShip"},
      {"StandInShip_supercruise_Old_supercruise", "StandInShip"},
      {"StandInShip_supercruiser", "StandInShip"},
      {"StandInShip_super", "StandInShip_super"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_STREQ(HullNameOfShipObject(oStringA(c.name)).Text(), c.hull) << c.name;
  }
}

}  // namespace ship_capture_test
