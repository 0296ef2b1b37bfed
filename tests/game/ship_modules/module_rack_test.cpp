/*
 * Runs the real ModuleRack on live ships and checks how it fills, swaps, empties and reports its
 * slots. The small components ahead of the fixture answer the interfaces of a ship's, module's or
 * mount's parts, and several note what the rack asked of them. SetUp writes the item records,
 * registers the global services, builds the prototypes and lays out four slots and one loadout. A
 * test may first edit slots_ or tables_, then calls Ship for a live ship and asks its rack for
 * changes. Swaps and removals are completed by further passes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/deployable_mount.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/space_ship.h"
#include "game/ship_modules/module_component.h"
#include "game/ship_modules/module_rack.h"
#include "game/ship_modules/rig_binding_component.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/module_items.h"

namespace {

using module_items_test::Fittable;
using namespace ModuleItemLayout;

// Holds its module before ReadyToGoLive while `hold` is set.
class RackGate final : public ComponentBase {
 public:
  RackGate(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  bool ReadinessPhase1(ReadinessReporter& reporter) override { return hold ? reporter.AddReasonText("held") : true; }
  // Shared by every gate, so a test can set it before the module it means to hold exists. SetUp
  // clears it, so a test that stopped early holds nothing in the next one.
  static bool hold;
};
bool RackGate::hold = false;

// A weapon that stands deployed until the rack overrides its deploy state.
class RackWeapon final : public ComponentBase, public IHardpoint {
 public:
  RackWeapon(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHardpoint>(registry, this, clearing);
  }
  void SetMiningCountdown(float) override {}
  int32_t GetDeployState() const override { return state_; }
  void SetDeployOverride(int32_t state) override {
    ++overrides;
    // The new state is taken at once, with no folding time, so a rack that waits for the weapon to
    // fold can go on at its next look.
    state_ = state;
  }
  void SetForceDeploy(bool force) override { forced.push_back(force); }
  // Static so that the counts can still be read after the weapon has been swapped out. SetUp
  // resets them, and the swap test does so again between its steps.
  static int overrides;
  static std::vector<bool> forced;

 private:
  int32_t state_ = 1;
};
int RackWeapon::overrides = 0;
std::vector<bool> RackWeapon::forced;

// The ship's item, and the loadout choice it was told.
class RackHull final : public ComponentBase, public ISpaceShip, public ILoadoutListener {
 public:
  RackHull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILoadoutListener>(registry, this, clearing);
  }
  // ShipA is the type that the item Shared lists and Exclusive does not; the limited-item test
  // rests on this.
  ItemHandle GetShipItem() const override { return database->FindItem("ShipA"); }
  void LoadoutChosen(const ModuleLoadoutRecord* loadout, uint32_t value) override {
    // Keeps the record's address and not a copy, so a test can check that the very record from the
    // tables was passed on.
    chosen.push_back({loadout, value});
  }
  static IItemDatabase* database;
  static std::vector<std::pair<const ModuleLoadoutRecord*, uint32_t>> chosen;
};
IItemDatabase* RackHull::database = nullptr;
std::vector<std::pair<const ModuleLoadoutRecord*, uint32_t>> RackHull::chosen;

// Counts the rack's notices. It lives on a test's stack and the rack is given its address, so a
// test must remove it, or let the rack shut down, before it goes out of scope.
class RackListener final : public IModuleListener {
 public:
  void OnModulesChanged() override { ++changes; }
  void OnProviderShutdown(IModuleProvider* provider) override { shutdowns.push_back(provider); }
  int changes = 0;
  std::vector<IModuleProvider*> shutdowns;
};

// A module's power state that notes what the rack asked of it.
class RackPower final : public ComponentBase, public IModulePowerState {
 public:
  RackPower(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModulePowerState>(registry, this, clearing);
  }
  int32_t State() const override { return state; }
  // Notes the call and leaves `state` alone: a test sets the state by hand, and the text shows
  // both which calls came and in what order.
  void SetSwitch(bool on) override { calls += on ? "on;" : "off;"; }
  void Hold() override { calls += "hold;"; }
  int32_t state = kOff;
  std::string calls;
};

// Adds no behaviour: that the interface can be found on a module is what marks it as one the
// repair module can mend, which turns a switch-off into a hold while repairs run.
class RackRepairTarget final : public ComponentBase, public IRepairTarget {
 public:
  RackRepairTarget(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRepairTarget>(registry, this, clearing);
  }
};

// Marks its module as a power source merely by being found there; the toggle command then leaves a
// running one switched on.
class RackPowerSource final : public ComponentBase, public IPowerSource {
 public:
  RackPowerSource(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerSource>(registry, this, clearing);
  }
};

// The ship's control block, repair module and power plant.
class RackPilot final : public ComponentBase, public IShipControl, public IRepairModule, public IPowerPlant {
 public:
  RackPilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IRepairModule>(registry, this, clearing);
    RegisterInterface<IPowerPlant>(registry, this, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool IsActive() const override { return repairing; }
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  // Notes +1 for a raise and -1 for a drop, the opposite sign of the pilot's step that causes it.
  void IncrementPriority(const GameObjectHandle& module) override { steps.push_back({module, +1}); }
  void DecrementPriority(const GameObjectHandle& module) override { steps.push_back({module, -1}); }
  bool repairing = false;
  std::vector<std::pair<GameObjectHandle, int>> steps;
};

// A rig that notes the item and model name it was given.
class RackRig final : public ComponentBase, public IRigItemBinding {
 public:
  RackRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRigItemBinding>(registry, this, clearing);
  }
  void SetItem(const ItemHandle& item, const oStringA& name) override {
    // Counted so that a test can tell one binding from a repeated one with the same item and name.
    ++items;
    rigItem = item;
    rigName = name.Text();
  }
  int items = 0;
  ItemHandle rigItem;
  std::string rigName;
};

// A module that takes ammunition and notes what it was handed.
class RackAmmo final : public ComponentBase, public IAmmoConsumer {
 public:
  RackAmmo(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAmmoConsumer>(registry, this, clearing);
  }
  ItemHandle GetAmmunition() const override { return ammunition; }
  void SetAmmunition(const ItemHandle& item) override {
    ammunition = item;
    // Tells a module that was handed nothing from one that was handed an empty item; both leave
    // `ammunition` empty.
    ++handed;
  }
  ItemHandle ammunition;
  int handed = 0;
};

// A slot's deployable mount that notes its item and name.
class RackMount final : public ComponentBase, public IDeployableModuleMount {
 public:
  RackMount(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDeployableModuleMount>(registry, this, clearing);
  }
  void SetMountItem(const ItemHandle& item) override { mountItem = item; }
  // A null name becomes a visible text, so that it differs from an empty name and is not assigned
  // to a std::string, which must not be given null.
  void SetMountName(const char* name) override { mountName = name != nullptr ? name : "(null)"; }
  void AppendNotReadyReason(oStringA*) const override {}
  int32_t AttachNodeIndex() const override { return -1; }
  IKinematicRig* GetRig() const override { return nullptr; }
  bool IsDeployed() const override { return false; }
  bool IsRetracted() const override { return true; }
  void SetDeployed(bool) override {}
  void SetVisible(uint32_t) override {}
  ItemHandle mountItem;
  std::string mountName;
};

// The loadouts and default prototypes a test wants the rack to find, looked up by exact key; what
// is not entered gives null. The maps hold plain pointers, so the records must outlive their use.
class RackTables final : public IModuleTables {
 public:
  const ModuleLoadoutRecord* FindLoadout(const char* name) const override {
    // A null name is looked up as an empty one, since a std::string must not be built from null.
    auto it = loadouts.find(name != nullptr ? name : "");
    return it != loadouts.end() ? it->second : nullptr;
  }
  const char* DefaultPrototype(uint64_t mask) const override {
    auto it = defaults.find(mask);
    return it != defaults.end() ? it->second : nullptr;
  }
  const void* FindHitLayout(const char*) const override { return nullptr; }
  std::map<std::string, const ModuleLoadoutRecord*> loadouts;
  std::map<uint64_t, const char*> defaults;
};

constexpr uint32_t kHardpoint = 1u << 6;
constexpr uint32_t kArmour = 1u << 4;

// A ship of four slots: a cockpit seat, two hardpoints (class 1-3, the
// second takes no default and must be named by a loadout) and an unlisted
// armour slot.
class ModuleRackTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the modules' parameter names
    // Pairs an item with its fitting record. The category is written as one 32-bit word, the low
    // half of the mask, and a null prototype gives a null text, as for Nameless.
    auto fittable = [](const char* name, uint32_t category, uint32_t moduleClass, const char* prototype) {
      return items_test::Item(name, nullptr) +
             Fittable(name, {{kCategoryMask, "<U32>" + std::to_string(category) + "</U32>"},
                             {kClass, "<U32>" + std::to_string(moduleClass) + "</U32>"},
                             {kPrototypeName, prototype != nullptr ? "<Text>" + std::string(prototype) + "</Text>"
                                                                   : std::string("<Null/>")}});
    };
    // A weapon record that names its default ammunition.
    auto weaponRecord = [](const char* ammunition) {
      std::string block = "<Block>";
      // Zero words fill the block up to the ammunition's byte offset so that the text lands on it:
      // an offset of N bytes takes N / 4 words.
      for (uint32_t at = 0; at < kWeaponDefaultAmmunition; at += 4) block += "<U32>0</U32>";
      return block + "<Text>" + ammunition + "</Text></Block>";
    };
    // A laser limited to the ship types listed.
    auto limited = [](const char* name, const std::string& types, uint32_t count) {
      return items_test::Item(name, nullptr) +
             Fittable(name, {{kCategoryMask, "<U32>" + std::to_string(kHardpoint) + "</U32>"},
                             {kClass, "<U32>2</U32>"},
                             {kShipTypeNames, "<Block>" + types + "</Block>"},
                             {kShipTypeCount, "<U32>" + std::to_string(count) + "</U32>"},
                             {kPrototypeName, "<Text>Plain</Text>"}});
    };
    // The hardpoint items run from class 0 to 4 (Tiny, Small, Laser, Large, Huge), one past each
    // end of the slots' range of 1 to 3. The prototype name decides which test components a module
    // gets: Held brings the gate, Armed the ammunition part, RackWeapon the deployable weapon.
    // Rail, Slug, Shell and ShipA have no fitting record, being used as a mount, ammunition or a
    // ship type.
    WritePack("Win32/Items/Modules_Instance",
              items_test::Pack(
                  fittable("Seat", 1, 0, "Plain") + fittable("Laser", kHardpoint, 2, "Plain") +
                  fittable("Tiny", kHardpoint, 0, "Plain") + fittable("Small", kHardpoint, 1, "Plain") +
                  fittable("Large", kHardpoint, 3, "Plain") + fittable("Huge", kHardpoint, 4, "Plain") +
                  fittable("Plating", kArmour, 1, "Plain") + fittable("Cannon", kHardpoint, 2, "Held") +
                  fittable("Gun", kHardpoint, 2, "RackWeapon") + fittable("Nameless", kHardpoint, 2, nullptr) +
                  fittable("Mendable", kHardpoint, 2, "Mendable") + fittable("Generator", kHardpoint, 2, "Generator") +
                  fittable("Switched", kArmour, 1, "Switched") + items_test::Item("Rail", nullptr) +
                  items_test::Item("Modelled", nullptr) +
                  Fittable("Modelled", {{kCategoryMask, "<U32>" + std::to_string(kHardpoint) + "</U32>"},
                                        {kClass, "<U32>2</U32>"},
                                        {kPrototypeName, "<Text>Plain</Text>"},
                                        {kObjectName, "<Text>LaserModel</Text>"}}) +
                  items_test::Item("Blaster", nullptr) +
                  Fittable("Blaster", {{kCategoryMask, "<U32>" + std::to_string(kHardpoint) + "</U32>"},
                                       {kClass, "<U32>2</U32>"},
                                       {kPrototypeName, "<Text>Armed</Text>"},
                                       {kWeaponRecord, weaponRecord("Slug")}}) +
                  fittable("Popgun", kHardpoint, 2, "Armed") + items_test::Item("Slug", nullptr) +
                  items_test::Item("Shell", nullptr) + items_test::Item("ShipA", nullptr) +
                  limited("Exclusive", "<Text>ShipB</Text>", 1) +
                  limited("Shared", "<Text>ShipB</Text><Text>ShipA</Text>", 2)));
    ASSERT_NO_FATAL_FAILURE(Build());
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    global_.Register(InterfaceIdFor<IModuleTables>(), static_cast<IModuleTables*>(&tables_));
    context_ = std::make_unique<oNetObjectContext>();
    // Set before the first object is made, since objects created without a given id need one from
    // this provider.
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_, &source_);
    global_.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(factory_.get()));
    RackGate::hold = false;

    const ModuleComponent::Definition module{0, 0};
    ObjectPrototype* plain = source_.Add("Plain");
    plain->AddComponentByKey(ModuleComponent::kClassKey, &module, sizeof module);
    plain->AddComponent("RackRig");
    // The mount prototype has no ModuleComponent: it is an object on the ship beside the slot's
    // module, with a mount part and a rig of its own.
    ObjectPrototype* mount = source_.Add(ModuleRack::kMountPrototype);
    mount->AddComponent("RackMount");
    mount->AddComponent("RackRig");
    ObjectPrototype* armed = source_.Add("Armed");
    armed->AddComponentByKey(ModuleComponent::kClassKey, &module, sizeof module);
    armed->AddComponent("RackAmmo");
    ObjectPrototype* held = source_.Add("Held");
    held->AddComponentByKey(ModuleComponent::kClassKey, &module, sizeof module);
    held->AddComponent("RackGate");
    ObjectPrototype* weapon = source_.Add("RackWeapon");
    weapon->AddComponentByKey(ModuleComponent::kClassKey, &module, sizeof module);
    weapon->AddComponent("RackWeapon");
    weapon->AddComponentByKey(RigBindingComponent::kClassKey, nullptr, 0);
    weapon->AddComponent(GenericParamsComponent::kClassName);
    // The three share the switchable power part; two of them get one marker more below, so any
    // difference in how the rack treats them comes from that marker.
    for (const char* name : {"Mendable", "Generator", "Switched"}) {
      ObjectPrototype* switched = source_.Add(name);
      switched->AddComponentByKey(ModuleComponent::kClassKey, &module, sizeof module);
      switched->AddComponent("RackPower");
    }
    source_.prototypes["Mendable"]->AddComponent("RackRepairTarget");
    source_.prototypes["Generator"]->AddComponent("RackPowerSource");
    RackWeapon::overrides = 0;
    RackWeapon::forced.clear();
    RackHull::database = database_.get();
    RackHull::chosen.clear();

    ResourceArena* arena = ResourceArena::Get();
    ASSERT_NE(arena, nullptr);
    // Slots, loadout entries and their texts refer to each other through Ptr32, so all of them are
    // placed in the resource arena and not on the stack or in string literals.
    slots_ = static_cast<ModuleSlotDefinition*>(arena->Allocate(4 * sizeof(ModuleSlotDefinition)));
    // Cleared because SetSlot fills just some of the fields: part name, mount and ammunition must
    // read as null unless a test sets them.
    std::memset(static_cast<void*>(slots_), 0, 4 * sizeof(ModuleSlotDefinition));
    SetSlot(0, "Cockpit", ModuleRack::kCockpitOnly, 0, 9, 0, "Seat");
    SetSlot(1, "Hardpoint1", kHardpoint, 1, 3, 0, "Laser");
    slots_[1].partName = Ptr32<const char>(Text("Bay1"));
    slots_[1].rigPostfix = Ptr32<const char>(Text("_Left"));
    // With kNoDefaultModule and no default name this slot stays empty unless a loadout names it,
    // which lets the tests tell loadout modules from default ones.
    SetSlot(2, "Hardpoint2", kHardpoint, 1, 3, ModuleSlotDefinition::kNoDefaultModule, nullptr);
    SetSlot(3, "Armour", kArmour, 0, 9, ModuleSlotDefinition::kNotListed, "Plating");
    definition_ = {};
    definition_.defaultLoadout = Ptr32<const char>(Text("Starter"));
    definition_.slots = Ptr32<const ModuleSlotDefinition>(slots_);
    definition_.slotCount = 4;

    // "Starter" names the second hardpoint and a slot the ship lacks.
    auto* entries = static_cast<ModuleLoadoutEntry*>(arena->Allocate(2 * sizeof(ModuleLoadoutEntry)));
    std::memset(static_cast<void*>(entries), 0, 2 * sizeof(ModuleLoadoutEntry));
    // In capitals while the slot is called Hardpoint2, so that filling it shows slot names are
    // matched without regard to case.
    entries[0].slotName = Ptr32<const char>(Text("HARDPOINT2"));
    entries[0].itemName = Ptr32<const char>(Text("Laser"));
    entries[1].slotName = Ptr32<const char>(Text("Nowhere"));
    entries[1].itemName = Ptr32<const char>(Text("Laser"));
    auto* starter = static_cast<ModuleLoadoutRecord*>(arena->Allocate(sizeof(ModuleLoadoutRecord)));
    std::memset(static_cast<void*>(starter), 0, sizeof(ModuleLoadoutRecord));
    starter->entries = Ptr32<const ModuleLoadoutEntry>(entries);
    starter->entryCount = 2;
    tables_.loadouts["Starter"] = starter;
  }
  void TearDown() override {
    // Handles go first, then a few passes while the system still exists, so that objects on their
    // way out can finish. RunPass is called directly because Passes would also call Update on
    // rack_, whose ship may be gone by then.
    objects_.clear();
    for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
    // Reverse order of making: the factory was built on the system and the system on the context.
    factory_.reset();
    system_.reset();
    context_.reset();
    source_.prototypes.clear();
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }

  struct Source final : IPrototypeSource {
    const ObjectPrototype* FindPrototype(const oStringA& name) override {
      auto it = prototypes.find(name.Text());
      return it != prototypes.end() ? it->second.get() : nullptr;
    }
    ObjectPrototype* Add(const char* name) {
      // The assignment yields the map's own pointer, from which the plain one is taken. Adding a
      // name a second time destroys the first prototype, so pointers to that one end there.
      return (prototypes[name] = std::make_unique<ObjectPrototype>(name)).get();
    }
    std::map<std::string, std::unique_ptr<ObjectPrototype>> prototypes;
  };

  char* Text(const char* text) {
    // One byte more for the terminator, so an empty text still gets a valid one-byte copy and
    // stays distinct from a null pointer.
    char* copy = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::memcpy(copy, text, std::strlen(text) + 1);
    return copy;
  }
  // Splits the 64-bit category mask into the record's two words: a mask of 1 << 40 would give low
  // 0 and high 1 << 8. A null default leaves the cleared pointer as it is. The name and default
  // are copied by Text, so callers may pass literals.
  void SetSlot(uint32_t i, const char* name, uint64_t mask, uint32_t low, uint32_t high, uint32_t flags,
               const char* defaultModule) {
    slots_[i].name = Ptr32<const char>(Text(name));
    slots_[i].categoryLow = static_cast<uint32_t>(mask);
    slots_[i].categoryHigh = static_cast<uint32_t>(mask >> 32);
    slots_[i].smallestClass = low;
    slots_[i].largestClass = high;
    slots_[i].flags = flags;
    if (defaultModule != nullptr) slots_[i].defaultModule = Ptr32<const char>(Text(defaultModule));
  }
  // One round loads item data, then advances the objects, then lets the rack act on what has
  // become ready. rack_ may be null, which lets a test go on passing time after it has killed the
  // ship.
  void Passes(int count = 12) {
    for (int i = 0; i < count; ++i) {
      Frames(1);  // item data loads
      system_->RunPass(0.016f);
      if (rack_ != nullptr) rack_->Update();
    }
  }
  template <class Done>
  void PassUntil(Done done) {
    // Gives up after 40 rounds, so a condition that does not come true ends in a failed
    // expectation of the caller and not in an endless loop.
    for (int i = 0; i < 40 && !done(); ++i) Passes(1);
  }
  // A live ship with the rack (under `id` when given, with the extra
  // components); `before` runs on the rack before the ship goes live.
  GameObjectHandle Ship(ObjectId id = 0, const std::vector<const char*>& extras = {},
                        const std::function<void(ModuleRack&)>& before = {}) {
    shipPrototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    for (const char* extra : extras) EXPECT_TRUE(shipPrototypes_.back()->AddComponent(extra));
    // The rack is set up from definition_, which points at slots_; a test that edits a slot must
    // do so before it calls Ship.
    EXPECT_TRUE(shipPrototypes_.back()->AddComponentByKey(ModuleRack::kClassKey, &definition_, sizeof definition_));
    GameObjectHandle ship = id != 0 ? factory_->CreateObjectWithId(*shipPrototypes_.back(), id, GameObjectHandle())
                                    : factory_->CreateFromPrototype(*shipPrototypes_.back(), true, GameObjectHandle());
    EXPECT_TRUE(ship.IsSet());
    // rack_ follows the newest ship. Ships made earlier in the same test stay in objects_, but
    // Passes no longer calls Update on their racks.
    rack_ = static_cast<ModuleRack*>(ship.GetInterfacePlain<IModuleProvider>());
    // Runs after the rack exists and before GoLive: loadouts, defaults and sessions that set-up is
    // to take account of are put in place here.
    if (before) before(*rack_);
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    EXPECT_TRUE(ship.IsLive()) << GameObject::FromHandle(ship)->ReadinessText().Text();
    objects_.push_back(ship);
    return ship;
  }
  ItemHandle Item(const char* name) { return database_->FindItem(name); }
  // The name of the slot's item, or "-" when the rack reports none, so that empty slots can be
  // compared as text too.
  std::string ItemName(uint32_t slot) {
    ItemHandle item;
    return rack_->ItemInSlot(slot, &item) ? item.GetName().Text() : "-";
  }

  // A transport for remote machines where a test needs one; it outlives
  // the objects that hold its machines.
  std::unique_ptr<oNet2::Transport> transport_;
  RackTables tables_;
  Source source_;
  ModuleSlotDefinition* slots_ = nullptr;
  ModuleRackDefinition definition_{};
  ModuleRack* rack_ = nullptr;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> shipPrototypes_;
  std::vector<GameObjectHandle> objects_;
  ComponentType<ModuleRack> rackType_{ModuleRack::kClassName, 4, FixedPool::kUnlimitedBlocks, ModuleRack::kClassKey};
  ComponentType<ModuleComponent> moduleType_{ModuleComponent::kClassName, 32, FixedPool::kUnlimitedBlocks,
                                             ModuleComponent::kClassKey};
  ComponentType<RackGate> gateType_{"RackGate", 8};
  ComponentType<RackWeapon> weaponType_{"RackWeapon", 8};
  ComponentType<RackHull> hullType_{"RackHull", 4};
  ComponentType<RackPower> powerType_{"RackPower", 16};
  ComponentType<RackRepairTarget> repairTargetType_{"RackRepairTarget", 8};
  ComponentType<RackPowerSource> powerSourceType_{"RackPowerSource", 8};
  ComponentType<RackPilot> pilotType_{"RackPilot", 4};
  ComponentType<RackRig> rigType_{"RackRig", 64};
  ComponentType<RackMount> mountType_{"RackMount", 8};
  ComponentType<RackAmmo> ammoType_{"RackAmmo", 8};
  ComponentType<RigBindingComponent> bindingType_{RigBindingComponent::kClassName, 8, FixedPool::kUnlimitedBlocks,
                                                  RigBindingComponent::kClassKey};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
  ComponentType<ObjectIdSourceComponent> idSourceType_{ObjectIdSourceComponent::kClassName, 4};
};

TEST_F(ModuleRackTest, SetUpFillsTheSlotsFromTheDefaultsAndTheNamedLoadout) {
  const GameObjectHandle ship = Ship();
  ASSERT_NE(rack_, nullptr);
  EXPECT_EQ(rack_->GetMode(), ModuleRack::kFromNamedLoadout);
  // The cockpit seat is not made for a ship no local player flies; the
  // loadout adds the second hardpoint's laser and skips its unknown slot.
  EXPECT_EQ(ItemName(0), "-");
  EXPECT_EQ(ItemName(1), "Laser");
  EXPECT_EQ(ItemName(2), "Laser");
  EXPECT_EQ(ItemName(3), "Plating");
  // One is slot 1's default, the other comes to slot 2 from the loadout; the count does not care
  // where a module came from.
  EXPECT_EQ(rack_->CountFittedItem(Item("Laser")), 2u);
  // Slot 1 holds a laser, yet Starter does not name it, so it has no entry: an entry tells of the
  // loadout and not of whether the slot is filled.
  EXPECT_EQ(rack_->LoadoutEntryOfSlot(1), nullptr);
  ASSERT_NE(rack_->LoadoutEntryOfSlot(2), nullptr);
  EXPECT_STREQ(rack_->LoadoutEntryOfSlot(2)->slotName.Get(), "HARDPOINT2");
  for (uint32_t slot = 1; slot < 4; ++slot) {
    const GameObjectHandle module = rack_->ModuleInSlot(slot);
    ASSERT_TRUE(module.IsSet()) << slot;
    EXPECT_TRUE(module.IsLive()) << slot;
    IModule* m = module.GetInterfacePlain<IModule>();
    EXPECT_EQ(m->GetShip(), ship);
    EXPECT_EQ(m->GetSlotIndex(), static_cast<int32_t>(slot));
  }
  EXPECT_TRUE(rack_->IsSettled());
  EXPECT_NE(rack_->slot_.GetState(), 0u);  // in the frame-update hub while live

  // Names ignore case; unknown names find nothing.
  EXPECT_EQ(rack_->SlotIndexByName("armour"), 3);
  EXPECT_EQ(rack_->SlotIndexByName("Turret"), -1);
  EXPECT_FALSE(rack_->ModuleInSlotByName("Turret").IsSet());
  EXPECT_EQ(rack_->ModuleInSlotByName("HARDPOINT1"), rack_->ModuleInSlot(1));
  EXPECT_TRUE(rack_->IsSlotListed(1));
  EXPECT_FALSE(rack_->IsSlotListed(3));
  // Index 4 equals the slot count and is the first one past the end; the query answers false and
  // the next one gives an empty handle.
  EXPECT_FALSE(rack_->IsSlotListed(4));
  EXPECT_FALSE(rack_->ModuleInSlot(4).IsSet());
}

// What a fitted module tells of its item's flags is the low word of the
// item's category mask (the docking computer finds its module by it).
TEST_F(ModuleRackTest, AFittedModulesItemFlagsAreItsItemsCategoryWord) {
  Ship();
  ASSERT_NE(rack_, nullptr);
  const struct {
    uint32_t slot;
    uint32_t flags;
  } kCases[] = {{1, kHardpoint}, {2, kHardpoint}, {3, kArmour}};
  for (const auto& c : kCases) {
    const IModule* m = rack_->ModuleInSlot(c.slot).GetInterfacePlain<IModule>();
    ASSERT_NE(m, nullptr) << c.slot;
    EXPECT_EQ(m->GetItemFlags(), c.flags) << c.slot;
  }
}

TEST_F(ModuleRackTest, AnItemFitsASlotOfItsCategoryWithinTheSlotsClassRange) {
  Ship();
  struct Case {
    const char* item;
    const char* slot;
    bool fits;
  } cases[] = {
      {"Laser", "Hardpoint1", true}, {"Small", "hardpoint1", true}, {"Large", "Hardpoint1", true},
      {"Tiny", "Hardpoint1", false}, {"Huge", "Hardpoint1", false}, {"Plating", "Hardpoint1", false},
      {"Plating", "Armour", true},   {"Laser", "Turret", false},    {"Laser", nullptr, false},
  };
  for (const Case& c : cases) {
    // The null slot name is replaced for the message, because streaming a null char pointer is
    // undefined.
    EXPECT_EQ(rack_->CanFitItem(Item(c.item), c.slot), c.fits) << c.item << " in " << (c.slot ? c.slot : "null");
  }
  EXPECT_FALSE(rack_->CanFitItem(ItemHandle(), "Hardpoint1"));
  EXPECT_TRUE(rack_->SlotAcceptsCategory(1, Item("Huge")));  // category only
  EXPECT_FALSE(rack_->SlotAcceptsCategory(1, Item("Plating")));
  EXPECT_FALSE(rack_->SlotAcceptsCategory(1, ItemHandle()));
  // A refused item makes nothing and changes nothing.
  const GameObjectHandle before = rack_->ModuleInSlot(1);
  // The third argument skips the fit test, the fourth asks for a deployed weapon to fold in before
  // the swap.
  EXPECT_FALSE(rack_->ReplaceModule(1, Item("Huge"), false, false).IsSet());
  EXPECT_FALSE(rack_->HasPendingChanges());
  EXPECT_EQ(rack_->ModuleInSlot(1), before);
  // Skipping the test fits it anyway.
  EXPECT_TRUE(rack_->ReplaceModule(1, Item("Huge"), true, false).IsSet());
  // The handle comes back at once but the slot is just marked as pending; the module in place
  // changes in a later pass.
  EXPECT_TRUE(rack_->IsSlotPending(1));
}

TEST_F(ModuleRackTest, AnItemLimitedToShipTypesFitsOnlyTheListedTypes) {
  Ship(0, {"RackHull"});
  EXPECT_FALSE(rack_->CanFitItem(Item("Exclusive"), "Hardpoint1"));
  // ShipA is the second name on the item's list, so the whole list has to be searched and not just
  // its first entry.
  EXPECT_TRUE(rack_->CanFitItem(Item("Shared"), "Hardpoint1"));
  EXPECT_TRUE(rack_->CanFitItem(Item("Laser"), "Hardpoint1"));  // no list: any ship
  // The chosen loadout was told to the ship.
  ASSERT_EQ(RackHull::chosen.size(), 1u);
  EXPECT_EQ(RackHull::chosen[0].first, tables_.loadouts["Starter"]);
  // A ship that does not say its type takes the limited item anywhere.
  Ship();
  EXPECT_TRUE(rack_->CanFitItem(Item("Exclusive"), "Hardpoint1"));
}

TEST_F(ModuleRackTest, AnExplicitLoadoutReplacesTheNamedOneAndDefaultsAreMadeOnce) {
  // The explicit loadout sets the first hardpoint's item and names a slot
  // the ship lacks; the named loadout is not read.
  Ship(0, {}, [](ModuleRack& rack) {
    // Not deleted here: the list is handed to ShipLoadout::Create, and the rack gets the loadout
    // by reference object.
    auto* list = new oArray<ShipLoadoutEntry>();
    ShipLoadoutEntry entry;
    entry.slotName = oStringA("hardpoint1");
    entry.itemName = oStringA("Large");
    list->Append(entry);
    // The entry is used again, so the item for the unknown slot is still Large; no module may come
    // of it.
    entry.slotName = oStringA("Nowhere");
    list->Append(entry);
    rack.SetLoadout(ShipLoadoutRef(ShipLoadout::Create(list)));
  });
  EXPECT_EQ(rack_->GetMode(), ModuleRack::kFromLoadoutObject);
  EXPECT_EQ(ItemName(1), "Large");
  // Empty, because this slot takes no default and Starter, which would have filled it, is not read
  // in this mode.
  EXPECT_EQ(ItemName(2), "-");
  EXPECT_EQ(ItemName(3), "Plating");
  EXPECT_EQ(rack_->LoadoutEntryOfSlot(2), nullptr);

  // Defaults: every slot that takes one and has none gets its default.
  Ship(0, {}, [](ModuleRack& rack) { rack.CreateDefaultModules(); });
  EXPECT_EQ(rack_->GetMode(), ModuleRack::kDefaultsCreated);
  EXPECT_EQ(ItemName(0), "Seat");  // made by the defaults even for a ship nobody flies
  EXPECT_EQ(ItemName(1), "Laser");
  EXPECT_EQ(ItemName(2), "-");  // takes no default
  EXPECT_EQ(ItemName(3), "Plating");
  const GameObjectHandle seat = rack_->ModuleInSlot(0);
  // A second call finds slot 0 filled and leaves it: the handle stays the same, where a remade
  // seat would have a new one.
  rack_->CreateDefaultModules();
  EXPECT_EQ(rack_->ModuleInSlot(0), seat);
}

TEST_F(ModuleRackTest, ASwapKeepsTheOldModuleUntilTheNewOneIsReadyToGoLive) {
  Ship();
  RackListener listener;
  rack_->AddListener(&listener);
  const GameObjectHandle old = rack_->ModuleInSlot(1);
  // Set before the cannon is made, so that it cannot become ready during the passes that follow.
  RackGate::hold = true;
  const GameObjectHandle cannon = rack_->ReplaceModule(1, Item("Cannon"), false, true);
  ASSERT_TRUE(cannon.IsSet());
  EXPECT_TRUE(rack_->IsSlotPending(1));
  EXPECT_FALSE(rack_->IsSlotPending(2));
  // LatestModuleInSlot already gives the waiting replacement while ModuleInSlot gives the module
  // still in place; the two agree again once the swap is done.
  EXPECT_EQ(rack_->LatestModuleInSlot(1), cannon);
  EXPECT_FALSE(rack_->IsSettled());
  Passes();
  // Held: the old laser still fills the slot.
  EXPECT_EQ(rack_->ModuleInSlot(1), old);
  EXPECT_TRUE(old.IsLive());
  EXPECT_FALSE(cannon.IsLive());

  RackGate::hold = false;
  // With the gate open the cannon goes live and the laser leaves in the same swap, after which
  // nothing is pending.
  PassUntil([&] { return cannon.IsLive(); });
  EXPECT_TRUE(cannon.IsLive());
  EXPECT_FALSE(old.IsLive());
  EXPECT_EQ(rack_->ModuleInSlot(1), cannon);
  EXPECT_EQ(ItemName(1), "Cannon");
  EXPECT_FALSE(rack_->HasPendingChanges());
  EXPECT_GT(listener.changes, 0);  // the new module told the rack at go-live
  rack_->RemoveListener(&listener);
}

// The live rack runs in the frame-update hub as the client runs it, with
// nothing calling its Update: a swap asked for after many frames still
// completes, and so does a second one later.
TEST_F(ModuleRackTest, TheLiveRackKeepsApplyingSwapsFromTheFrameUpdateHub) {
  Ship();
  // Replaces Passes, which calls rack_->Update itself and would hide a rack that had dropped out
  // of the hub. It returns whether `done` came true within 60 rounds.
  const auto frames = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 60 && !done(); ++i) {
      Frames(1);  // item data loads
      system_->RunPass(0.016f);
      float dt = 0.016f;
      gFrameUpdateHub.Run(&dt);
    }
    return done();
  };
  // The condition stays false, so all 60 rounds run before the first swap is asked for.
  frames([] { return false; });  // the rack has had its first frames
  for (const char* name : {"Cannon", "Laser"}) {
    SCOPED_TRACE(name);
    const GameObjectHandle made = rack_->ReplaceModule(1, Item(name), false, false);
    ASSERT_TRUE(made.IsSet());
    EXPECT_TRUE(frames([&] { return made.IsLive() && !rack_->HasPendingChanges(); }));
    EXPECT_EQ(rack_->ModuleInSlot(1), made);
    EXPECT_EQ(ItemName(1), name);
  }
}

TEST_F(ModuleRackTest, ADeployedWeaponFoldsInBeforeItIsSwappedWhenTheSwapAsksForIt) {
  for (bool retractFirst : {true, false}) {
    // The ship gets a parameter table of its own, since the postfix checked below is kept there
    // and not on the weapon.
    const GameObjectHandle ship = Ship(0, {GenericParamsComponent::kClassName});
    const GameObjectHandle gun = rack_->ReplaceModule(1, Item("Gun"), false, false);
    PassUntil([&] { return gun.IsLive() && !rack_->HasPendingChanges(); });
    ASSERT_EQ(rack_->ModuleInSlot(1), gun);
    ASSERT_NE(gun.GetInterfacePlain<IRigBinding>(), nullptr);
    EXPECT_STREQ(gun.GetInterfacePlain<IRigBinding>()->PartName().Text(), "Bay1");  // the slot's part
    // Its rig postfix is the module's parameter, held by the ship under the
    // slot's name; the module's own table has none.
    const oStringA* postfix =
        ship.GetInterfacePlain<GenericParamTable>()->GetOrInsertText("Hardpoint1_KinematicRigPostfix");
    ASSERT_NE(postfix, nullptr);
    EXPECT_STREQ(postfix->Text(), "_Left");
    // The name without the slot's prefix is not set on the module, so a reader of the parameter
    // has to go through the ship's table.
    EXPECT_FALSE(gun.GetInterfacePlain<GenericParamTable>()->Get("KinematicRigPostfix"));
    EXPECT_EQ(RackWeapon::forced, std::vector<bool>{false});  // a new weapon starts without a forced deploy
    // Cleared after the gun is in place, so that the count below covers nothing but the swap to
    // the laser.
    RackWeapon::overrides = 0;
    const GameObjectHandle laser = rack_->ReplaceModule(1, Item("Laser"), false, retractFirst);
    PassUntil([&] { return laser.IsLive(); });
    // One override is enough because RackWeapon folds at once; without the request the gun is
    // taken out while still deployed.
    EXPECT_EQ(RackWeapon::overrides, retractFirst ? 1 : 0) << retractFirst;
    EXPECT_FALSE(gun.IsLive());
    EXPECT_EQ(rack_->ModuleInSlot(1), laser);
    // Cleared for the second turn of the loop, which again expects exactly one entry from its own
    // new gun.
    RackWeapon::forced.clear();
  }
}

TEST_F(ModuleRackTest, ThePilotsModuleCommandsSwitchHoldAndReorderTheModules) {
  const GameObjectHandle ship = Ship(0, {"RackPilot"});
  auto* pilot = static_cast<RackPilot*>(ship.GetInterfacePlain<IShipControl>());
  ASSERT_NE(pilot, nullptr);
  // Slot 1 the repair module can mend, slot 2 a power source, slot 3 a
  // plain switched module.
  const GameObjectHandle mendable = rack_->ReplaceModule(1, Item("Mendable"), false, false);
  const GameObjectHandle generator = rack_->ReplaceModule(2, Item("Generator"), false, false);
  const GameObjectHandle plain = rack_->ReplaceModule(3, Item("Switched"), false, false);
  // All three must be in place first: commands go by slot index and would otherwise reach the
  // modules made at set-up.
  PassUntil([&] { return !rack_->HasPendingChanges() && mendable.IsLive() && generator.IsLive() && plain.IsLive(); });
  ASSERT_TRUE(plain.IsLive() && mendable.IsLive() && generator.IsLive());
  auto power = [](const GameObjectHandle& module) {
    return static_cast<RackPower*>(module.GetInterfacePlain<IModulePowerState>());
  };

  using S = IModulePowerState;
  // Each row queues one toggle. A module that is off gets "on", one that is on, booting or held
  // gets "off". Repairs in progress turn that into "hold" for a mendable module that is on or
  // destroyed, though not for one still booting. A running power source gets no call at all.
  struct Case {
    const GameObjectHandle* module;
    uint32_t slot;
    int32_t state;
    bool repairing;
    const char* calls;
  } cases[] = {
      {&plain, 3, S::kOff, false, "on;"},
      {&plain, 3, S::kOn, false, "off;"},
      {&plain, 3, S::kOn, true, "off;"},  // nothing to mend it with
      {&plain, 3, S::kHeld, false, "off;"},
      {&mendable, 1, S::kOn, true, "hold;"},
      {&mendable, 1, S::kDestroyed, true, "hold;"},
      {&mendable, 1, S::kOn, false, "off;"},
      {&mendable, 1, S::kBooting, true, "off;"},
      {&generator, 2, S::kOn, false, ""},  // a live source keeps its switch
      {&generator, 2, S::kOff, false, "on;"},
  };
  for (const Case& c : cases) {
    RackPower* p = power(*c.module);
    // Set for every row, because RackPower does not change its own state when the rack calls it.
    p->state = c.state;
    p->calls.clear();
    pilot->repairing = c.repairing;
    pilot->pilotModuleCommands.toggles.Append(c.slot);
    // The first index past the four slots. It shares the list with a valid one, so a bad index
    // must neither stop the work nor remain queued.
    pilot->pilotModuleCommands.toggles.Append(4);  // past the slots: skipped
    rack_->Update();
    EXPECT_EQ(p->calls, c.calls) << "slot " << c.slot << " state " << c.state << " repairing " << c.repairing;
    EXPECT_EQ(pilot->pilotModuleCommands.toggles.Count(), 0u);
  }

  // Holds, then priority steps: a positive step lowers the priority, a
  // negative one raises it, 0 does nothing; indices past the slots are
  // skipped and every list is empty afterwards.
  power(plain)->calls.clear();
  pilot->pilotModuleCommands.holds.Append(3);
  pilot->pilotModuleCommands.holds.Append(9);
  // A step of 2 still makes a single call: mendable gets one decrement, generator one increment,
  // and the steps of 0 and for slot 7 make none, which leaves two notes.
  pilot->pilotModuleCommands.prioritySteps.Append({1, 2});
  pilot->pilotModuleCommands.prioritySteps.Append({2, -1});
  pilot->pilotModuleCommands.prioritySteps.Append({3, 0});
  pilot->pilotModuleCommands.prioritySteps.Append({7, 1});
  rack_->Update();
  EXPECT_EQ(power(plain)->calls, "hold;");
  ASSERT_EQ(pilot->steps.size(), 2u);
  EXPECT_EQ(pilot->steps[0].first, mendable);
  EXPECT_EQ(pilot->steps[0].second, -1);
  EXPECT_EQ(pilot->steps[1].first, generator);
  EXPECT_EQ(pilot->steps[1].second, +1);
  EXPECT_EQ(pilot->pilotModuleCommands.holds.Count(), 0u);
  EXPECT_EQ(pilot->pilotModuleCommands.prioritySteps.Count(), 0u);
}

TEST_F(ModuleRackTest, ASlotThatNamesAMountItemGetsALiveMountOnTheShip) {
  // The mount is made at set-up from the slot's record, so these fields are written before the
  // ship exists.
  slots_[1].mountItem = Ptr32<const char>(Text("Rail"));
  slots_[1].mountName = Ptr32<const char>(Text("!Gun1"));
  slots_[3].mountItem = Ptr32<const char>(Text(""));  // empty: no mount
  const GameObjectHandle ship = Ship();
  IDeployableModuleMount* mount = rack_->MountInSlot(1);
  ASSERT_NE(mount, nullptr);
  auto* m = static_cast<RackMount*>(mount);
  EXPECT_EQ(m->mountItem, Item("Rail"));
  EXPECT_EQ(m->mountName, "!Gun1");
  const GameObjectHandle object = m->GetOwnerHandle();
  // The mount is a child of the ship and not of the slot's module, so it does not hang on a module
  // that may be swapped.
  EXPECT_EQ(GameObject::FromHandle(object)->Parent(), GameObject::FromHandle(ship));
  EXPECT_TRUE(object.IsLive());
  auto* rig = static_cast<RackRig*>(object.GetInterfacePlain<IRigItemBinding>());
  ASSERT_NE(rig, nullptr);
  EXPECT_EQ(rig->rigItem, Item("Rail"));
  // The mount's rig gets its item with an empty model name, unlike a module's rig, whose name is
  // put together from item and slot.
  EXPECT_EQ(rig->rigName, "");
  // Slots 0 and 2 name no mount, slot 3 names an empty one, and 4 and 100 are past the end: all
  // give null.
  for (uint32_t slot : {0u, 2u, 3u, 4u, 100u}) EXPECT_EQ(rack_->MountInSlot(slot), nullptr) << slot;
}

// A module made at set-up that takes ammunition gets the slot's (or the
// loadout's), else its item's default; a name no item has gives none.
TEST_F(ModuleRackTest, AModuleThatTakesAmmunitionGetsItsSlotsOrItsItemsDefault) {
  struct Case {
    const char* module;
    const char* slotAmmunition;  // null: none
    const char* handed;          // null: nothing handed
  } cases[] = {
      {"Blaster", "Shell", "Shell"},    // the slot's wins over the item's
      {"Blaster", nullptr, "Slug"},     // the item's weapon record
      {"Blaster", "", "Slug"},          // an empty name is none
      {"Popgun", nullptr, nullptr},     // no weapon record: none
      {"Blaster", "Nothing", nullptr},  // an unknown item: none, no fallback
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + " / " + (c.slotAmmunition != nullptr ? c.slotAmmunition : "(none)"));
    // Slot 1 is rewritten for each row and a new ship made after it, since the choice of
    // ammunition falls at set-up.
    slots_[1].defaultModule = Ptr32<const char>(Text(c.module));
    slots_[1].defaultAmmunition =
        c.slotAmmunition != nullptr ? Ptr32<const char>(Text(c.slotAmmunition)) : Ptr32<const char>();
    Ship();
    auto* ammo = rack_->ModuleInSlot(1).GetInterfacePlain<IAmmoConsumer>();
    ASSERT_NE(ammo, nullptr);
    const auto* consumer = static_cast<RackAmmo*>(ammo);
    // With no ammunition to give, the rack makes no call at all, and does not hand over an empty
    // item.
    EXPECT_EQ(consumer->handed, c.handed != nullptr ? 1 : 0);
    EXPECT_EQ(consumer->ammunition, c.handed != nullptr ? Item(c.handed) : ItemHandle());
  }
}

// Online, the mounts and the shared modules, made at set-up or swapped in,
// join every session of the ship; a local module stays out. Offline none
// joins.
TEST_F(ModuleRackTest, InMultiplayerTheSharedModulesAndMountsJoinTheShipsSessions) {
  // Answers whether the game is online; the rest is fixed. The rack finds it through the global
  // registry, so one object serves both rows and just its flag changes.
  struct Flow final : IMainGameFlow {
    bool KeepsStartPosition() const override { return false; }
    bool IsOnline() const override { return online; }
    bool online = false;
  } flow;
  global_.Register(InterfaceIdFor<IMainGameFlow>(), static_cast<IMainGameFlow*>(&flow));
  slots_[1].mountItem = Ptr32<const char>(Text("Rail"));
  slots_[3].flags |= ModuleSlotDefinition::kLocalModule;
  const struct {
    bool online;
    ObjectId ship;
  } cases[] = {{true, 0x6000}, {false, 0x7000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.online ? "online" : "offline");
    flow.online = c.online;
    // Two sessions, so that joining just the first one found would fail the checks below.
    const SessionHandle first = context_->FindOrCreateSession(c.ship + 1, oStringA("First"));
    const SessionHandle second = context_->FindOrCreateSession(c.ship + 2, oStringA("Second"));
    Ship(c.ship, {ObjectIdSourceComponent::kClassName}, [&](ModuleRack& rack) {
      // The ship joins before it goes live, so its sessions are known by the time set-up makes the
      // mounts and modules.
      first.AddObject(rack.GetOwnerHandle());
      second.AddObject(rack.GetOwnerHandle());
    });
    ASSERT_NE(rack_->MountInSlot(1), nullptr);
    const GameObjectHandle mount = static_cast<RackMount*>(rack_->MountInSlot(1))->GetOwnerHandle();
    // No pass runs between this call and the checks: a replacement belongs to the sessions from
    // its making, while its swap is still pending.
    const GameObjectHandle swapped = rack_->ReplaceModule(2, Item("Laser"), false, false);
    ASSERT_TRUE(swapped.IsSet());
    for (const SessionHandle& session : {first, second}) {
      EXPECT_EQ(session.HasObject(rack_->ModuleInSlot(1)), c.online);
      EXPECT_EQ(session.HasObject(mount), c.online);
      EXPECT_EQ(session.HasObject(swapped), c.online);
      EXPECT_FALSE(session.HasObject(rack_->ModuleInSlot(3))) << "a local module";
    }
  }
  // flow is a local of this test while global_ belongs to the fixture, so the entry is taken out
  // before its target is gone; TearDown still runs passes afterwards.
  global_.Register(InterfaceIdFor<IMainGameFlow>(), nullptr);
}

TEST_F(ModuleRackTest, AModulesRigTakesItsItemUnderTheModelNameAndTheSlotsPostfix) {
  Ship();
  auto rigOf = [&](const GameObjectHandle& module) {
    return static_cast<RackRig*>(module.GetInterfacePlain<IRigItemBinding>());
  };
  // The item's name without a model name; slot 1 adds its postfix "_Left".
  ASSERT_NE(rigOf(rack_->ModuleInSlot(1)), nullptr);
  EXPECT_EQ(rigOf(rack_->ModuleInSlot(1))->rigItem, Item("Laser"));
  EXPECT_EQ(rigOf(rack_->ModuleInSlot(1))->rigName, "Laser_Left");
  ASSERT_NE(rigOf(rack_->ModuleInSlot(3)), nullptr);
  // Slot 3 has no postfix, so the name is the item's alone.
  EXPECT_EQ(rigOf(rack_->ModuleInSlot(3))->rigName, "Plating");
  // The model name wins over the item's name.
  const GameObjectHandle modelled = rack_->ReplaceModule(1, Item("Modelled"), false, false);
  ASSERT_TRUE(modelled.IsSet());
  ASSERT_NE(rigOf(modelled), nullptr);
  EXPECT_EQ(rigOf(modelled)->rigName, "LaserModel_Left");
  // One binding even though the swap is still pending: the rig has its item before its module goes
  // live.
  EXPECT_EQ(rigOf(modelled)->items, 1);
}

TEST_F(ModuleRackTest, ReplacingASlotTwiceBeforeTheSwapKillsTheFirstReplacement) {
  Ship();
  RackGate::hold = true;
  const GameObjectHandle first = rack_->ReplaceModule(1, Item("Cannon"), false, false);
  // Two passes let the first cannon get under way, so that the second call meets a module in the
  // making and not one just asked for.
  Passes(2);
  const GameObjectHandle second = rack_->ReplaceModule(1, Item("Cannon"), false, false);
  ASSERT_TRUE(first.IsSet());
  ASSERT_TRUE(second.IsSet());
  EXPECT_EQ(rack_->LatestModuleInSlot(1), second);
  RackGate::hold = false;
  PassUntil([&] { return second.IsLive(); });
  EXPECT_TRUE(second.IsLive());
  EXPECT_FALSE(first.IsLive());
  // States are ordered numbers; below kReadyToGoLive says more than "not live": the first cannon
  // does not stand ready to take the slot either.
  EXPECT_LT(first.GetState(), NetObjectRecord::kReadyToGoLive);
  EXPECT_EQ(rack_->ModuleInSlot(1), second);
}

TEST_F(ModuleRackTest, ARemovalEmptiesTheSlotAndTellsTheListeners) {
  Ship();
  RackListener listener;
  rack_->AddListener(&listener);
  // Registered twice on purpose: the rack keeps both entries, and RemoveListener below takes out
  // both with one call.
  rack_->AddListener(&listener);
  Passes(1);
  // Cleared after a pass, so that notices still due from set-up are not counted with the removal.
  listener.changes = 0;
  const GameObjectHandle plating = rack_->ModuleInSlot(3);
  rack_->RemoveModule(3);
  rack_->RemoveModule(9);  // no such slot
  EXPECT_TRUE(rack_->IsSlotPending(3));
  // The latest module is already none, although the plating stays until the change is applied.
  EXPECT_FALSE(rack_->LatestModuleInSlot(3).IsSet());
  PassUntil([&] { return !rack_->HasPendingChanges(); });
  Passes(2);
  EXPECT_FALSE(plating.IsLive());
  EXPECT_FALSE(rack_->ModuleInSlot(3).IsSet());
  EXPECT_EQ(ItemName(3), "-");
  // One removal times two registrations makes 2; the call for slot 9 adds nothing.
  EXPECT_EQ(listener.changes, 2);  // told once per registration, once per change
  rack_->RemoveListener(&listener);
  // Asks for a notice with no real change; the count staying at 2 shows the listener is off the
  // list.
  rack_->MarkModulesChanged();
  Passes(1);
  EXPECT_EQ(listener.changes, 2);

  // Shutting down tells a listener the provider is going.
  RackListener last;
  rack_->AddListener(&last);
  IModuleProvider* provider = rack_;
  // Cleared before the kill, so that Passes does not call Update on a rack that is going away.
  // `provider` is kept for comparing addresses and is not used to reach the rack.
  rack_ = nullptr;
  objects_.front().KillObject(0);
  for (int i = 0; i < 20 && last.shutdowns.empty(); ++i) Passes(1);
  EXPECT_EQ(last.shutdowns, std::vector<IModuleProvider*>{provider});
  EXPECT_TRUE(listener.shutdowns.empty());
}

TEST_F(ModuleRackTest, AModuleMadeForASlotTakesTheIdOfTheShipPlusTheSlot) {
  for (ObjectId shipId : {ObjectId(0x1000), ObjectId(0x2000)}) {
    Ship(shipId);
    const GameObjectHandle module = rack_->CreateModuleForSlot(2, Item("Small"), false, false);
    ASSERT_TRUE(module.IsSet());
    // Ship id plus slot plus one, the ship itself having the plain id: slot 2 of 0x1000 gives
    // 0x1003 and slot 0 gives 0x1001.
    EXPECT_EQ(module.GetId(), shipId + 3);
    // Unlike ReplaceModule this fills the slot at once, over the laser from set-up, and leaves no
    // pending change.
    EXPECT_EQ(rack_->ModuleInSlot(2), module);
    EXPECT_FALSE(rack_->HasPendingChanges());
    // The cockpit slot is made only when forced; a misfit not at all.
    EXPECT_FALSE(rack_->CreateModuleForSlot(0, Item("Seat"), false, false).IsSet());
    EXPECT_EQ(rack_->CreateModuleForSlot(0, Item("Seat"), false, true).GetId(), shipId + 1);
    EXPECT_FALSE(rack_->CreateModuleForSlot(2, Item("Plating"), false, false).IsSet());
    // A slot past the rack's, even with every test skipped.
    EXPECT_FALSE(rack_->CreateModuleForSlot(4, Item("Small"), true, true).IsSet());
    EXPECT_FALSE(rack_->ReplaceModule(4, Item("Small"), true, false).IsSet());
    EXPECT_FALSE(rack_->HasPendingChanges());
  }
}

TEST_F(ModuleRackTest, ModulesOfAShipWithAnIdTakeTheirIdsFromTheShipsIdSource) {
  Ship(0x5000, {ObjectIdSourceComponent::kClassName});
  // With an id source the numbers follow the order of making and not the slot: the cockpit is not
  // made and uses none, so slot 1 gets 0x5001, where ship plus slot plus one would be 0x5002.
  EXPECT_EQ(rack_->ModuleInSlot(1).GetId(), ObjectId(0x5001));
  EXPECT_EQ(rack_->ModuleInSlot(2).GetId(), ObjectId(0x5002));
  EXPECT_EQ(rack_->ModuleInSlot(3).GetId(), ObjectId(0x5003));
}

TEST_F(ModuleRackTest, AnItemWithoutAPrototypeTakesTheDefaultOfItsExactCategory) {
  Ship();
  struct Case {
    const char* what;
    uint64_t mask;  // the tables' one default prototype ("Plain"); 0: none
    bool made;
  } cases[] = {
      {"no default", 0, false},
      {"a default of a mask with a second bit", kHardpoint | kArmour, false},
      {"a default of another category", kArmour, false},
      {"the item's category", kHardpoint, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    tables_.defaults.clear();
    if (c.mask != 0) tables_.defaults[c.mask] = "Plain";
    EXPECT_EQ(rack_->ReplaceModule(2, Item("Nameless"), false, false).IsSet(), c.made);
    // The row that succeeds has to stay last: its swap is left pending, and HasPendingChanges
    // would then be true for rows after it.
    EXPECT_EQ(rack_->HasPendingChanges(), c.made);
  }
}

TEST_F(ModuleRackTest, TheOverlayListsTheSlotsAndTheirState) {
  const GameObjectHandle ship = Ship();
  const std::vector<ModuleRack::OverlayLine> lines = rack_->OverlayLines();
  // Two heading lines and one for each of the four slots, unlisted ones included.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0].text, "Expected Module Count: 4");
  EXPECT_EQ(lines[0].colour, ModuleRack::kWhite);
  EXPECT_EQ(lines[0].x, 20.0f);
  EXPECT_EQ(lines[0].y, 690.0f);
  EXPECT_EQ(lines[1].text, "IAM: " + std::string(ship.GetDebugName().Text()));
  EXPECT_EQ(lines[1].y, 669.0f);
  EXPECT_EQ(lines[2].text, "Module[ 0 ]: Non_Existant");
  EXPECT_EQ(lines[2].colour, 0xFFFF0000u);
  EXPECT_EQ(lines[3].text, "Module[ 1 ]: " + std::string(rack_->ModuleInSlot(1).GetName().Text()));
  EXPECT_EQ(lines[3].colour, 0xFF00FF00u);
  // Every line is 21 lower than the one before: the sixth, index 5, stands at 690 - 105 = 585.
  EXPECT_EQ(lines[5].y, 690.0f - 5 * 21.0f);

  // A rival claim to the ship's authority shows the clash after the name.
  transport_ = std::make_unique<oNet2::Transport>(NetworkConfig{});
  ship.Record()->AddAuthorityCandidate(transport_->FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40001)));
  const std::vector<ModuleRack::OverlayLine> clashing = rack_->OverlayLines();
  ASSERT_EQ(clashing.size(), 7u);
  EXPECT_EQ(clashing[2].text, "-- AUTHORITY CLASH --");
  EXPECT_EQ(clashing[2].colour, 0xFFFF00FFu);
  // The clash takes the third row, at 648, and pushes the slot lines down by one, so slot 0 moves
  // from index 2 to 3.
  EXPECT_EQ(clashing[2].y, 690.0f - 2 * 21.0f);
  EXPECT_EQ(clashing[3].text, "Module[ 0 ]: Non_Existant");
}

// Slot 2 takes no default, so a loadout must name it; other slots may be left out. Every entry
// must name a slot of the rack. Items count just when compareItems is set: the whole name is then
// compared without regard to case, and an empty name matches an empty slot alone.
TEST_F(ModuleRackTest, ALoadoutMatchesARackWhenItNamesItsSlotsAndEveryRequiredOne) {
  Ship();
  struct Case {
    std::vector<std::pair<const char*, const char*>> entries;
    bool compareItems;
    bool matches;
  } cases[] = {
      {{}, false, false},                                                // Hardpoint2 must be named
      {{{"hardpoint2", "Laser"}}, false, true},                          // in any letter case
      {{{"Hardpoint2", "Laser"}, {"Nowhere", "Laser"}}, false, false},   // an unknown slot
      {{{"Hardpoint2", "laser"}, {"Hardpoint1", "LASER"}}, true, true},  // items compared ignoring case
      {{{"Hardpoint2", "Laser"}, {"Hardpoint1", "Plating"}}, true, false},
      {{{"Hardpoint2", "Las"}}, true, false},                         // a prefix is not the name
      {{{"Hardpoint2", "Laser"}, {"Cockpit", "Seat"}}, true, false},  // nothing fitted there
      {{{"Hardpoint2", "Laser"}, {"Cockpit", ""}}, true, true},       // an empty slot recorded empty
      {{{"Hardpoint2", ""}}, true, false},                            // a fitted slot recorded empty
  };
  for (const Case& c : cases) {
    // A new list for each row, handed over to the loadout made from it below and not deleted here.
    auto* list = new oArray<ShipLoadoutEntry>();
    for (const auto& [slot, item] : c.entries) {
      ShipLoadoutEntry entry;
      entry.slotName = oStringA(slot);
      entry.itemName = oStringA(item);
      list->Append(entry);
    }
    const ShipLoadoutRef loadout(ShipLoadout::Create(list));
    EXPECT_EQ(LoadoutMatchesRack(*rack_, loadout, c.compareItems), c.matches)
        << c.entries.size() << " entries, compare " << c.compareItems;
  }
}

}  // namespace
