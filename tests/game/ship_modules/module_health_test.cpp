/*
 * Drives the module health component and its mirror as live parts of real game objects, with
 * recording fakes for the ship, the module's other parts and the machine host. The fixture writes
 * a small item pack, builds the database and starts the object system; Module() then puts one
 * module on a new ship. A test sends a dose, a repair or a frame update into the component and
 * reads back the component's own state together with what the fakes recorded. The peer fixture
 * adds a transport, so that the module's authority can be given to another machine. The last test
 * needs no objects and round-trips remote call arguments through a bit stream.
 */
#include "game/ship_modules/module_health_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/net/transport.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/net_object_record.h"
#include "game/interfaces/damage_report.h"
#include "game/interfaces/effect_service.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_item_layout.h"
#include "game/interfaces/peer_dose.h"
#include "game/items/ship_item_record.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/diagnostics/report_channel.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/ship_modules/live_objects.h"
#include "tests/game/ship_modules/machine_host_fake.h"
#include "tests/game/ship_modules/module_items.h"

namespace module_health_test {

// The ship: records what the module tells it, its messages, effects and
// the doses its defence system is handed.
class Ship final : public ComponentBase,
                   public ISpaceShip,
                   public IShipMessages,
                   public IEffectService,
                   public IDefenceSystem,
                   public ILocation,
                   public IModuleProvider,
                   public IDamageReportService {
 public:
  Ship(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One component answers for seven interfaces, so whatever the module asks of its ship object
  // lands in this one recorder. An interface left out of this list would not be found on the ship.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<IEffectService>(registry, this, clearing);
    RegisterInterface<IDefenceSystem>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IDamageReportService>(registry, this, clearing);
  }
  // IDamageReportService: "<item> <amount> <involved count>".
  void RecordDamage(const ItemHandle& item, float amount, const oArray<GameObjectHandle>& involved) override {
    // The amount is cut to a whole number, which keeps the expected text simple: a dose of 10.0
    // from one pilot on Plating gives "Plating 10 1". Fractions of a point are not visible here.
    reported.push_back(std::string(item.GetName().Text()) + " " + std::to_string(static_cast<int>(amount)) + " " +
                       std::to_string(involved.Count()));
  }
  std::vector<std::string> reported;
  // IModuleProvider: the rack's replacement of a module.
  bool CanFitItem(const ItemHandle& item, const char* slotName) override {
    // Written on each question, whatever the answer, so a test can see which item and slot were
    // asked about even when rackAccepts makes the rack refuse.
    fitAsked = item.GetName().Text() + std::string(" in ") + slotName;
    return rackAccepts;
  }
  // Only notes the request and returns an empty handle; no new module object appears. Tests
  // therefore check the text in replaced, such as "3 Bare", and not a successor module.
  GameObjectHandle ReplaceModule(uint32_t index, const ItemHandle& item, bool, bool) override {
    replaced = std::to_string(index) + " " + item.GetName().Text();
    return GameObjectHandle();
  }
  bool rackAccepts = true;
  std::string fitAsked, replaced;
  // ISpaceShip.
  ItemHandle GetShipItem() const override { return shipItem; }
  ItemHandle shipItem;
  int32_t GetViewMode() const override { return viewMode; }
  bool IsDestroyed() const override { return destroyed; }
  // Counts the calls and leaves the destroyed field alone. IsDestroyed() keeps answering what the
  // test has set, and a call repeated every frame shows up as a higher count.
  void SetDestroyed() override { ++destroyedCalls; }
  void ReportKiller(const GameObjectHandle& pilot, const GameObjectHandle& ship) override {
    killerPilot = pilot;
    killerShip = ship;
  }
  // IShipMessages.
  void Broadcast(int32_t channel, const oStringA& message) override {
    posted.push_back(std::to_string(channel) + " " + message.Text());
  }
  // IEffectService.
  bool CreateActiveEffect(const char* name, const oMatrix44&, const oVector4&) override {
    effects.push_back(name);
    return true;
  }
  // Shares the effects list with CreateActiveEffect, but only this call stores a start parameter
  // and a velocity. A test that finds effectStart set thus knows that the effect came through
  // here.
  bool CreateStartedEffect(const char* name, const oMatrix44& transform, const oVector4& velocity,
                           float startParameter) override {
    effects.push_back(name);
    effectStart = startParameter;
    effectVx = velocity.x();
    effectX = transform.translation.x();
    return true;
  }
  // IDefenceSystem.
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  void ApplyHitLocally(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& hit, const DamageAmounts&,
                       const ItemHandle&, const GameObjectHandle& module) override {
    // Keeps the total over all amounts of the dose, one entry per call, so the length of the list
    // is the number of doses or batches handed to the ship.
    handed.push_back(hit.Total());
    handedModule = module;
  }
  // ILocation.
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // The ship stands away from the origin and moves along x, so values taken from it differ from
    // the zero defaults of the recording fields.
    out->translation = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(3.0f, 0.0f, 0.0f, 0.0f); }

  int32_t viewMode = 0;
  bool destroyed = false;
  int destroyedCalls = 0;
  GameObjectHandle killerPilot, killerShip;
  std::vector<std::string> posted;
  std::vector<std::string> effects;
  float effectStart = 0.0f, effectVx = 0.0f, effectX = 0.0f;
  std::vector<float> handed;
  GameObjectHandle handedModule;
};

// The module's other parts: its item, malfunctions, power state and
// parameters.
class Parts final : public ComponentBase, public IModule, public IMalfunctions, public IModulePowerState {
 public:
  Parts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // The component's data is the item's name as a terminated string. The static database must be
    // set before the first Parts is created, because the lookup happens in the constructor.
    item_ = database->FindItem(static_cast<const char*>(data));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IMalfunctions>(registry, this, clearing);
    RegisterInterface<IModulePowerState>(registry, this, clearing);
    // The table is registered by its address inside this component, so it lives exactly as long as
    // the component does. The same table is handed out for every lookup on the object.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  ItemHandle GetItem() const override { return item_; }
  GameObjectHandle GetShip() const override { return ship; }
  // The slot index and the slot name are fixed, and they come back in the expected texts "3 Bare"
  // and "Bare in Armour". Changing either here changes those expectations.
  int32_t GetSlotIndex() const override { return 3; }
  oStringA GetSlotName() const override { return oStringA("Armour"); }
  bool RollMalfunctions(uint32_t kind, float factor, bool forced) override {
    // Each roll is kept with its arguments and answered with false, so a test can count rolls and
    // inspect them without a malfunction ever starting from one.
    rolls.push_back({kind, factor, forced});
    return false;
  }
  bool IsMalfunctioning() const override { return malfunctioning; }
  int32_t State() const override { return state; }
  void SetSwitch(bool) override {}
  bool ToggleSwitch() override { return true; }
  void Hold() override {}
  bool IsSwitchedOn() const override { return true; }

  struct Roll {
    uint32_t kind;
    float factor;
    bool forced;
  };
  // Static because components are constructed with just an owner and a data pointer, which leaves
  // no way to pass the database in. The fixture owns the database; this is a borrowed pointer, set
  // again in each SetUp.
  static IItemDatabase* database;
  GenericParamTable params;
  GameObjectHandle ship;
  std::vector<Roll> rolls;
  bool malfunctioning = false;
  int32_t state = IModulePowerState::kOn;

 private:
  ItemHandle item_;
};
IItemDatabase* Parts::database = nullptr;

// The named parameters of an object standing for a module.
class MirrorParams final : public ComponentBase {
 public:
  MirrorParams(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  GenericParamTable params;
};

// An object's machine host, knowing the machine its data names.
class Machines final : public ComponentBase {
 public:
  // Data may be null, in which case the host gets an empty name instead of a null pointer to read
  // from.
  Machines(GameObject* owner, const void* data)
      : ComponentBase(owner, data), host(data != nullptr ? static_cast<const char*>(data) : "") {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IStateMachineHost>(registry, &host, clearing);
  }
  module_test::MachineHost host;
};

// The component's settings.
struct Settings {
  // Record() turns these fields into the byte layout the component reads. Action 0 leaves a
  // destroyed module in place, action 1 replaces it or kills it, and a null replacement becomes
  // offset 0 in the record.
  std::vector<const char*> effects;
  uint8_t action = 0;
  bool destroysShip = false;
  const char* replacement = nullptr;
};

// The isDirect flag decides the route: with it set, Hit() damages the module itself; without it,
// the dose goes to the ship's defence system. Tests that need the second route clear the flag on
// the result.
DamageInfo DirectDose(float kinetic, float thermic = 0.0f) {
  DamageInfo dose;
  dose.amounts[0] = kinetic;
  dose.amounts[1] = thermic;
  dose.isDirect = true;
  return dose;
}

// Builds n empty words that pad an item's data, so that the ship record comes after eight of them
// in the hull items.
std::string NullWords(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "<Null/>";
  return s;
}

// A ship record with the threshold, or one that ends after its first word.
std::string ShipRecord(bool threshold) {
  // The short form holds one number and no threshold field, so ReadDamageStepThreshold returns
  // false for it and the module behaves as if its ship had no threshold.
  return threshold ? "<Block map=\"ShipRecord\"><DamageStepThreshold>0.002</DamageStepThreshold></Block>"
                   : "<Block><F32>50.0</F32></Block>";
}

// Owns everything a test needs around one module. The raw pointers ship_, parts_ and health_ point
// into the objects of the latest Module() call and are replaced by the next one, so a loop that
// builds several modules must not keep the old ones.
class ModuleHealthTest : public items_test::ItemWorld, protected module_test::LiveObjects {
 protected:
  // The order matters: the pack has to be written before Build() reads it, and the database has to
  // exist before it is given to Parts and registered globally. Objects start last, when all of
  // this can be found.
  void SetUp() override {
    ItemWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    using ModuleItemLayout::kHealthBlock;
    // The health block: maximum, message key, announce flag.
    auto health = [](const char* maximum, const char* key, int announce) {
      // A null key writes an empty word in the key's place, so the announce flag stays the third
      // word of the block in either case.
      const std::string text = key != nullptr ? std::string("<Text>") + key + "</Text>" : "<Null/>";
      return std::map<uint32_t, std::string>{{kHealthBlock, std::string("<Block><F32>") + maximum + "</F32>" + text +
                                                                "<U32>" + std::to_string(announce) + "</U32></Block>"}};
    };
    // The items differ in one respect each. Plating has a maximum of 100 and no message key, Keyed
    // has 50 and its own key, Quiet has 100 and does not announce its destruction, and Bare has no
    // health block at all.
    WritePack(
        "Win32/Items/Modules_Instance",
        items_test::Pack(
            items_test::Item("Plating", nullptr) + module_items_test::Fittable("Plating", health("100", nullptr, 1)) +
            items_test::Item("Keyed", nullptr) + module_items_test::Fittable("Keyed", health("50", "ModuleBlown", 1)) +
            items_test::Item("Quiet", nullptr) + module_items_test::Fittable("Quiet", health("100", nullptr, 0)) +
            items_test::Item("Bare", nullptr) + module_items_test::Fittable("Bare", {}) +
            // Hulls whose ship records keep module steps above 0.002 (and
            // one whose record ends before the threshold).
            items_test::Item("Hull", nullptr, {}, NullWords(8) + ShipRecord(true)) +
            items_test::Item("ShortHull", nullptr, {}, NullWords(8) + ShipRecord(false))));
    // A fatal assertion inside Build() would only leave Build() itself. The macro makes SetUp stop
    // too, so the lines below do not run on a database that was not built.
    ASSERT_NO_FATAL_FAILURE(Build());
    Parts::database = database_.get();
    global_.Register(InterfaceIdFor<IItemDatabase>(), static_cast<IItemDatabase*>(database_.get()));
    StartObjects();
  }
  // Undoes SetUp in reverse. The objects go first because their settings hold offsets into the
  // arena blocks, which are freed right after; the symbol table and the item world follow.
  void TearDown() override {
    StopObjects();
    for (void* block : arena_) ResourceArena::Get()->Free(block);
    oSymbolTable::ReleaseGlobal();
    ItemWorld::TearDown();
  }
  // Settings records refer to strings and arrays by 32-bit arena offset, not by pointer, so the
  // bytes are copied into the arena first. The block is remembered in arena_ and lives until
  // TearDown.
  uint32_t ArenaBytes(const void* bytes, size_t size) {
    ResourceArena* arena = ResourceArena::Get();
    void* block = arena->Allocate(size);
    std::memcpy(block, bytes, size);
    arena_.push_back(block);
    return arena->OffsetOf(block);
  }
  // The settings record's bytes.
  std::string Record(const Settings& s) {
    // Two levels of offsets: each name is copied into the arena, then the list of name offsets is
    // copied as a block of its own. For one effect "SparksA" that makes a block of 8 bytes for the
    // text, one of 4 bytes for the list, and a count of 1.
    std::vector<uint32_t> names;
    for (const char* name : s.effects) names.push_back(ArenaBytes(name, std::strlen(name) + 1));
    // Six words make a 24-byte record: word 2 is the offset of the effect list, word 3 its length
    // and word 4 the replacement's name. Everything starts at zero, so unset fields read as no
    // effects and no replacement.
    uint32_t words[6] = {0, 0, 0, 0, 0, 0};
    words[2] = names.empty() ? 0 : ArenaBytes(names.data(), names.size() * 4);
    words[3] = static_cast<uint32_t>(names.size());
    words[4] = s.replacement != nullptr ? ArenaBytes(s.replacement, std::strlen(s.replacement) + 1) : 0;
    // The two flags are single bytes inside word 5, so they are written through a byte pointer:
    // byte 20 is the destroyed action and byte 22 says whether the ship goes with the module.
    uint8_t* bytes = reinterpret_cast<uint8_t*>(words);
    bytes[20] = s.action;
    bytes[22] = s.destroysShip ? 1 : 0;
    // The length is given explicitly because the record is full of zero bytes; a string built from
    // the pointer alone would end at the first one.
    return std::string(reinterpret_cast<const char*>(words), sizeof(words));
  }
  // A live module of the item on a ship.
  void Module(const char* item, const Settings& settings = {}) {
    // Each call makes a fresh ship as well, so the recorded lists start empty and cases in a loop
    // do not see each other's messages, effects or doses. Ship fields such as viewMode have to be
    // set after this call.
    shipObject_ = Live("Ship", {{"Ship", ""}});
    ship_ = static_cast<Ship*>(shipObject_.GetInterfacePlain<ISpaceShip>());
    if (replicated_) {
      // A module that other machines may hold.
      prototypes_.push_back(std::make_unique<ObjectPrototype>("Module"));
      const std::string record = Record(settings);
      // The length includes the terminating zero, because Parts reads its data as a C string.
      ASSERT_TRUE(prototypes_.back()->AddComponent("Parts", item, static_cast<uint32_t>(std::strlen(item) + 1)));
      ASSERT_TRUE(prototypes_.back()->AddComponent(ModuleHealthComponent::kClassName, record.data(),
                                                   static_cast<uint32_t>(record.size())));
      module_ = factory_->CreateFromPrototype(*prototypes_.back(), false, shipObject_);
      GameObject::FromHandle(module_)->GoLive();
      // Going live may take several passes of the object system. The loop stops as soon as the
      // module is live and gives up after 20 passes, leaving the assertion below to report it.
      for (int i = 0; i < 20 && !module_.IsLive(); ++i) system_->RunPass(0.016f);
      // This branch does not go through Live(), so the handle is added to objects_ by hand. The
      // peer fixture's TearDown clears that list to let go of the module.
      objects_.push_back(module_);
    } else {
      module_ = Live("Module", {{"Parts", item}, {ModuleHealthComponent::kClassName, Record(settings)}}, shipObject_);
    }
    ASSERT_TRUE(module_.IsLive());
    health_ = static_cast<ModuleHealthComponent*>(module_.GetInterfacePlain<IModuleHealth>());
    parts_ = static_cast<Parts*>(module_.GetInterfacePlain<IModule>());
    // Set only once the module is live; until here GetShip() returns a default handle. No dose or
    // update may be sent to the module before this line if the test expects the ship to hear of
    // it.
    parts_->ship = shipObject_;
  }
  // Sends one dose straight into the component, with zero vectors and no symbol, so the dose
  // itself and the state of the module and ship are all that decide the outcome.
  void Hit(const DamageInfo& dose) {
    HitRecord hit;
    health_->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), dose, oSymbolTable::kInvalidSymbol, hit);
  }

  std::vector<void*> arena_;
  // Chooses the branch in Module(). The peer fixture turns it on in its SetUp, before a test
  // creates its first module.
  bool replicated_ = false;
  GameObjectHandle shipObject_, module_;
  Ship* ship_ = nullptr;
  Parts* parts_ = nullptr;
  ModuleHealthComponent* health_ = nullptr;
  // The strings are the component names that the tests pass to Live() and AddComponent(). A
  // component whose type is not declared here cannot be named in an object.
  ComponentType<Ship> shipType_{"Ship", 4};
  ComponentType<Parts> partsType_{"Parts", 4};
  ComponentType<ModuleHealthComponent> healthType_{ModuleHealthComponent::kClassName, 4};
  ComponentType<MirrorParams> mirrorParamsType_{"MirrorParams", 4};
  ComponentType<ModuleHealthMirrorComponent> mirrorType_{ModuleHealthMirrorComponent::kClassName, 4};
  ComponentType<Machines> machinesType_{"Machines", 8};
};

// The module and its mirror bind their object's "ModuleHealth" machine when
// the object's host knows it.
TEST_F(ModuleHealthTest, TheObjectsModuleHealthMachineIsBoundWhenItsHostKnowsIt) {
  // The middle case matters as much as the others: a host is there but knows a different machine,
  // and both components must stay unbound instead of taking whatever the host offers.
  const struct {
    const char* known;  // null: no host
    bool bound;
  } cases[] = {{"ModuleHealth", true}, {"Malfunctions", false}, {nullptr, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.known != nullptr ? c.known : "no host");
    std::vector<std::pair<const char*, std::string>> parts = {{"Parts", "Plating"},
                                                              {ModuleHealthComponent::kClassName, Record({})}};
    std::vector<std::pair<const char*, std::string>> mirror = {{"MirrorParams", ""},
                                                               {ModuleHealthMirrorComponent::kClassName, ""}};
    if (c.known != nullptr) {
      // The host comes after the health component in the list, so the test also requires that
      // binding works when the host is listed later.
      parts.push_back({"Machines", c.known});
      mirror.push_back({"Machines", c.known});
    }
    const GameObjectHandle module = Live("Module", parts);
    const GameObjectHandle stand = Live("Part", mirror);
    const auto* health = static_cast<ModuleHealthComponent*>(module.GetInterfacePlain<IModuleHealth>());
    const auto* copy = static_cast<ModuleHealthMirrorComponent*>(stand.GetInterfacePlain<IModuleHealthMirror>());
    ASSERT_NE(health, nullptr);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(health->HealthMachine().IsBound(), c.bound);
    EXPECT_EQ(copy->HealthMachine().IsBound(), c.bound);
  }
}

TEST_F(ModuleHealthTest, TheHealthStateFollowsTheDamageFractionAndNoticedStatesRollMalfunctions) {
  Module("Quiet");
  ASSERT_EQ(health_->MaxHealth(), 100.0f);
  ASSERT_TRUE(health_->IsAuthority());
  // The values bracket the limits between states on a maximum of 100: 19.9 is still intact and
  // 20.0 damaged, the next change lies between 66.0 and 66.7, and 99.9 is not yet destroyed.
  const struct {
    float damage;
    int32_t state;
  } cases[] = {
      {0.0f, IModuleHealth::kIntact},   {19.9f, IModuleHealth::kIntact},       {20.0f, IModuleHealth::kDamaged},
      {66.0f, IModuleHealth::kDamaged}, {66.7f, IModuleHealth::kBadlyDamaged}, {99.9f, IModuleHealth::kBadlyDamaged},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.damage);
    // Brings the damage back to 0, so each dose alone gives the fraction and the damage can be
    // compared exactly. The rolls are cleared afterwards, which leaves only those caused by the
    // hit.
    health_->RepairFully();
    parts_->rolls.clear();
    Hit(DirectDose(c.damage));
    EXPECT_EQ(health_->Damage(), c.damage);
    EXPECT_EQ(health_->GetHealthState(), c.state);
    EXPECT_NEAR(*health_->DamageParameter(), c.damage / 100.0f, 1e-6f);
    // With notice, the damaged states roll a damage malfunction.
    if (c.state == IModuleHealth::kIntact) {
      EXPECT_TRUE(parts_->rolls.empty());
    } else {
      ASSERT_EQ(parts_->rolls.size(), 1u);
      EXPECT_EQ(parts_->rolls[0].kind, IMalfunctions::kDamage);
      EXPECT_EQ(parts_->rolls[0].factor, 1.0f);
      EXPECT_FALSE(parts_->rolls[0].forced);
    }
  }
  // Repairs evaluate without notice and never go below no damage.
  parts_->rolls.clear();
  // The last case left 99.9, so 49.9 remains, a fraction of about 0.5 and back in the damaged
  // range. Reaching that state through a repair must not roll, unlike reaching it through a dose.
  health_->Repair(50.0f);
  EXPECT_NEAR(health_->Damage(), 49.9f, 1e-4f);
  EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kDamaged);
  health_->Repair(500.0f);
  EXPECT_EQ(health_->Damage(), 0.0f);
  EXPECT_EQ(health_->GetHealth(), 1.0f);
  EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kIntact);
  EXPECT_TRUE(parts_->rolls.empty());
  // SetHealthFraction(0.5) of 100: damage 50, with notice.
  health_->SetHealth(0.5f);
  EXPECT_EQ(health_->Damage(), 50.0f);
  // A fraction of 0.5 is in the damaged range, so setting the health rolls once, just as a dose of
  // 50 would.
  EXPECT_EQ(parts_->rolls.size(), 1u);
}

TEST_F(ModuleHealthTest, ALethalDoseDestroysTheModuleOnceWithItsNoticeEffectAndKillers) {
  // The three items cover the ways to announce: without a key the default message carries the
  // item's name, with a key the item's own message is posted instead, and with the announce flag
  // at 0 nothing is posted.
  const struct {
    const char* item;
    const char* notice;  // null: none posted
  } cases[] = {
      {"Plating", "1 $ModuleDestroyed:#module_name=Plating;"},
      {"Keyed", "1 $ModuleBlown;"},
      {"Quiet", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.item);
    Module(c.item, {{"SparksA"}, 0, false});
    const GameObjectHandle pilotA = Live("PilotA", {}), pilotB = Live("PilotB", {});
    const GameObjectHandle shipA = Live("ShipA", {}), shipB = Live("ShipB", {});
    // Ten points are below both maxima in use, 50 and 100, so the module survives this dose and no
    // killer may be recorded yet, although a pilot is already involved.
    DamageInfo first = DirectDose(10.0f);
    first.AddInvolved(pilotA);
    Hit(first);
    EXPECT_EQ(health_->Damage(), 10.0f);
    EXPECT_FALSE(health_->KillerPilot().IsSet());
    // The dose it survives goes to the ship's damage tally with its item.
    ASSERT_EQ(ship_->reported.size(), 1u);
    EXPECT_EQ(ship_->reported[0], std::string(c.item) + " 10 1");
    // Far above either maximum, to show that damage stops at the maximum. Two pilots and two ships
    // are added in a known order, and the ones added last are expected as the killers.
    DamageInfo lethal = DirectDose(500.0f);
    lethal.AddInvolved(pilotA);
    lethal.AddInvolved(pilotB);
    lethal.AddSource(shipA);
    lethal.AddSource(shipB);
    Hit(lethal);
    EXPECT_EQ(health_->Damage(), health_->MaxHealth()) << "never above the maximum";
    EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kDestroyed);
    EXPECT_EQ(health_->GetHealth(), 0.0f);
    EXPECT_EQ(health_->KillerPilot(), pilotB);
    EXPECT_EQ(health_->KillerShip(), shipB);
    if (c.notice != nullptr) {
      ASSERT_EQ(ship_->posted.size(), 1u);
      EXPECT_EQ(ship_->posted[0], c.notice);
    } else {
      EXPECT_TRUE(ship_->posted.empty());
    }
    ASSERT_EQ(ship_->effects.size(), 1u);
    EXPECT_EQ(ship_->effects[0], "SparksA");
    EXPECT_EQ(ship_->effectStart, 0.2f);
    EXPECT_EQ(ship_->effectVx, 3.0f) << "moving with the ship";
    // A destroyed module takes no more doses and is destroyed only once;
    // neither the lethal dose nor later ones reach the tally.
    Hit(DirectDose(5.0f));
    // Health 0 asks for full damage again, a second way into the destroyed state besides a dose.
    // It must not post, create an effect or report anything a second time.
    health_->SetHealth(0.0f);
    EXPECT_EQ(ship_->reported.size(), 1u);
    EXPECT_EQ(ship_->posted.size(), c.notice != nullptr ? 1u : 0u);
    EXPECT_EQ(ship_->effects.size(), 1u);
    EXPECT_TRUE(module_.IsLive()) << "destroyed action 0 keeps the module";
    // Repairs bring it back below destroyed.
    health_->Repair(10.0f);
    // Ten points back leave 90 of 100, or 40 of 50 for Keyed. Those are fractions of 0.9 and 0.8,
    // both in the badly damaged range.
    EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kBadlyDamaged);
  }
}

TEST_F(ModuleHealthTest, DestroyedActionOneReplacesTheModuleWhereTheRackAcceptsTheItemElseKillsIt) {
  // Each of the first four cases differs in one condition for a replacement: the rack's answer, an
  // item name the pack does not contain, or no name at all. The last one has everything a
  // replacement needs except the action.
  const struct {
    const char* what;
    uint8_t action;
    const char* replacement;
    bool rackAccepts;
    const char* replaced;  // empty: not replaced
    bool killed;
  } cases[] = {
      {"replaced", 1, "Bare", true, "3 Bare", false},    {"the rack refuses", 1, "Bare", false, "", true},
      {"an unknown item", 1, "Nothing", true, "", true}, {"no replacement named", 1, nullptr, true, "", true},
      {"action 0 keeps it", 0, "Bare", true, "", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Settings settings;
    settings.action = c.action;
    settings.replacement = c.replacement;
    Module("Quiet", settings);
    ship_->rackAccepts = c.rackAccepts;
    // Exactly the maximum is already enough: 100 of 100 is a fraction of 1, which counts as
    // destroyed.
    Hit(DirectDose(100.0f));
    EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kDestroyed);
    EXPECT_EQ(ship_->replaced, c.replaced);
    if (*c.replaced != '\0') {
      EXPECT_EQ(ship_->fitAsked, "Bare in Armour");
    }
    // A kill takes effect during the object system's passes and not inside Hit(). A killed module
    // ends the loop early; one that is kept has to live through all 20 passes.
    for (int i = 0; i < 20 && module_.IsLive(); ++i) system_->RunPass(0.016f);
    EXPECT_EQ(module_.IsLive(), !c.killed);
  }
}

TEST_F(ModuleHealthTest, DosesAreDroppedOrHandedOnAsTheShipAndTheDoseSay) {
  const struct {
    const char* what;
    int32_t viewMode;
    bool shipDestroyed;
    bool direct;
    float damage;
    size_t handed;
  } cases[] = {
      {"a direct dose", 0, false, true, 7.0f, 0},
      {"view mode 1", 1, false, true, 0.0f, 0},
      {"a destroyed ship", 0, true, true, 0.0f, 0},
      {"not direct: to the defence system", 0, false, false, 0.0f, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Module("Plating");
    // The ship's state is changed between creating the module and the hit, so the component has to
    // ask the ship when the dose arrives.
    ship_->viewMode = c.viewMode;
    ship_->destroyed = c.shipDestroyed;
    DamageInfo dose = DirectDose(7.0f);
    dose.isDirect = c.direct;
    Hit(dose);
    EXPECT_EQ(health_->Damage(), c.damage);
    // Fatal on purpose, because the entry at index 0 is read below and exists only if the count is
    // right.
    ASSERT_EQ(ship_->handed.size(), c.handed);
    if (c.handed != 0) {
      EXPECT_EQ(ship_->handed[0], 7.0f);
      EXPECT_EQ(ship_->handedModule, module_) << "with the module that is not destroyed";
    }
  }
}

TEST_F(ModuleHealthTest, AddedDosesAreAppliedInBatchesOfOnePerFifthOfASecond) {
  Module("Plating");
  // 0.0005 a hit waits until an amount reaches 0.001, then goes at the
  // next 0.2 s boundary (continuous damage is not direct: it is handed to
  // the ship's defence system).
  health_->AddDose(DirectDose(0.0005f), oSymbolTable::kInvalidSymbol);
  // The 0.2 s boundary is passed, but 0.0005 is below the 0.001 an amount needs, so nothing is
  // handed on. The 0.05 s beyond the boundary is carried over, and the next steps count on it.
  health_->Update(0.25f);
  EXPECT_TRUE(ship_->handed.empty()) << "below the threshold it stays pending";
  EXPECT_FLOAT_EQ(health_->PendingDose().amounts[0], 0.0005f);
  health_->AddDose(DirectDose(0.0005f), oSymbolTable::kInvalidSymbol);
  health_->Update(0.1f);  // 0.05 + 0.1: not yet
  EXPECT_TRUE(ship_->handed.empty());
  // 0.05 carried over plus 0.1 plus 0.05 reaches 0.2 s, and the two halves now add up to 0.001.
  // Both conditions hold, so the two hits arrive as one dose and the pending dose is emptied.
  health_->Update(0.05f);
  ASSERT_EQ(ship_->handed.size(), 1u);
  EXPECT_FLOAT_EQ(ship_->handed[0], 0.001f);
  EXPECT_EQ(health_->PendingDose().Total(), 0.0f);
  // A frame of 1 s applies one batch, not five.
  health_->AddDose(DirectDose(3.0f), oSymbolTable::kInvalidSymbol);
  health_->Update(1.0f);
  health_->AddDose(DirectDose(2.0f), oSymbolTable::kInvalidSymbol);
  // Counted after the next dose has been added but before another update. It shows both that the
  // one-second frame gave a single batch and that AddDose() itself hands nothing over.
  ASSERT_EQ(ship_->handed.size(), 2u);
  health_->Update(0.0f);  // 0.8 s left over: the next batch at once
  ASSERT_EQ(ship_->handed.size(), 3u);
  EXPECT_FLOAT_EQ(ship_->handed[2], 2.0f);
}

TEST_F(ModuleHealthTest, TheFramePassKeepsBatchingFrameAfterFrame) {
  Module("Plating");
  // Frames run through the global hub and not by calling Update(), so this covers the component's
  // subscription too. Three frames of 0.1 s are longer than the 0.2 s interval, so every group of
  // three crosses at least one boundary, and groups with nothing pending must add no entry.
  float dt = 0.1f;
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
  health_->AddDose(DirectDose(4.0f), oSymbolTable::kInvalidSymbol);
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
  health_->AddDose(DirectDose(6.0f), oSymbolTable::kInvalidSymbol);
  for (int frame = 0; frame < 3; ++frame) gFrameUpdateHub.Run(&dt);
  EXPECT_EQ(ship_->handed, (std::vector<float>{4.0f, 6.0f}));
}

TEST_F(ModuleHealthTest, CorrosionFallsByTheFrameTimeAndNeverBelowZero) {
  Module("Plating");
  *health_->CorrosionLevel() = 0.5f;
  // The level falls by one per second: 0.5 less 0.2 leaves 0.3. The one-second update that follows
  // would take it to -0.7, so it has to stop at 0.
  health_->Update(0.2f);
  EXPECT_FLOAT_EQ(health_->Corrosion(), 0.3f);
  health_->Update(1.0f);
  EXPECT_EQ(health_->Corrosion(), 0.0f);
}

TEST_F(ModuleHealthTest, ADestroyedModuleThatDestroysItsShipTellsTheShipEveryFrame) {
  for (const bool flag : {true, false}) {
    SCOPED_TRACE(flag);
    Module("Plating", {{}, 0, flag});
    health_->Update(0.016f);
    EXPECT_EQ(ship_->destroyedCalls, 0) << "not while the power state is not Destroyed";
    const GameObjectHandle killer = Live("Killer", {});
    DamageInfo lethal = DirectDose(100.0f);
    lethal.AddSource(killer);
    Hit(lethal);
    // The lethal hit sets the component's health state, but the power state belongs to the fake
    // and has to be changed by hand. It is the power state that starts the calls to the ship.
    parts_->state = IModulePowerState::kDestroyed;
    health_->Update(0.016f);
    health_->Update(0.016f);
    // Two updates give two calls, so the ship is told again on each frame and not just on the
    // first. Without the setting it is never told, although the module is just as destroyed.
    EXPECT_EQ(ship_->destroyedCalls, flag ? 2 : 0);
    if (flag) {
      EXPECT_EQ(ship_->killerShip, killer);
    }
  }
}

// Every change of the fraction is a step over the maximum (100 here): the
// module keeps the largest above its ship's threshold, repairs included,
// until it is destroyed.
TEST_F(ModuleHealthTest, TheModuleKeepsItsLargestDamageStepAboveTheShipsThreshold) {
  const struct {
    const char* hull;  // null: the ship has no item
    float threshold;   // what the hull's record reads as (0: none)
  } hulls[] = {{"Hull", 0.002f}, {"ShortHull", 0.0f}, {nullptr, 0.0f}};
  // The steps build on each other: damage runs 10, 40, 65, 15 and then the maximum. A step is the
  // change of the fraction divided by the maximum, so 30 points are 0.3, and 0.3 over 100 is
  // 0.003.
  const struct {
    const char* what;
    float dose;     // below 0: a repair of that much
    float largest;  // with the threshold; 0 without one
  } steps[] = {
      {"0.1 is a step of 0.001, below the threshold", 10.0f, 0.0f},
      {"0.3 more is a step of 0.003", 30.0f, 0.003f},
      {"a smaller step above the threshold is not kept", 25.0f, 0.003f},
      {"a repair of 0.5 is a step of 0.005", -50.0f, 0.005f},
      {"destruction starts again at 0", 500.0f, 0.0f},
  };
  for (const auto& h : hulls) {
    SCOPED_TRACE(h.hull != nullptr ? h.hull : "no item");
    Module("Quiet");
    if (h.hull != nullptr) {
      // The ship gets its item after the module has gone live, so the threshold cannot have been
      // taken from the item at creation.
      ship_->shipItem = database_->FindItem(h.hull);
      ASSERT_FALSE(ship_->shipItem.IsEmpty());
      float read = 0.0f;
      EXPECT_EQ(ShipItemRecord::ReadDamageStepThreshold(ship_->shipItem, &read), h.threshold > 0.0f);
      if (h.threshold > 0.0f) {
        EXPECT_EQ(read, h.threshold);
      }
    }
    for (const auto& s : steps) {
      SCOPED_TRACE(s.what);
      // The sign picks the call, since a repair is written as a negative dose in the table.
      // Repairs count by the size of their change, which is why 50 points back give 0.005.
      if (s.dose >= 0.0f) {
        Hit(DirectDose(s.dose));
      } else {
        health_->Repair(-s.dose);
      }
      // Without a threshold, 0 is expected after every step. No threshold means that no step is
      // kept, not that all of them are.
      EXPECT_NEAR(health_->LargestStep(), h.threshold > 0.0f ? s.largest : 0.0f, 1e-6f);
    }
    EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kDestroyed);
  }
}

TEST_F(ModuleHealthTest, TheItemsMaximumComesAfterThePublishedDamageAndABadMaximumIsKept) {
  Module("Bare");  // no health block: the maximum stays 1
  EXPECT_EQ(health_->MaxHealth(), 1.0f);
  // Against a maximum of 1, half a point is already a fraction of 0.5, which would be 0.005 with
  // the maximum of Plating.
  Hit(DirectDose(0.5f));
  EXPECT_EQ(health_->GetHealthState(), IModuleHealth::kDamaged);
  EXPECT_FLOAT_EQ(*health_->DamageParameter(), 0.5f);
}

TEST_F(ModuleHealthTest, AReceivedDamageThatIsNotFiniteIsIgnoredWithALogLine) {
  Module("Plating");
  // Gives the module a damage of 25 first, so there is a real value that a bad one could
  // overwrite.
  health_->SetHealth(0.75f);
  ReportChannel channel;
  // The channel and the capture are locals of this test, so the previous channel is kept here and
  // put back before they go out of scope.
  ReportChannel* const before = GetReportChannel();
  InstallReportChannel(&channel);
  ReportCapture capture;
  ASSERT_TRUE(channel.SetCapture(&capture));
  const float cases[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 40.0f};
  for (const float received : cases) {
    *health_->SentDamageVariable() = received;
    // Stands in for a network update: the value is written where a received one would be, then the
    // component is told. The bad values come first, so the finite 40 also shows that ignoring them
    // does not block later updates.
    health_->OnVariablesReceived();
  }
  InstallReportChannel(before);
  // Two of the three values are not finite, and each gives one report line; the finite one must
  // give none.
  EXPECT_EQ(capture.Count(), 2u);
  EXPECT_EQ(health_->Damage(), 40.0f) << "the finite value is taken";
  EXPECT_FLOAT_EQ(*health_->DamageParameter(), 0.4f);
}

TEST_F(ModuleHealthTest, AMirrorForwardsToItsTargetModuleAndCopiesItsStateAndDamage) {
  Module("Plating");
  // Byte 17: the target is the parent object.
  std::string settings(18, '\0');
  // The string is 18 bytes long, so this is its last byte. The parent itself is the last argument
  // to Live() below, here the module.
  settings[17] = 1;
  const GameObjectHandle part =
      Live("Part", {{"MirrorParams", ""}, {ModuleHealthMirrorComponent::kClassName, settings}}, module_);
  // No parent and no settings, so this mirror has nothing to forward to and serves as the
  // counterpart in the checks below.
  const GameObjectHandle loose = Live("Loose", {{"MirrorParams", ""}, {ModuleHealthMirrorComponent::kClassName, ""}});
  auto* mirror = static_cast<ModuleHealthMirrorComponent*>(part.GetInterfacePlain<IModuleHealthMirror>());
  auto* alone = static_cast<ModuleHealthMirrorComponent*>(loose.GetInterfacePlain<IModuleHealthMirror>());
  ASSERT_NE(mirror, nullptr);
  ASSERT_NE(alone, nullptr);
  EXPECT_TRUE(mirror->HasTarget());
  EXPECT_FALSE(alone->HasTarget());

  // Without a target: a whole module, and doses go nowhere.
  HitRecord hit;
  alone->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), DirectDose(30.0f),
                     oSymbolTable::kInvalidSymbol, hit);
  // The update must also run without a target, and it leaves the answers of a whole module in
  // place.
  alone->Update(0.016f);
  EXPECT_EQ(alone->GetHealth(), 1.0f);
  EXPECT_EQ(alone->GetRepairNeeded(), 0.0f);
  EXPECT_EQ(alone->GetHealthState(), IModuleHealth::kIntact);
  EXPECT_EQ(health_->Damage(), 0.0f);

  // Through the mirror to the module; the mirror shows it after its update.
  mirror->ApplyDoseAt(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), DirectDose(70.0f),
                      oSymbolTable::kInvalidSymbol, hit);
  EXPECT_EQ(health_->Damage(), 70.0f);
  // Health and needed repair come from the target at once, 30 of 100 left and 70 to repair. The
  // state and the parameter are the mirror's own copies and still say intact and 0 until Update()
  // runs.
  EXPECT_FLOAT_EQ(mirror->GetHealth(), 0.3f);
  EXPECT_EQ(mirror->GetRepairNeeded(), 70.0f);
  EXPECT_EQ(mirror->GetHealthState(), IModuleHealth::kIntact);
  EXPECT_EQ(*mirror->DamageParameter(), 0.0f);
  mirror->Update(0.016f);
  EXPECT_EQ(mirror->GetHealthState(), IModuleHealth::kBadlyDamaged);
  EXPECT_FLOAT_EQ(*mirror->DamageParameter(), 0.7f);
  // A mirror's own repairs and setter leave the module alone.
  mirror->RepairFully();
  mirror->Repair(10.0f);
  mirror->SetHealth(1.0f);
  EXPECT_EQ(health_->Damage(), 70.0f);
  EXPECT_FALSE(mirror->KillerShip().IsSet());
}

// What the drive asks of its module's health: whether the module is out of
// its "Fine" malfunction state, and a use roll when it activates; a mirror
// answers for its target, and without one for a module that is fine.
TEST_F(ModuleHealthTest, TheModulesMalfunctionStateAndItsUsesGoThroughItsMalfunctions) {
  Module("Plating");
  std::string settings(18, '\0');
  settings[17] = 1;
  const GameObjectHandle part =
      Live("Part", {{"MirrorParams", ""}, {ModuleHealthMirrorComponent::kClassName, settings}}, module_);
  const GameObjectHandle loose = Live("Loose", {{"MirrorParams", ""}, {ModuleHealthMirrorComponent::kClassName, ""}});
  auto* mirror = static_cast<ModuleHealthMirrorComponent*>(part.GetInterfacePlain<IModuleHealthMirror>());
  auto* alone = static_cast<ModuleHealthMirrorComponent*>(loose.GetInterfacePlain<IModuleHealthMirror>());
  ASSERT_NE(mirror, nullptr);
  ASSERT_NE(alone, nullptr);
  for (const bool malfunctioning : {false, true}) {
    SCOPED_TRACE(malfunctioning);
    parts_->malfunctioning = malfunctioning;
    EXPECT_EQ(health_->IsMalfunctioning(), malfunctioning);
    EXPECT_EQ(mirror->IsMalfunctioning(), malfunctioning);
    EXPECT_FALSE(alone->IsMalfunctioning());
  }
  // A flag value of 1 makes the roll forced, and the amount is passed on unchanged as the factor.
  // An amount that is not a number must cause no roll at all.
  const struct {
    int32_t kind;
    float amount;
    int32_t flags;
    bool rolled;
    bool forced;
  } uses[] = {{2, 1.0f, 0, true, false}, {2, 0.5f, 1, true, true}, {2, std::nanf(""), 0, false, false}};
  for (const auto& u : uses) {
    SCOPED_TRACE(u.amount);
    // Every use is reported once to the module and once through its mirror. Clearing the rolls in
    // between means a mirror that reported twice, or not at all, is noticed.
    for (IModuleHealth* through : {static_cast<IModuleHealth*>(health_), static_cast<IModuleHealth*>(mirror)}) {
      parts_->rolls.clear();
      through->ReportActivation(u.kind, u.amount, u.flags);
      ASSERT_EQ(parts_->rolls.size(), u.rolled ? 1u : 0u);
      // With no roll recorded there is no first entry, so the checks below have to be skipped.
      if (!u.rolled) continue;
      EXPECT_EQ(parts_->rolls[0].kind, IMalfunctions::kUse);
      EXPECT_EQ(parts_->rolls[0].factor, u.amount);
      EXPECT_EQ(parts_->rolls[0].forced, u.forced);
    }
  }
  parts_->rolls.clear();
  alone->ReportActivation(2, 1.0f, 0);
  EXPECT_TRUE(parts_->rolls.empty());
}

// With a transport, so that modules can be held by other machines.
class ModuleHealthPeerTest : public ModuleHealthTest {
 protected:
  // The base comes first because it starts the object system whose context the transport is
  // attached to. The transport is bound to the loopback interface and must have started before it
  // is attached.
  void SetUp() override {
    ModuleHealthTest::SetUp();
    replicated_ = true;
    transport_.SetBindAddress(0x7F000001u);
    ASSERT_TRUE(transport_.Start());
    context_->AttachTransport(transport_);
  }
  // The handles are dropped first, and a few passes let the object system finish with the objects
  // while the transport is still attached. Only then is the transport detached and the base torn
  // down.
  void TearDown() override {
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    context_->DetachTransport();
    ModuleHealthTest::TearDown();
  }
  // The machine is known to the transport by its address alone, and nothing has to be listening
  // there. Different ports give the tests different machines.
  oNet2::MachineHandle Remote(uint16_t port) {
    return transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, port));
  }
  oNet2::Transport transport_{NetworkConfig{}};
};

TEST_F(ModuleHealthPeerTest, OffItsAuthorityADoseIsSentAndItsAuthorityMayStillSendOne) {
  Module("Plating");
  const oNet2::MachineHandle holder = Remote(40011);
  const oNet2::MachineHandle stranger = Remote(40012);
  // Authority is changed directly on the network record, without any message. The component learns
  // of it in OnAuthorityChecked(), so both lines are needed before IsAuthority() can be relied on.
  module_.Record()->SetAuthorityMachine(holder);
  health_->OnAuthorityChecked();
  EXPECT_FALSE(health_->IsAuthority());
  // The machine holding authority is remembered, and the two judgements below compare the sender
  // of a dose with exactly this handle.
  EXPECT_EQ(health_->PeerView().formerAuthority, holder);
  Hit(DirectDose(30.0f));
  EXPECT_EQ(health_->Damage(), 0.0f) << "applied on the authority only";
  // After a hand-over here, a dose the module's own authority sends on is
  // taken though it names nothing that machine holds; a stranger's is not.
  DamageInfo forwarded = DirectDose(30.0f);
  // The dose names no pilot or ship, so the sender is the only thing that can speak for it. The
  // holder matches the remembered authority and is accepted; for the other machine the same dose
  // is refused.
  EXPECT_EQ(JudgePeerDose(forwarded, DoseFault::kNone, holder, health_->PeerView().formerAuthority),
            PeerDoseRefusal::kNone);
  EXPECT_EQ(JudgePeerDose(forwarded, DoseFault::kNone, stranger, health_->PeerView().formerAuthority),
            PeerDoseRefusal::kUnrelatedSender);
}

TEST(ModuleHealthArguments, EffectsAndVectorsThatAreNotFiniteRefuseTheCall) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    DamageAmounts effects;
    ModuleHitVector vector;
    bool effectsRead, vectorRead;
  } cases[] = {
      {"sound", {{1.0f, 2.0f, 0.0f, 0.0f, 0.5f}}, {1.0f, -2.0f, 3.0f}, true, true},
      {"a NaN effect", {{0.0f, nan, 0.0f, 0.0f, 0.0f}}, {0.0f, 0.0f, 0.0f}, false, true},
      {"an infinite vector", {}, {0.0f, std::numeric_limits<float>::infinity(), 0.0f}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Sixteen 32-bit words are the 512 bits given to both streams, which share this buffer: the
    // writer fills it and the reader starts again at its beginning.
    uint32_t words[16] = {};
    oBitStream out(words, 512);
    RemoteArgument<DamageAmounts>::Write(out, c.effects);
    RemoteArgument<ModuleHitVector>::Write(out, c.vector);
    oBitStream in(words, 512);
    DamageAmounts effects;
    ModuleHitVector vector;
    EXPECT_EQ(RemoteArgument<DamageAmounts>::Read(in, effects), c.effectsRead);
    // The vector is read even when the effects before it were refused. The NaN case expects it to
    // succeed, so a refused read must still move past its own bits and leave the stream at the
    // vector.
    EXPECT_EQ(RemoteArgument<ModuleHitVector>::Read(in, vector), c.vectorRead);
    if (c.effectsRead) {
      // Compares the bytes of the values and not the numbers with a tolerance, so the amounts have
      // to come through the stream bit for bit.
      EXPECT_EQ(std::memcmp(effects.values, c.effects.values, sizeof(effects.values)), 0);
    }
    if (c.vectorRead) {
      EXPECT_EQ(vector.y, c.vector.y);
    }
  }
}

}  // namespace module_health_test
