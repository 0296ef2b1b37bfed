// A ship record captured from a live ship of recording parts: every field
// from the interface that holds it, with and without the condition and the
// cargo, for a player's and a computer-piloted ship; the slots a record
// lists, the distributor and hardpoint it reads, the hull name without its
// supercruise suffix, and no record of a ship that is not live.
#include <gtest/gtest.h>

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
#include "game/interfaces/unit_controller.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/cargo_hold_fake.h"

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
  static constexpr const char* kInterfaceName = "CapturedModule";
  CapturedModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<CapturedModule>(registry, this, clearing);
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IModulePriority>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle::FromEntry(&item); }
  uint64_t GetValue() const override { return value; }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  float GetHealth() const override { return health; }
  int32_t State() const override { return kOff; }
  void SetSwitch(bool) override {}
  void Hold() override {}
  bool IsSwitchedOn() const override { return switchedOn; }
  uint32_t GetPriority() const override { return priority; }

  mutable ItemEntry item;
  uint64_t value = 0;
  float health = 1.0f;
  bool switchedOn = true;
  uint32_t priority = 1;
};

// A weapon's clip, hopper and hardpoint (turreted or not).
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
  void SetAmmo(uint32_t) override {}
  int32_t GetRounds() const override { return hopper; }
  void ResetRounds(uint32_t) override {}
  bool IsTurreted() const override { return turreted; }
  int32_t GetTurretMode() const override { return mode; }

  int32_t clip = 0;
  int32_t hopper = 0;
  bool turreted = false;
  int32_t mode = 0;
};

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
  float Charge(int32_t channel) const override { return base + static_cast<float>(channel); }
  uint32_t HalfPips(int32_t channel) const override { return static_cast<uint32_t>(2 * channel + 1); }

  uint32_t channels = 0;
  float base = 0.0f;
};

class CockpitPart final : public ComponentBase, public ICockpit, public IOxygenSupply {
 public:
  static constexpr const char* kInterfaceName = "CockpitPart";
  CockpitPart(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<CockpitPart>(registry, this, clearing);
    RegisterInterface<ICockpit>(registry, this, clearing);
    RegisterInterface<IOxygenSupply>(registry, this, clearing);
  }
  bool IsBreached() const override { return true; }
  int32_t GetState() const override { return 1; }
  float GetRemainingSeconds() const override { return oxygen; }

  float oxygen = 0.0f;
};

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
                           public IFactionRelations {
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
    RegisterInterface<ICargoContainer>(registry, &hold, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<IFactionRelations>(registry, this, clearing);
  }
  // IShipIdentity
  uint64_t GetExcess() const override { return 5; }
  uint64_t GetUnloanedValue() const override { return 1200; }
  uint32_t GetShipId() const override { return 3; }
  void SetIdentity(uint64_t, uint64_t, uint32_t) override {}
  // IDamageStatus
  float GetHealth() const override { return 0.75f; }
  float GetAverageShieldDamage() const override { return 0.5f; }
  // IDamageRegions
  void GetRegionStates(std::vector<DamageRegionState>* out) const override { *out = {{oStringA("Nose"), 2}}; }
  void RestoreRegionStates(const std::vector<DamageRegionState>&) override {}
  // IDefenceSystem
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  float GetWearTotalFraction() const override { return 0.125f; }
  float GetWearKind(int32_t kind) const override { return 0.25f * static_cast<float>(kind + 1); }
  // ShipHeatState
  float GetHeat() const override { return 40.0f; }
  float GetHeatLevel() const override { return 0.4f; }
  float GetHeatCapacity() const override { return 100.0f; }
  // IFireGroups: group 0 fires slot 2 on the primary trigger, group 1 slot
  // 127 on the secondary; group 1 is current.
  int32_t GetCurrentGroup() const override { return 1; }
  bool HasWeapons(int32_t) const override { return true; }
  void CopyTo(oArray<FireGroup>* groups, uint32_t* current) const override {
    groups->Resize(2, FireGroup());
    (*groups)[0].primary.Set(2, true);
    (*groups)[1].secondary.Set(127, true);
    *current = 1;
  }
  // IModuleProvider
  int32_t GetSlotIndex(const char* name) const override { return SlotIndexByName(name); }
  int32_t GetModuleIndex(const char* name) const override { return SlotIndexByName(name); }
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(slots.size()) - 1; }
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 ? ModuleInSlot(static_cast<uint32_t>(index)) : GameObjectHandle();
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  uint32_t SlotFlags(uint32_t index) const override { return index < slots.size() ? slots[index].flags : 0; }
  oStringA SlotName(uint32_t index) const override {
    return index < slots.size() ? oStringA(slots[index].name) : oStringA();
  }
  int32_t SlotIndexByName(const char* name) const override {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (oStringA(slots[i].name) == oStringA(name)) return static_cast<int32_t>(i);
    }
    return -1;
  }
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
  float ActiveTankCapacity() const override { return 0.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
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
  CrimeBountyMap GetBountyMap() const override { return {{77, 400}}; }
  void SetLawEnforced(bool) override {}
  bool IsLawEnforced() const override { return true; }
  // IUnitController: a profile with no name of its own.
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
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

  std::vector<RackSlot> slots;
  hud_test::CargoHoldFake hold;
};

class CaptureWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    const char byte = 0;
    const auto make = [&](const char* name, std::vector<const char*> components) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, &byte, 1));
      return prototypes_.back().get();
    };
    shipPrototype_ = make("StandInShip_SuperCruise", {"CapturedShip"});
    weaponPrototype_ = make("Weapon", {"CapturedModule", "WeaponPart"});
    refineryPrototype_ = make("Refinery", {"CapturedModule", "RefineryPart"});
    distributorPrototype_ = make("Distributor", {"CapturedModule", "DistributorPart"});
    cockpitPrototype_ = make("Cockpit", {"CapturedModule", "CockpitPart"});
  }

  template <class T>
  T* Part(const GameObjectHandle& object) {
    return static_cast<T*>(GameObject::FromHandle(object)->QueryInterface(InterfaceIdFor<T>()));
  }
  GameObjectHandle Live(const ObjectPrototype& prototype) {
    const GameObjectHandle object = Create(prototype);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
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
    const GameObjectHandle gun = Module(*weaponPrototype_, "FixedGun", 0.5f, false, 3, 900);
    Part<WeaponPart>(gun)->clip = 12;
    Part<WeaponPart>(gun)->hopper = 240;
    const GameObjectHandle turret = Module(*weaponPrototype_, "Turret", 0.5f, false, 2, 0);
    Part<WeaponPart>(turret)->turreted = true;
    Part<WeaponPart>(turret)->mode = 0x105;
    const GameObjectHandle hidden = Module(*weaponPrototype_, "Hidden", 0.5f, false, 2, 0);
    const GameObjectHandle refinery = Module(*refineryPrototype_, "Refinery", 0.5f, false, 2, 0);
    refineryMaterial_.name = oStringA("Gold");
    Part<RefineryPart>(refinery)->bins.Append(RefineryBin{ItemHandle::FromEntry(&refineryMaterial_), 40});
    const GameObjectHandle first = Module(*distributorPrototype_, "OldDistributor", 0.5f, false, 2, 0);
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
    parts->slots = {{"Hardpoint1", 8, gun},    {"Hardpoint2", 1, turret},   {"Hidden", 2, hidden},
                    {"Refinery", 1, refinery}, {"PowerOld", 9, first},      {"PowerDistributor", 8, distributor},
                    {"Spare", 1, unborn},      {"ShipCockpit", 8, cockpit}, {"LifeSupport", 8, lifeSupport}};
    parts->aiPiloted = aiPiloted;
    parts->SetName(oStringA("Wanderer"));
    for (uint32_t i = 0; i < 2; ++i) {
      CargoEntry unit;
      unit.line.unitId = 100 + i;
      unit.line.commodityName = oStringA("Tea");
      unit.line.value = 30;
      unit.ownerObject = ship;
      parts->hold.units.Append(unit);
    }
    PassUntil([&] { return ship.IsLive() && gun.IsLive() && lifeSupport.IsLive(); });
    return ship;
  }

  ComponentType<CapturedShip> shipType_{"CapturedShip", 2};
  ComponentType<CapturedModule> moduleType_{"CapturedModule", 16};
  ComponentType<WeaponPart> weaponType_{"WeaponPart", 8};
  ComponentType<RefineryPart> refineryType_{"RefineryPart", 4};
  ComponentType<DistributorPart> distributorType_{"DistributorPart", 4};
  ComponentType<CockpitPart> cockpitType_{"CockpitPart", 4};
  const ObjectPrototype* shipPrototype_ = nullptr;
  const ObjectPrototype* weaponPrototype_ = nullptr;
  const ObjectPrototype* refineryPrototype_ = nullptr;
  const ObjectPrototype* distributorPrototype_ = nullptr;
  const ObjectPrototype* cockpitPrototype_ = nullptr;
  ItemEntry refineryMaterial_;
};

TEST_F(CaptureWorld, EachFieldComesFromTheInterfaceThatHoldsItWithAndWithoutConditionAndCargo) {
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
      listed.push_back(std::string(entry.slotName.Text()) + (entry.fitted != 0 ? "+" : "-") + entry.moduleName.Text());
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"Hardpoint1-FixedGun", "Hardpoint2+Turret", "Refinery+Refinery",
                                                "PowerOld+OldDistributor", "PowerDistributor-Distributor", "Spare+",
                                                "ShipCockpit-Cockpit", "LifeSupport-LifeSupport"}));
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

    if (c.aiPiloted) {
      EXPECT_EQ(record->crimeMap, (CrimeBountyMap{{77, 400}}));
      EXPECT_EQ(record->crimeFlag, 1);
      EXPECT_STREQ(record->pilotName.Text(), "Wanderer");
      EXPECT_STREQ(record->unitName.Text(), "Kai Orren");  // the generated name
      EXPECT_FLOAT_EQ(record->unitValueA, 0.5f);
      EXPECT_FLOAT_EQ(record->unitValueB, 2.5f);
      EXPECT_STREQ(record->unitText.Text(), "Veteran");
      EXPECT_STREQ(record->factionText.Text(), "Free Traders");
    } else {
      EXPECT_TRUE(record->crimeMap.empty());
      EXPECT_EQ(record->crimeFlag, 0);
      EXPECT_TRUE(record->pilotName.IsEmpty());
      EXPECT_TRUE(record->unitName.IsEmpty());
      EXPECT_TRUE(record->factionText.IsEmpty());
    }
  }
}

TEST_F(CaptureWorld, AShipThatIsNotLiveGivesNoRecordAndAShipWithoutPartsGivesTheDefaults) {
  EXPECT_EQ(ShipRecord::CaptureFromShip(GameObjectHandle(), true, true), nullptr);
  const GameObjectHandle unborn = Create(*shipPrototype_);
  EXPECT_EQ(ShipRecord::CaptureFromShip(unborn, true, true), nullptr);

  const ObjectPrototype& bare = Prototype("BareHull", {});
  const GameObjectHandle hull = Live(bare);
  PassUntil([&] { return hull.IsLive(); });
  const std::shared_ptr<ShipRecord> record = ShipRecord::CaptureFromShip(hull, true, true);
  ASSERT_NE(record, nullptr);
  EXPECT_STREQ(record->hullName.Text(), "BareHull");
  EXPECT_EQ(record->shipId, ~0u);
  EXPECT_FLOAT_EQ(record->heat, -1.0f);
  EXPECT_FLOAT_EQ(record->oxygenRemaining, -1.0f);
  EXPECT_EQ(record->weaponMode, 3u);
  EXPECT_EQ(record->selectedFireGroup, ~0u);
  ASSERT_NE(record->modules, nullptr);
  EXPECT_TRUE(record->modules->entries.empty());
  EXPECT_TRUE(record->capacitors.empty());
}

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
