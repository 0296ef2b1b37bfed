// The ship builder over recording ship parts: the starter and supercruise
// names, the health fraction rule, the saved record used or dropped (its
// hull, an unknown module item), placement in the frame's axes, the queued
// modules finishing once live (a weapon once it and its store hold their
// ammunition), a hull without a prototype and an owner that
// goes; and the commander's SpawnShip and ReleaseShip around it.
#include "game/commander/ship_builder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/object_factory.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/commander/character_component.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/cockpit_state.h"
#include "game/interfaces/damage_regions.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/oxygen_supply.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/ship_creation_record.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/ship_identity.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace ship_builder_test {

using object_test::ObjectWorld;

class BuilderPrototypes final : public IPrototypeSource {
 public:
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : list) {
      if (prototype->Name() == name) return prototype;
    }
    return nullptr;
  }
  std::vector<const ObjectPrototype*> list;
};

// Knows the hull "StandInShip" (its item name "StandInShipItem"), the
// module "Laser" and the material "Gold".
class BuilderItems final : public IItemDatabase {
 public:
  BuilderItems() {
    hull.name = oStringA("StandInShipItem");
    laser.name = oStringA("Laser");
    gold.name = oStringA("Gold");
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    if (std::strcmp(name, "StandInShip") == 0) return ItemHandle::FromEntry(&hull);
    if (std::strcmp(name, "Laser") == 0) return ItemHandle::FromEntry(&laser);
    if (std::strcmp(name, "Gold") == 0) return ItemHandle::FromEntry(&gold);
    return ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  mutable ItemEntry hull;
  mutable ItemEntry laser;
  mutable ItemEntry gold;
};

// A module of the ship's one slot (its power distributor too): notes the
// health, and the capacitors' charges and half-pips ("0: 0.5 4"), it is
// given.
class BuiltModule final : public ComponentBase, public IModuleHealth, public IPowerDistributor {
 public:
  BuiltModule(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleHealth>(registry, this, clearing);
    RegisterInterface<IPowerDistributor>(registry, this, clearing);
  }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  void SetHealth(float value) override { health = value; }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 0.0f; }
  void SetCharge(int32_t channel, float value) override {
    capacitors.push_back(std::to_string(channel) + " charge " + std::to_string(value));
  }
  void SetHalfPips(int32_t channel, uint32_t value) override {
    capacitors.push_back(std::to_string(channel) + " pips " + std::to_string(value));
  }
  float health = 1.0f;
  std::vector<std::string> capacitors;
};

// The ship's parts as the builder reaches them: the module rack (one slot,
// "Hardpoint1", holding the module the test gives it), the defences and
// the location.
class BuiltShip final : public ComponentBase, public IModuleProvider, public IDefenceSystem, public ILocationControl {
 public:
  BuiltShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  // IModuleProvider
  int32_t GetSlotIndex(const char* name) const override { return std::strcmp(name, "Hardpoint1") == 0 ? 0 : -1; }
  // The one module answers for the cockpit and life support as well.
  int32_t GetModuleIndex(const char* name) const override {
    return std::strcmp(name, "ShipCockpit") == 0 || std::strcmp(name, "LifeSupport") == 0 ? 0 : GetSlotIndex(name);
  }
  int32_t GetLastModuleIndex() const override { return 0; }
  GameObjectHandle GetModuleHandle(int32_t index) const override { return index == 0 ? module : GameObjectHandle(); }
  uint32_t SlotCount() const override { return 1; }
  oStringA SlotName(uint32_t index) const override { return index == 0 ? oStringA("Hardpoint1") : oStringA(); }
  void RequestLoadout(const char* name) override { loadouts.emplace_back(name); }
  void RequestModuleOverrides(const std::vector<ModuleOverride>& set) override {
    for (const ModuleOverride& entry : set) {
      overrides.push_back(std::string(entry.slotName.Text()) + "=" + entry.itemName.Text());
    }
  }
  bool ItemInSlot(uint32_t index, ItemHandle* item) const override {
    if (index != 0 || !module.IsSet()) return false;
    *item = fitted;
    return true;
  }
  // Swaps in the replacement module (none: the fit is refused).
  GameObjectHandle ReplaceModule(uint32_t index, const ItemHandle& item, bool, bool) override {
    replaced.push_back(index == 0 && !item.IsEmpty() ? std::string(item.GetName().Text()) : std::string("?"));
    return replacement;
  }
  // IDefenceSystem
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void Repair(float health) override { defence.push_back("repair " + std::to_string(health)); }
  void SetDamageFraction(float fraction) override { defence.push_back("damage " + std::to_string(fraction)); }
  void SetWear(float total, float dirt, float fade, float tear) override {
    defence.push_back("wear " + std::to_string(total) + " " + std::to_string(dirt) + " " + std::to_string(fade) + " " +
                      std::to_string(tear));
  }
  // ILocationControl
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation& location) override {
    ++placed;
    place = location;
  }
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  GameObjectHandle module;
  ItemHandle fitted;  // the item of the slot's module
  GameObjectHandle replacement;
  std::vector<std::string> replaced;
  std::vector<std::string> loadouts;
  std::vector<std::string> overrides;
  std::vector<std::string> defence;
  int placed = 0;
  BodyFrameLocation place;
};

// The ship's heat, fire groups and fuel: note what a saved record gives
// them, as "heat 0.25", "groups 2 current 1 p0:3 s1:5" (the primary and
// secondary weapons of each group), "defaults" and "fuel 0.5 90000 1 0.75
// 90000".
class SavedStateParts final : public ComponentBase, public ShipHeatControl, public IFireGroups, public IFuelManager {
 public:
  SavedStateParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ShipHeatControl>(registry, this, clearing);
    RegisterInterface<IFireGroups>(registry, this, clearing);
    RegisterInterface<IFuelManager>(registry, this, clearing);
  }
  // ShipHeatControl
  void AddHeat(float, const char*) override {}
  void SetHeatValue(float value) override { given.push_back("heat " + Number(value)); }
  // IFireGroups
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return false; }
  void CopyFrom(const oArray<FireGroup>& groups, uint32_t current) override {
    std::string text = "groups " + std::to_string(groups.Count()) + " current " + std::to_string(current);
    for (uint32_t g = 0; g < groups.Count(); ++g) {
      for (uint32_t weapon = 0; weapon < FireGroupSet::kBits; ++weapon) {
        if (groups[g].primary.Test(weapon)) text += " p" + std::to_string(g) + ":" + std::to_string(weapon);
        if (groups[g].secondary.Test(weapon)) text += " s" + std::to_string(g) + ":" + std::to_string(weapon);
      }
    }
    given.push_back(text);
  }
  void UseSimpleDefaults() override { given.push_back("defaults"); }
  // IFuelManager
  float FuelAmount() const override { return 0.0f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 0.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  void SetState(float tank, float first, float second, float reservoir, float reservoirValue) override {
    given.push_back("fuel " + Number(tank) + " " + Number(first) + " " + Number(second) + " " + Number(reservoir) +
                    " " + Number(reservoirValue));
  }

  static std::string Number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
  }
  std::vector<std::string> given;
};

// The ship's identity, damage regions and traffic record; notes what a
// saved record gives them ("identity 5 1200 3", "regions Nose:2",
// "traffic 77").
class RestoredShipParts final : public ComponentBase,
                                public IShipIdentity,
                                public IDamageRegions,
                                public IShipCreationRecord {
 public:
  static constexpr const char* kInterfaceName = "RestoredShipParts";
  RestoredShipParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<RestoredShipParts>(registry, this, clearing);
    RegisterInterface<IShipIdentity>(registry, this, clearing);
    RegisterInterface<IDamageRegions>(registry, this, clearing);
    RegisterInterface<IShipCreationRecord>(registry, this, clearing);
  }
  uint64_t GetExcess() const override { return 0; }
  uint64_t GetUnloanedValue() const override { return 0; }
  uint32_t GetShipId() const override { return ~0u; }
  void SetIdentity(uint64_t excess, uint64_t value, uint32_t id) override {
    given.push_back("identity " + std::to_string(excess) + " " + std::to_string(value) + " " + std::to_string(id));
  }
  void GetRegionStates(std::vector<DamageRegionState>*) const override {}
  void RestoreRegionStates(const std::vector<DamageRegionState>& states) override {
    std::string text = "regions";
    for (const DamageRegionState& state : states)
      text += " " + std::string(state.name.Text()) + ":" + std::to_string(state.state);
    given.push_back(text);
  }
  uint32_t GetValue() const override { return 0; }
  void SetValue(uint32_t value) override { given.push_back("traffic " + std::to_string(value)); }
  std::vector<std::string> given;
};

// The rest of a module's parts a saved entry reaches: priority, switch,
// refinery bins, a weapon's ammunition, clip and store, turret mode,
// cockpit breach and oxygen; notes what it is given ("priority 2", "switch
// 0", "bins Gold:40", "clip 12", "empty 0", "hopper 0+240", "mode 7",
// "breached 1", "oxygen 30"). The weapon and its store's first slot hold
// the ammunition "Slug" unless a test takes it away; the slot's 1000 rounds
// of room come with it.
class RestoredModuleParts final : public ComponentBase,
                                  public IModulePriority,
                                  public IModulePowerState,
                                  public IRefinery,
                                  public IMagazine,
                                  public IAmmoStore,
                                  public IAmmoConsumer,
                                  public IHardpoint,
                                  public ICockpit,
                                  public IOxygenSupply {
 public:
  static constexpr const char* kInterfaceName = "RestoredModuleParts";
  RestoredModuleParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    slug.name = oStringA("Slug");
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<RestoredModuleParts>(registry, this, clearing);
    RegisterInterface<IModulePriority>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    RegisterInterface<IRefinery>(registry, this, clearing);
    RegisterInterface<IMagazine>(registry, this, clearing);
    RegisterInterface<IAmmoStore>(registry, this, clearing);
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
    RegisterInterface<IHardpoint>(registry, this, clearing);
    RegisterInterface<ICockpit>(registry, this, clearing);
    RegisterInterface<IOxygenSupply>(registry, this, clearing);
  }
  uint32_t GetPriority() const override { return 1; }
  void SetPriority(uint32_t value) override { given.push_back("priority " + std::to_string(value)); }
  int32_t State() const override { return kOn; }
  void SetSwitch(bool on) override { given.push_back(std::string("switch ") + (on ? "1" : "0")); }
  void Hold() override {}
  bool HasHopperContents() const override { return false; }
  bool CanAcceptFragment() const override { return false; }
  void AddFragment(const oArray<FragmentShare>&) override {}
  oArray<MaterialShare> GetFragmentContents() const override { return {}; }
  oArray<MaterialShare> GetProjectedHopper() const override { return {}; }
  oArray<RefineryBin> GetProjectedBins() const override { return {}; }
  bool HasPendingOperations() const override { return false; }
  void RequestReallocate() override {}
  oStringA AllocateToBin(const ItemHandle&) override { return oStringA(); }
  void VentBin(uint8_t) override {}
  void SetBins(const oArray<RefineryBin>& bins) override {
    std::string text = "bins";
    for (const RefineryBin& bin : bins) {
      text += " " + std::string(bin.material.IsEmpty() ? "-" : bin.material.GetName().Text()) + ":" +
              std::to_string(bin.fill);
    }
    given.push_back(text);
  }
  int32_t RoundsLoaded() const override { return 0; }
  int32_t ClipSize() const override { return 20; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t rounds) override { given.push_back("clip " + std::to_string(rounds)); }
  // One store slot of 1000 rounds.
  uint32_t SlotCount() const override { return 1; }
  uint32_t TakeRounds(uint32_t, uint32_t) override { return 0; }
  void AddRounds(uint32_t slot, uint32_t n) override {
    given.push_back("hopper " + std::to_string(slot) + "+" + std::to_string(n));
  }
  ItemHandle GetAmmoItem(uint32_t slot) const override { return slot == 0 && storeHolds ? Slug() : ItemHandle(); }
  void SetAmmoItem(uint32_t, const ItemHandle&) override {}
  uint32_t GetRounds(uint32_t) const override { return 0; }
  uint32_t GetCapacity(uint32_t slot) const override { return slot == 0 && storeHolds ? 1000 : 0; }
  void SetFillOnSet(bool) override {}
  void EmptySlot(uint32_t slot) override { given.push_back("empty " + std::to_string(slot)); }
  void FillSlot(uint32_t) override {}
  uint32_t TotalRounds() const override { return 0; }
  ItemHandle GetAmmunition() const override { return weaponHolds ? Slug() : ItemHandle(); }
  void SetAmmunition(const ItemHandle&) override {}
  bool UsesAmmunition() const override { return usesAmmunition; }
  bool IsTurreted() const override { return true; }
  void SetTurretMode(int32_t mode) override { given.push_back("mode " + std::to_string(mode)); }
  bool IsBreached() const override { return false; }
  void SetBreachedAtStart(bool breached) override {
    given.push_back(std::string("breached ") + (breached ? "1" : "0"));
  }
  int32_t GetState() const override { return 1; }
  float GetRemainingSeconds() const override { return 0.0f; }
  void SetRemainingSeconds(float seconds) override { given.push_back("oxygen " + SavedStateParts::Number(seconds)); }
  ItemHandle Slug() const { return ItemHandle::FromEntry(&slug); }
  std::vector<std::string> given;
  bool usesAmmunition = true;
  bool weaponHolds = true;  // the weapon holds its ammunition item
  bool storeHolds = true;   // the store's first slot holds it
  mutable ItemEntry slug;
};

// A station the ship is docked at: its place in its body's frame.
class DockStation final : public ComponentBase, public ILocation {
 public:
  DockStation(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override { return place; }
  BodyFrameLocation place;
};

class ShipBuilderWorld : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    factory_->SetSource(&source_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(&items_));
    const char byte = 0;
    for (const char* name : {"StandInShip", "StandInShipItem_SuperCruise"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      ASSERT_TRUE(prototypes_.back()->AddComponent("BuiltShip", &byte, 1));
      ASSERT_TRUE(prototypes_.back()->AddComponent("SavedStateParts", &byte, 1));
      ASSERT_TRUE(prototypes_.back()->AddComponent("RestoredShipParts", &byte, 1));
      source_.list.push_back(prototypes_.back().get());
    }
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Module"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("BuiltModule", &byte, 1));
    ASSERT_TRUE(prototypes_.back()->AddComponent("RestoredModuleParts", &byte, 1));
    modulePrototype_ = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("PlayerCharacter"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("CharacterComponent", &byte, 1));
    pilot_ = Create(*prototypes_.back());
    ASSERT_NE(GameObject::FromHandle(pilot_), nullptr);
    GameObject::FromHandle(pilot_)->GoLive();
    character_ = static_cast<CharacterComponent*>(
        GameObject::FromHandle(pilot_)->QueryInterface(InterfaceIdFor<CharacterComponent>()));
    ASSERT_NE(character_, nullptr);
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Location"));
    location_ = Create(*prototypes_.back());
    GameObject::FromHandle(location_)->GoLive();
    PassUntil([&] { return pilot_.IsLive() && location_.IsLive(); });
    plan_.frame.frameKey = (3ull << 55) | 0x1234ull;
    for (int row = 0; row < 4; ++row) {
      for (int column = 0; column < 4; ++column) plan_.frame.matrix.rows[row][column] = row == column ? 1.0 : 0.0;
    }
    plan_.frame.matrix.rows[3][0] = 100.0;
    plan_.hullName = oStringA("StandInShip");
  }
  // Runs frames (passes and the frame-update hub) until done() holds.
  template <class Done>
  bool Frames(Done done, int limit = 50) {
    for (int frame = 0; frame < limit; ++frame) {
      if (done()) return true;
      float seconds = 0.016f;
      system_->RunPass(seconds);
      if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
    }
    return done();
  }
  void Start(ShipBuilder& builder, bool supercruise = false, float health = -1.0f,
             const oVector4& position = oVector4::Zero()) {
    builder.Start(position, oVector4::Zero(), GameObjectHandle(), location_, pilot_, plan_, supercruise, 0.0f, health,
                  false, -1);
  }
  SavedStateParts* State(const ShipBuilder& builder) {
    GameObject* object = GameObject::FromHandle(builder.GetShip());
    return object != nullptr ? static_cast<SavedStateParts*>(
                                   static_cast<IFireGroups*>(object->QueryInterface(InterfaceIdFor<IFireGroups>())))
                             : nullptr;
  }
  BuiltShip* Ship(const ShipBuilder& builder) {
    GameObject* object = GameObject::FromHandle(builder.GetShip());
    return object != nullptr ? static_cast<BuiltShip*>(static_cast<IModuleProvider*>(
                                   object->QueryInterface(InterfaceIdFor<IModuleProvider>())))
                             : nullptr;
  }
  std::shared_ptr<ShipRecord> Record(const char* hull, const char* module, float health) {
    auto record = std::make_shared<ShipRecord>();
    record->hullName = oStringA(hull);
    ShipModuleEntry entry;
    entry.slotName = oStringA("Hardpoint1");
    entry.moduleName = oStringA(module);
    entry.health = health;
    record->modules->entries.push_back(entry);
    return record;
  }

  BuilderPrototypes source_;
  BuilderItems items_;
  ComponentType<BuiltShip> shipType_{"BuiltShip", 4};
  ComponentType<BuiltModule> moduleType_{"BuiltModule", 4};
  ComponentType<SavedStateParts> statePartsType_{"SavedStateParts", 4};
  ComponentType<RestoredShipParts> restoredShipType_{"RestoredShipParts", 4};
  ComponentType<RestoredModuleParts> restoredModuleType_{"RestoredModuleParts", 4};
  ComponentType<CharacterComponent> characterType_{"CharacterComponent", 4};
  ComponentType<DockStation> stationType_{"DockStation", 4};
  const ObjectPrototype* modulePrototype_ = nullptr;
  GameObjectHandle pilot_;
  GameObjectHandle location_;
  CharacterComponent* character_ = nullptr;
  commander::LocationRecord plan_;
};

// Without a record or a loadout name the starter loadout of the hull item
// is fitted; with the supercruise flag the ship comes from the hull item's
// supercruise prototype. The build runs 2 (loadout), 4 (place), 5 (live)
// and ends without a record.
TEST_F(ShipBuilderWorld, TheStarterLoadoutAndTheSupercruisePrototypeComeFromTheHullItemsName) {
  for (const bool supercruise : {false, true}) {
    SCOPED_TRACE(supercruise ? "supercruise" : "normal space");
    ShipBuilder builder(character_);
    Start(builder, supercruise);
    EXPECT_EQ(std::string(builder.GetPrototypeName().Text()),
              supercruise ? "StandInShipItem_SuperCruise" : "StandInShip");
    EXPECT_EQ(std::string(builder.GetLoadoutName().Text()), "StandInShipItem_Starter");
    EXPECT_TRUE(builder.IsPlayerShip());
    ASSERT_NE(Ship(builder), nullptr);
    EXPECT_EQ(builder.GetState(), ShipBuilder::kApplyLoadout);
    EXPECT_FALSE(builder.GetShip().IsGoingLiveOrLater());
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(Ship(builder)->loadouts, (std::vector<std::string>{"StandInShipItem_Starter"}));
    EXPECT_TRUE(builder.GetShip().IsGoingLiveOrLater());
    EXPECT_EQ(character_->GetCurrentShip(), builder.GetShip());
  }
}

TEST_F(ShipBuilderWorld, AHealthFractionIsAppliedOnlyWithinZeroToOne) {
  struct Case {
    float health;
    std::vector<std::string> defence;
  };
  const Case cases[] = {
      {-1.0f, {}},
      {0.0f, {"repair 0.000000", "damage 1.000000"}},
      {1.0f, {"repair 1.000000", "damage 0.000000"}},
      {1.5f, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.health);
    ShipBuilder builder(character_);
    Start(builder, false, c.health);
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(Ship(builder)->defence, c.defence);
  }
}

// A module override set (the plan's module block) is fitted first, then
// the hull's starter loadout for the rest; without one the named loadout.
TEST_F(ShipBuilderWorld, AModuleOverrideSetIsFittedBeforeTheHullsStarterLoadout) {
  plan_.secondName = oStringA("StandInShip_Bounty");
  struct Case {
    const char* what;
    std::vector<std::pair<const char*, const char*>> set;
    std::vector<std::string> overrides;
    std::vector<std::string> loadouts;
  };
  const Case cases[] = {
      {"no override set", {}, {}, {"StandInShip_Bounty"}},
      {"an override set",
       {{"Hardpoint1", "Laser"}, {"Utility1", ""}},
       {"Hardpoint1=Laser", "Utility1="},
       {"StandInShip_Starter"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan_.moduleBlock = std::make_shared<ShipModuleBlock>();
    for (const auto& [slot, item] : c.set) {
      ShipModuleEntry entry;
      entry.slotName = oStringA(slot);
      entry.moduleName = oStringA(item);
      plan_.moduleBlock->entries.push_back(entry);
    }
    ShipBuilder builder(character_);
    Start(builder);
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(Ship(builder)->overrides, c.overrides);
    EXPECT_EQ(Ship(builder)->loadouts, c.loadouts);
  }
}

// A record of another hull is dropped (the named loadout instead); one that
// names a module item the database does not know falls back to the loadout
// after trying.
TEST_F(ShipBuilderWorld, ARecordOfAnotherHullOrAnUnknownModuleGivesTheNamedLoadout) {
  plan_.secondName = oStringA("StandInShip_Bounty");
  struct Case {
    const char* what;
    const char* hull;
    const char* module;
    ShipBuilder::State first;
  };
  const Case cases[] = {
      {"another hull", "OtherShip", "Laser", ShipBuilder::kApplyLoadout},
      {"an unknown module", "StandInShip", "NoSuchModule", ShipBuilder::kApplyRecord},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan_.shipRecord = Record(c.hull, c.module, 0.25f);
    ShipBuilder builder(character_);
    Start(builder);
    EXPECT_EQ(builder.GetState(), c.first);
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(Ship(builder)->loadouts, (std::vector<std::string>{"StandInShip_Bounty"}));
    EXPECT_TRUE(Ship(builder)->defence.empty());
  }
}

// A usable record is applied instead of a loadout: the saved hull damage,
// the saved health of a damaged module that is live by then, and the build
// waits until every module of the record is going live.
TEST_F(ShipBuilderWorld, AUsableRecordIsAppliedAndTheBuildWaitsForItsModules) {
  plan_.shipRecord = Record("StandInShip", "Laser", 0.25f);
  plan_.shipRecord->hullDamage = 0.5f;
  for (const bool liveModule : {true, false}) {
    SCOPED_TRACE(liveModule ? "the module is live" : "the module is not live yet");
    ShipBuilder builder(character_);
    Start(builder);
    EXPECT_EQ(builder.GetState(), ShipBuilder::kApplyRecord);
    ASSERT_NE(Ship(builder), nullptr);
    const GameObjectHandle module = Create(*modulePrototype_);
    if (liveModule) GameObject::FromHandle(module)->GoLive();
    Ship(builder)->module = module;
    Ship(builder)->fitted = items_.FindItem("Laser");
    auto* health = static_cast<BuiltModule*>(
        static_cast<IModuleHealth*>(GameObject::FromHandle(module)->QueryInterface(InterfaceIdFor<IModuleHealth>())));
    if (liveModule) {
      ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
      EXPECT_EQ(health->health, 0.25f);
    } else {
      ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kFinishModules; }));
      for (int frame = 0; frame < 3; ++frame) Frames([] { return false; }, 1);
      EXPECT_EQ(builder.GetState(), ShipBuilder::kFinishModules);
      GameObject::FromHandle(module)->GoLive();
      ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    }
    EXPECT_TRUE(Ship(builder)->loadouts.empty());
    EXPECT_EQ(Ship(builder)->defence,
              (std::vector<std::string>{"damage 0.500000", "wear 0.000000 0.000000 0.000000 0.000000"}));
    EXPECT_TRUE(builder.GetShip().IsGoingLiveOrLater());
  }
}

// The saved module item goes into its slot: a slot that already holds it
// keeps its module; one that holds another item has it swapped; a swap the
// rack refuses leaves the old module, which keeps its own health and is
// not waited for.
TEST_F(ShipBuilderWorld, ASavedModuleItemIsFittedIntoItsSlotUnlessTheRackRefuses) {
  plan_.shipRecord = Record("StandInShip", "Laser", 0.25f);
  struct Case {
    const char* what;
    const char* slotItem;  // the item the slot's module holds
    bool rackFits;
    std::vector<std::string> replaced;
    bool healedNew;  // the saved health goes to the swapped-in module
    bool healedOld;
  };
  const Case cases[] = {
      {"the slot holds the saved item", "Laser", true, {}, false, true},
      {"the slot holds another item", "StandInShip", true, {"Laser"}, true, false},
      {"the rack refuses the saved item", "StandInShip", false, {"Laser"}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShipBuilder builder(character_);
    Start(builder);
    ASSERT_NE(Ship(builder), nullptr);
    const GameObjectHandle old = Create(*modulePrototype_);
    const GameObjectHandle swapped = Create(*modulePrototype_);
    GameObject::FromHandle(old)->GoLive();
    GameObject::FromHandle(swapped)->GoLive();
    BuiltShip& ship = *Ship(builder);
    ship.module = old;
    ship.fitted = items_.FindItem(c.slotItem);
    if (c.rackFits) ship.replacement = swapped;
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(ship.replaced, c.replaced);
    const auto healthOf = [](const GameObjectHandle& module) {
      return static_cast<BuiltModule*>(static_cast<IModuleHealth*>(GameObject::FromHandle(module)->QueryInterface(
                                           InterfaceIdFor<IModuleHealth>())))
          ->health;
    };
    EXPECT_EQ(healthOf(swapped), c.healedNew ? 0.25f : 1.0f);
    EXPECT_EQ(healthOf(old), c.healedOld ? 0.25f : 1.0f);
    EXPECT_TRUE(ship.loadouts.empty());
  }
}

// Heat, fire groups, capacitors and fuel of a usable record: a heat, a
// capacitor energy or a fuel level below 0 is not handed over (the
// capacitor's pips still are); without a selected fire group the groups
// take their defaults.
TEST_F(ShipBuilderWorld, ASavedRecordGivesTheShipItsHeatFireGroupsCapacitorsAndFuel) {
  struct Case {
    const char* what;
    float heat;
    uint32_t selected;
    float energy;
    float fuel;
    std::vector<std::string> given;
    std::vector<std::string> capacitors;
  };
  const Case cases[] = {
      {"all saved",
       0.25f,
       1,
       0.5f,
       0.5f,
       {"heat 0.25", "groups 2 current 1 p0:3 s1:5", "fuel 0.5 90000 1 0.75 90000"},
       {"0 charge 0.500000", "0 pips 4", "1 pips 2"}},
      {"none saved", -1.0f, ~0u, -1.0f, -1.0f, {"defaults"}, {"0 pips 4", "1 pips 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan_.shipRecord = Record("StandInShip", "", 1.0f);
    ShipRecord& record = *plan_.shipRecord;
    record.heat = c.heat;
    record.selectedFireGroup = c.selected;
    record.fireGroups.resize(2);
    ShipFireGroup::Set(record.fireGroups[0].primary, 3);
    ShipFireGroup::Set(record.fireGroups[1].secondary, 5);
    record.fuelLevel = c.fuel;
    record.reserveLevel = 0.75f;
    record.capacitors = {{c.energy, 4}, {-1.0f, 2}};
    ShipBuilder builder(character_);
    Start(builder);
    const GameObjectHandle distributor = Create(*modulePrototype_);
    GameObject::FromHandle(distributor)->GoLive();
    Ship(builder)->module = distributor;
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    ASSERT_NE(State(builder), nullptr);
    EXPECT_EQ(State(builder)->given, c.given);
    EXPECT_EQ(static_cast<BuiltModule*>(
                  static_cast<IModuleHealth*>(
                      GameObject::FromHandle(distributor)->QueryInterface(InterfaceIdFor<IModuleHealth>())))
                  ->capacitors,
              c.capacitors);
  }
}

// The rest of a usable record: the money figures and id, the damage
// regions (the hull damage only for a record without them), the wear and
// the traffic record's value; for the module of the saved item its
// priority, switch and the refinery's bins at once, and its weapon mode,
// clip and hopper once it is live; for a player ship the cockpit's breach
// and an oxygen time of 0 or more (a computer's ship gets neither).
TEST_F(ShipBuilderWorld, ASavedRecordGivesTheShipItsIdentityWearAndRegionsAndEachModuleItsSavedState) {
  struct Case {
    const char* what;
    bool pilot;
    bool regions;
    float oxygen;
    std::vector<std::string> defence;
    std::vector<std::string> ship;
    std::vector<std::string> module;
  };
  const std::vector<std::string> moduleState = {"priority 2", "switch 0", "bins Gold:40 -:7"};
  const std::vector<std::string> finished = {"mode 7", "clip 12", "empty 0", "hopper 0+240"};
  const auto join = [](std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Case cases[] = {
      {"a player ship with regions and oxygen",
       true,
       true,
       30.0f,
       {"wear 0.100000 0.200000 0.300000 0.400000"},
       {"identity 5 1200 3", "regions Nose:2", "traffic 77"},
       join(join(moduleState, {"breached 1", "oxygen 30"}), finished)},
      {"a player ship without regions or oxygen",
       true,
       false,
       -1.0f,
       {"damage 0.500000", "wear 0.100000 0.200000 0.300000 0.400000"},
       {"identity 5 1200 3", "traffic 77"},
       join(join(moduleState, {"breached 1"}), finished)},
      {"a computer's ship",
       false,
       false,
       30.0f,
       {"damage 0.500000", "wear 0.100000 0.200000 0.300000 0.400000"},
       {"identity 5 1200 3", "traffic 77"},
       join(moduleState, finished)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan_.shipRecord = Record("StandInShip", "Laser", 1.0f);
    ShipRecord& record = *plan_.shipRecord;
    record.excess = 5;
    record.unloanedValue = 1200;
    record.shipId = 3;
    record.hullDamage = 0.5f;
    if (c.regions) record.damageRegions = {{oStringA("Nose"), 2}};
    record.wearGame = 0.1f;
    record.wearDirt = 0.2f;
    record.wearFade = 0.3f;
    record.wearTear = 0.4f;
    record.trafficValue = 77;
    record.cockpitBreached = true;
    record.oxygenRemaining = c.oxygen;
    record.weaponMode = 7;
    record.refinery = {{oStringA("Gold"), 40}, {oStringA("Unobtainium"), 7}};
    ShipModuleEntry& entry = record.modules->entries[0];
    entry.priority = 2;
    entry.on = false;
    entry.ammoClip = 12;
    entry.ammoHopper = 240;

    ShipBuilder builder(character_);
    builder.Start(oVector4::Zero(), oVector4::Zero(), GameObjectHandle(), location_,
                  c.pilot ? pilot_ : GameObjectHandle(), plan_, false, 0.0f, -1.0f, false, -1);
    ASSERT_NE(Ship(builder), nullptr);
    const GameObjectHandle module = Create(*modulePrototype_);
    Ship(builder)->module = module;
    Ship(builder)->fitted = items_.FindItem("Laser");
    auto* parts = static_cast<RestoredModuleParts*>(
        GameObject::FromHandle(module)->QueryInterface(InterfaceIdFor<RestoredModuleParts>()));
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kFinishModules; }));
    // Nothing of the finish before the module is live.
    EXPECT_EQ(parts->given.size(), c.module.size() - finished.size());
    GameObject::FromHandle(module)->GoLive();
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(Ship(builder)->defence, c.defence);
    auto* shipParts = static_cast<RestoredShipParts*>(
        GameObject::FromHandle(builder.GetShip())->QueryInterface(InterfaceIdFor<RestoredShipParts>()));
    EXPECT_EQ(shipParts->given, c.ship);
    EXPECT_EQ(parts->given, c.module);
  }
}

// A live weapon gets its saved rounds only once it holds its ammunition
// and its store's first slot holds it too (the slot's room comes with the
// item: rounds given before it would be lost); the build waits for both.
// A module that takes no ammunition is not held back by either.
TEST_F(ShipBuilderWorld, AWeaponGetsItsSavedRoundsOnlyOnceItAndItsStoreHoldTheirAmmunition) {
  struct Case {
    const char* what;
    bool usesAmmunition;
    bool weaponHolds;
    bool storeHolds;
    bool waits;
  };
  const Case cases[] = {
      {"the weapon's ammunition comes later", true, false, true, true},
      {"the store's first slot takes its item later", true, true, false, true},
      {"both come later", true, false, false, true},
      {"both are in place", true, true, true, false},
      {"a module that takes no ammunition", false, false, true, false},
  };
  const std::vector<std::string> finished = {"mode 3", "clip 12", "empty 0", "hopper 0+240"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plan_.shipRecord = Record("StandInShip", "Laser", 1.0f);
    ShipModuleEntry& entry = plan_.shipRecord->modules->entries[0];
    entry.ammoClip = 12;
    entry.ammoHopper = 240;
    ShipBuilder builder(character_);
    Start(builder);
    ASSERT_NE(Ship(builder), nullptr);
    const GameObjectHandle module = Create(*modulePrototype_);
    Ship(builder)->module = module;
    Ship(builder)->fitted = items_.FindItem("Laser");
    auto* parts = static_cast<RestoredModuleParts*>(
        GameObject::FromHandle(module)->QueryInterface(InterfaceIdFor<RestoredModuleParts>()));
    parts->usesAmmunition = c.usesAmmunition;
    parts->weaponHolds = c.weaponHolds;
    parts->storeHolds = c.storeHolds;
    GameObject::FromHandle(module)->GoLive();
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kFinishModules; }));
    parts->given.clear();
    if (c.waits) {
      for (int frame = 0; frame < 3; ++frame) Frames([] { return false; }, 1);
      EXPECT_EQ(builder.GetState(), ShipBuilder::kFinishModules);
      EXPECT_TRUE(parts->given.empty());
      parts->weaponHolds = true;
      Frames([] { return false; }, 2);
      if (!c.storeHolds) {
        EXPECT_EQ(builder.GetState(), ShipBuilder::kFinishModules);
        parts->storeHolds = true;
      }
    }
    ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
    EXPECT_EQ(parts->given, finished);
  }
}

// The spawn position turns with the frame's axes before it is added to the
// frame's origin.
TEST_F(ShipBuilderWorld, TheSpawnPositionIsRotatedIntoTheFramesAxes) {
  // The frame's x axis points along -y, its y axis along +x.
  plan_.frame.matrix.rows[0][0] = 0.0;
  plan_.frame.matrix.rows[0][1] = -1.0;
  plan_.frame.matrix.rows[1][0] = 1.0;
  plan_.frame.matrix.rows[1][1] = 0.0;
  ShipBuilder builder(character_);
  Start(builder, false, -1.0f, oVector4(2.0f, 3.0f, 5.0f, 0.0f));
  ASSERT_TRUE(Frames([&] { return builder.GetState() == ShipBuilder::kIdle; }));
  const BuiltShip& ship = *Ship(builder);
  EXPECT_EQ(ship.placed, 1);
  EXPECT_EQ(ship.place.bodyAddress, plan_.frame.frameKey);
  EXPECT_DOUBLE_EQ(ship.place.position[0], 100.0 + 3.0);
  EXPECT_DOUBLE_EQ(ship.place.position[1], -2.0);
  EXPECT_DOUBLE_EQ(ship.place.position[2], 5.0);
}

TEST_F(ShipBuilderWorld, AHullWithoutPrototypeOrAnOwnerThatGoesEndsTheBuild) {
  plan_.hullName = oStringA("NoSuchShip");
  ShipBuilder missing(character_);
  Start(missing);
  EXPECT_FALSE(missing.GetShip().IsSet());
  EXPECT_EQ(std::string(missing.GetLoadoutName().Text()), "_Starter");
  ASSERT_TRUE(Frames([&] { return missing.GetState() == ShipBuilder::kIdle; }));

  plan_.hullName = oStringA("StandInShip");
  ShipBuilder orphan(character_);
  Start(orphan);
  const GameObjectHandle ship = orphan.GetShip();
  ASSERT_TRUE(ship.IsSet());
  location_.KillObject(0);
  ASSERT_TRUE(Frames([&] { return orphan.GetState() == ShipBuilder::kIdle; }));
  EXPECT_FALSE(orphan.GetShip().IsSet());
  EXPECT_TRUE(Frames([&] { return GameObject::FromHandle(ship) == nullptr; }));
}

// The commander's operations: SpawnShip makes the builder's ship the
// current ship at once; ReleaseShip lets it go and kills a live point of
// focus.
TEST_F(ShipBuilderWorld, TheCommanderSpawnsItsShipThroughItsBuilderAndReleasesIt) {
  character_->SetStartingShip(oStringA("StandInShip"), oStringA());
  StartingLocationRecord start;
  start.words[0] = plan_.frame.frameKey;
  character_->SetStartingLocation(start, 0);
  character_->SpawnShip(GameObjectHandle(), location_, pilot_, false);
  ASSERT_NE(character_->GetShipBuilder(), nullptr);
  const GameObjectHandle ship = character_->GetCurrentShip();
  ASSERT_TRUE(ship.IsSet());
  EXPECT_EQ(ship, character_->GetShipBuilder()->GetShip());
  EXPECT_EQ(std::string(character_->GetShipBuilder()->GetLoadoutName().Text()), "StandInShipItem_Starter");
  ASSERT_TRUE(Frames([&] { return character_->GetShipBuilder()->GetState() == ShipBuilder::kIdle; }));
  character_->ReleaseShip();
  EXPECT_FALSE(character_->GetCurrentShip().IsSet());
  EXPECT_FALSE(character_->GetShipBuilder()->GetShip().IsSet());
  EXPECT_NE(GameObject::FromHandle(ship), nullptr);  // released, not killed
}

// After a shipyard trade the commander takes the new ship: the record,
// docked at the station's place, is built in the location object the old
// ship was made in and is the current ship at once; the old ship is let go,
// not killed. A trade the commander cannot take leaves the old ship and the
// location as they were.
TEST_F(ShipBuilderWorld, TheCommanderTakesTheNewShipOfATradeAtTheStation) {
  const char byte = 0;
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
  ASSERT_TRUE(prototypes_.back()->AddComponent("DockStation", &byte, 1));
  const GameObjectHandle station = Create(*prototypes_.back());
  auto* dock = static_cast<DockStation*>(
      static_cast<ILocation*>(GameObject::FromHandle(station)->QueryInterface(InterfaceIdFor<ILocation>())));
  const double at[3] = {500.0, -20.0, 7.0}, turn[3] = {0.0, 0.0, 0.0};
  dock->place.Init(0x5678u, 5u << 23, at, turn);
  auto record = Record("StandInShip", "Laser", 1.0f);
  record->shipId = 7;
  CargoEntry gold;
  gold.line.commodityName = gold.line.itemName = oStringA("Gold");
  record->cargo.push_back(gold);

  // Before any ship was made the commander knows no location object.
  EXPECT_FALSE(character_->TakeNewShip(record, station));
  EXPECT_FALSE(character_->GetCurrentShip().IsSet());

  character_->SetStartingShip(oStringA("StandInShip"), oStringA());
  StartingLocationRecord start;
  start.words[0] = plan_.frame.frameKey;
  character_->SetStartingLocation(start, 0);
  character_->SpawnShip(GameObjectHandle(), location_, pilot_, false);
  ASSERT_TRUE(Frames([&] { return character_->GetShipBuilder()->GetState() == ShipBuilder::kIdle; }));
  const GameObjectHandle old = character_->GetCurrentShip();
  ASSERT_TRUE(old.IsGoingLiveOrLater());
  EXPECT_EQ(character_->GetShipLocationObject(), location_);

  // Refused: no record, a station without a place interface, a hull no
  // prototype makes.
  auto unknown = Record("NoSuchShip", "Laser", 1.0f);
  struct Case {
    const char* name;
    std::shared_ptr<ShipRecord> record;
    GameObjectHandle station;
  };
  for (const Case& c : {Case{"no record", nullptr, station}, Case{"no station place", record, location_},
                        Case{"no prototype", unknown, station}}) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(character_->TakeNewShip(c.record, c.station));
    EXPECT_EQ(character_->GetCurrentShip(), old);
    EXPECT_EQ(character_->GetLocation().BodyAddress(), plan_.frame.frameKey);
    EXPECT_FALSE(character_->GetLocation().docked);
    EXPECT_EQ(character_->GetShipRecord(), nullptr);
  }

  ASSERT_TRUE(character_->TakeNewShip(record, station));
  const GameObjectHandle ship = character_->GetCurrentShip();
  ASSERT_TRUE(ship.IsSet());
  EXPECT_NE(ship, old);
  EXPECT_EQ(ship, character_->GetShipBuilder()->GetShip());
  EXPECT_EQ(GameObject::ParentHandleOf(ship), location_);
  const commander::LocationRecord& location = character_->GetLocation();
  EXPECT_EQ(location.BodyAddress(), dock->place.bodyAddress);
  EXPECT_DOUBLE_EQ(location.frame.matrix.rows[3][0], 500.0);
  EXPECT_TRUE(location.docked);
  ASSERT_NE(character_->GetShipRecord(), nullptr);
  EXPECT_EQ(character_->GetShipRecord()->shipId, 7u);
  EXPECT_EQ(character_->GetShipRecord()->cargo.size(), 1u);
  EXPECT_EQ(character_->GetShipBuilder()->GetState(), ShipBuilder::kApplyRecord);
  EXPECT_TRUE(old.IsGoingLiveOrLater());  // the shipyard kills it

  // The record's module goes live with the ship; the ship is placed at the
  // station.
  const GameObjectHandle module = Create(*modulePrototype_);
  GameObject::FromHandle(module)->GoLive();
  BuiltShip* built = Ship(*character_->GetShipBuilder());
  ASSERT_NE(built, nullptr);
  built->module = module;
  built->fitted = items_.FindItem("Laser");
  ASSERT_TRUE(Frames([&] { return character_->GetShipBuilder()->GetState() == ShipBuilder::kIdle; }));
  EXPECT_TRUE(ship.IsGoingLiveOrLater());
  EXPECT_EQ(built->place.bodyAddress, dock->place.bodyAddress);
  EXPECT_DOUBLE_EQ(built->place.position[0], 500.0);
  EXPECT_EQ(character_->GetCurrentShip(), ship);
}

}  // namespace ship_builder_test
