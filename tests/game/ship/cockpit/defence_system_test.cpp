// The defence system on a ship object with a ship item of base hull
// strength 100: the armour in force, hull integrity and repair, timed
// marks, the gathering of small hits, the hull damage model (shields,
// bypass, vulnerability, piercing, near death, destruction and its
// immunity), the peer's call with vectors that are not finite, and the
// shield registry (pairing, sides by module name, focus, notices).
#include "game/ship/cockpit/defence_system.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/input/input_control_table.h"
#include "engine/input/input_manager_interface.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/object_factory.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/replication/session.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/interfaces/camera_control.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/damage_regions.h"
#include "game/interfaces/damage_report.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_identity.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/repair.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/ship_shield.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/unit_controller.h"
#include "game/ship/cockpit/fire_groups_manager.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "game/weapons/ship_shield_zones.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/ship/cockpit/test_ship_item.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/wait_until.h"

namespace defence_test {

using ship_item_test::TestItem;

// The ship's side: its item, immunity, class, destruction and kill credit,
// and its location (the identity, or turned a quarter about y).
class Hull final : public ComponentBase, public ISpaceShip, public ILocation {
 public:
  static constexpr const char* kClassName = "DefenceTestHull";
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // Every hull answers with the same static item, so a test that makes several ships gives them
  // one shared ship item.
  ItemHandle GetShipItem() const override { return item; }
  // The tests use 0 for no immunity, 1 for a hull that ignores hits, and 2 for one that loses its
  // health but is not destroyed when the local player flies it.
  int32_t GetDamageImmunity() const override { return immunity; }
  int32_t GetShipClass() const override { return shipClass; }
  // Destruction is just counted and the object stays live, so a test can hit the wreck again and
  // see that no second call comes.
  void Destroy() override { ++destroyed; }
  void CreditKill(const GameObjectHandle& first, const GameObjectHandle& attacker) override {
    credited.push_back({first, attacker});
  }
  // The transform is a plain field, so a test can move the ship after it has gone live and see
  // hits and effects follow.
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  // Being static, the item is in place before a hull object exists. It also outlives each fixture,
  // so BeforeArenaStops has to empty it before the item behind it is released.
  static ItemHandle item;
  int32_t immunity = 0;
  int32_t shipClass = 0;
  int destroyed = 0;
  std::vector<std::pair<GameObjectHandle, GameObjectHandle>> credited;
  oMatrix44 transform = oMatrix44::Identity();
};
ItemHandle Hull::item;

// The ship's faction membership (records the hostile acts it is told of).
class ShipFaction final : public ComponentBase, public RecordingFactionMember {
 public:
  static constexpr const char* kClassName = "DefenceTestFaction";
  ShipFaction(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The cast names the IFactionMember base, which this class has by way of
    // RecordingFactionMember.
    RegisterInterface<IFactionMember>(registry, static_cast<IFactionMember*>(this), clearing);
  }
};

// The ship's crime and law: the bounty on it, in all jurisdictions.
class ShipLaw final : public ComponentBase, public ICrimeAndLaw {
 public:
  static constexpr const char* kClassName = "DefenceTestLaw";
  ShipLaw(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
  }
  // The bounty is shared by all ships and read when a kill is settled, so a test sets it before
  // the hit and not per object.
  uint64_t GetTotalBounty() const override { return bounty; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  static uint64_t bounty;
};
uint64_t ShipLaw::bounty = 0;

// An attacking ship's unit controller, with the pilot it is given.
class AttackerUnit final : public ComponentBase, public IUnitController {
 public:
  static constexpr const char* kClassName = "DefenceTestAttackerUnit";
  AttackerUnit(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IUnitController>(registry, this, clearing);
  }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  // The pilot is a bare pointer that this class does not own. Whoever sets it has to clear it
  // before the pilot goes out of scope.
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot* p) override { pilot = p; }
  void ClearPilot() override { pilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  IAIPilot* pilot = nullptr;
};

// The tally of the local player's damage: each report as it came.
class DamageReports final : public IDamageReportService {
 public:
  struct Report {
    ItemHandle item;
    float amount;
    std::vector<GameObjectHandle> involved;
  };
  // The involved objects are copied into a vector, so a report can be compared after the caller's
  // array is gone. The item handle is kept too, which ties the report to the life of the item.
  void RecordDamage(const ItemHandle& item, float amount, const oArray<GameObjectHandle>& involved) override {
    reports.push_back({item, amount, std::vector<GameObjectHandle>(involved.begin(), involved.end())});
  }
  std::vector<Report> reports;
};

// A module object: an armour module (its item), a shield (IShipShield with
// a receiver that records its hits, IShieldEmitter, a module name), a
// shield generator, and a repairable module; as its data says.
struct PartData {
  // This flag decides whether the part registers the two shield interfaces. A part with both flags
  // false still answers as a module, a repairable and a damageable.
  bool shield = false;
  bool generator = false;
  // The pointer is stored as it is, so the text must outlive the part; the tests pass string
  // literals.
  const char* name = "";
  float strength = 0.0f;
};

class Part final : public ComponentBase,
                   public IModule,
                   public IShipShield,
                   public IShieldEmitter,
                   public IShieldGenerator,
                   public IModuleIdentity,
                   public IRepairable,
                   public IModulePower,
                   public IDamageable {
 public:
  static constexpr const char* kClassName = "DefenceTestPart";
  // The data is dereferenced without a null check, so each prototype that uses this class has to
  // supply a PartData block, even if it holds just the defaults.
  Part(GameObject* owner, const void* data) : ComponentBase(owner, data), data_(*static_cast<const PartData*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
    RegisterInterface<IModuleIdentity>(registry, this, clearing);
    RegisterInterface<IRepairable>(registry, this, clearing);
    RegisterInterface<IDamageable>(registry, this, clearing);
    RegisterInterface<IModulePower>(registry, this, clearing);
    // A role is offered by registering its interface, so an armour part built from default data
    // cannot be found as a shield or a generator.
    if (data_.shield) {
      RegisterInterface<IShipShield>(registry, this, clearing);
      RegisterInterface<IShieldEmitter>(registry, this, clearing);
    }
    if (data_.generator) RegisterInterface<IShieldGenerator>(registry, this, clearing);
  }
  // IModule.
  ItemHandle GetItem() const override { return item; }
  // IShipShield.
  IDamageable* GetDamageReceiver() override { return this; }
  // The level and the broken flag are set directly by the tests. They are separate from the values
  // handed to SetShieldValues, which the defence system keeps for itself.
  float GetLevel() const override { return level; }
  bool IsBroken() const override { return broken; }
  void TakeImpact(const oVector4&, const oVector4&, float strength) override { impacts.push_back(strength); }
  // IShieldEmitter.
  void SetGenerator(const GameObjectHandle& generator) override { told.push_back(generator); }
  // IShieldGenerator: a record whose soak capacity is three times the
  // strength and whose limit reference is the strength.
  float GetStrength() const override { return data_.strength; }
  // The record is filled anew on each call, which is why it is a mutable member in a const method,
  // and the pointer stays valid as long as the part. A strength of 90 gives a capacity of 270, a
  // window of 2 and a limit reference of 90.
  const ShieldGeneratorData* GetData() const override {
    record_.region.capacity = 3.0f * data_.strength;
    record_.region.window = 2.0f;
    record_.limitReference = data_.strength;
    return &record_;
  }
  // IModuleIdentity.
  oStringA GetModuleName() const override { return oStringA(data_.name); }
  // IModulePower.
  bool IsFunctional() const override { return true; }
  bool IsEnabled() const override { return enabled; }
  // IRepairable.
  bool NeedsRepair() const override { return true; }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override { ++repairs; }
  oStringA GetNameKey() const override { return oStringA(); }
  bool RequiresReactivation() const override { return false; }
  // IDamageable: the hits it takes.
  void ToLocal(oVector4*, oVector4*) const override {}
  IDamageable* GetSubReceiver(const oVector4&) override { return nullptr; }
  void ApplyDoseAt(const oVector4&, const oVector4&, const oVector4&, const DamageInfo& dose, uint16_t,
                   HitRecord&) override {
    // Just the total of the dose is kept, so a test can tell that a shield got the amount before
    // any hull multiplier: 4 points arrive as 4, not as 8.
    hits.push_back(dose.Total());
  }
  void AddDose(const DamageInfo&, uint16_t) override {}
  bool IsLocalPlayers() const override { return false; }

  ItemHandle item;
  float level = 1.0f;
  bool broken = false;
  bool enabled = true;
  std::vector<float> hits;
  std::vector<float> impacts;
  // One entry is added for each SetGenerator call, so the length shows how often a shield was told
  // and not just what it was told last.
  std::vector<GameObjectHandle> told;
  mutable ShieldGeneratorData record_;
  int repairs = 0;

 private:
  PartData data_;
};

// The ship's module slots (IModuleProvider): the modules it is given.
class Rack final : public ComponentBase, public IModuleProvider {
 public:
  static constexpr const char* kClassName = "DefenceTestRack";
  Rack(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, this, clearing);
  }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(modules.size()); }
  GameObjectHandle ModuleInSlot(uint32_t index) const override {
    // An index past the end gives an empty handle instead of reading beyond the vector. The
    // handles in the vector may belong to objects that are not live, which RepairAll has to cope
    // with.
    return index < modules.size() ? modules[index] : GameObjectHandle();
  }

  std::vector<GameObjectHandle> modules;
};

// The component's record: the 8-byte header, the eleven numbers, the two
// name pointers.
struct Record {
  // The sizes add up as 8 bytes of header, eleven values of 4 bytes each, which is 44, and two
  // names of 4 bytes each, 60 in all.
  uint8_t header[8] = {};
  DefenceSystemSettings values;
  // Each name is a 32-bit offset into the resource arena, as Text returns it, and not a native
  // pointer. That keeps the field at 4 bytes whatever the pointer size.
  uint32_t frontName = 0;
  uint32_t rearName = 0;
};
// The component is given the record as raw bytes with its size, so padding or a changed field
// would shift every value after it. This stops the build instead.
static_assert(sizeof(Record) == 60, "the settings record");

// Only the kinetic amount is set; every other field keeps the default of DamageInfo.
DamageInfo Kinetic(float amount) {
  DamageInfo hit;
  hit.Amount(DamageKind::Kinetic) = amount;
  return hit;
}

// Hits are told apart by the Z part of their direction: +1 is taken by the front shield, side 1,
// and -1 by the rear shield, side 0.
const oVector4 kFrontHit(0.0f, 0.0f, 1.0f, 0.0f);
const oVector4 kRearHit(0.0f, 0.0f, -1.0f, 0.0f);

class DefenceSystemTest : public ship_test::ShipWorld {
 protected:
  // The symbol table and the module come up on top of the running world, because the names below
  // need the arena. The record is filled here with values that a test may still change until it
  // calls MakeShip.
  void SetUp() override {
    ShipWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);  // the named values
    ShipCockpitModule::StartUp();
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    shipItem_ = std::make_unique<TestItem>("TestShip", 182, 0);
    // With a strength of 100, hull points and percent are the same number. A kinetic hit of 10,
    // doubled because no armour is fitted, leaves 0.8 of the health.
    shipItem_->SetShipFloat(DefenceSystem::kHullStrengthWord, 100.0f);
    Hull::item = shipItem_->Handle();
    record_.values.killCreditWindow = 10.0f;
    record_.values.wearDamageFactor = 1.0f;
    record_.frontName = Text("FrontShield");
    record_.rearName = Text("RearShield");
  }
  // The world goes first, while the module and the symbol table are still there. The release at
  // the end pairs with the Acquire in SetUp.
  void TearDown() override {
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }
  // Items and text blocks live in the arena, so whatever refers to them has to go while the arena
  // still runs. The static handle is emptied first, since nothing else would drop it at the end of
  // the test.
  void BeforeArenaStops() override {
    Hull::item = ItemHandle();
    // The reports hold handles of the items: they go first.
    reports_.reports.clear();
    armourItems_.clear();
    shipItem_.reset();
    for (void* block : texts_) ResourceArena::Get()->Free(block);
  }
  uint32_t Text(const char* text) {
    // The extra byte holds the terminating zero that strcpy writes. The block is remembered in
    // texts_ because the record keeps a mere offset, which frees nothing.
    char* block = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(text) + 1));
    std::strcpy(block, text);
    texts_.push_back(block);
    return ResourceArena::Get()->OffsetOf(block);
  }
  // Each call builds a new ship and points ship_, hull_ and defence_ at it, so a test can loop
  // over cases with full health each time. Settings in record_, extras_ and withFaction_ have to
  // be in place before the call, since the prototype is put together here.
  void MakeShip(bool localPlayer = false) {
    ObjectPrototype& prototype = NewPrototype("Ship");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName)));
    if (withFaction_) {
      EXPECT_TRUE(prototype.AddComponent(oStringA(ShipFaction::kClassName)));
    }
    for (const char* extra : extras_) EXPECT_TRUE(prototype.AddComponent(oStringA(extra)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(Rack::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(GenericParamsComponent::kClassName)));
    EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    // The defence system is added by its class key and after the hull, control and rack, the
    // components whose interfaces it works with.
    EXPECT_TRUE(prototype.AddComponentByKey(DefenceSystem::kClassKey, &record_, sizeof record_));
    ship_ = MakeLive(prototype);
    hull_ = ComponentOf<Hull>(ship_);
    defence_ = ComponentOf<DefenceSystem>(ship_);
    ASSERT_NE(defence_, nullptr);
    // The local player counts as flying the ship when the local character and the pilot in the
    // ship control are the same object. Both are set after the ship is live.
    if (localPlayer) {
      GameObjectHandle pilot = MakeLive(NewPrototype("Pilot"));
      ComponentOf<ship_test::Neighbour>(ship_)->localCharacter = pilot;
      ship_.GetInterfacePlain<IShipControl>()->pilot = pilot;
    }
  }
  Part* MakePart(const PartData& data, GameObjectHandle* handle) {
    // The prototype is handed the address of this copy, so it is held in parts_ for the whole
    // test. The caller's argument may be a temporary.
    parts_.push_back(std::make_unique<PartData>(data));
    ObjectPrototype& prototype = NewPrototype("Part");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Part::kClassName), parts_.back().get(), sizeof(PartData)));
    *handle = MakeLive(prototype);
    return ComponentOf<Part>(*handle);
  }
  // An armour module whose record is the empty-stack record with changes.
  GameObjectHandle MakeArmour(const std::vector<std::pair<uint32_t, float>>& words) {
    // The item is kept in armourItems_ because the part just holds a handle to it. It is filled
    // and set on the part before the handle is returned, so PushArmour finds a complete record.
    armourItems_.push_back(std::make_unique<TestItem>("TestArmour", 0, 16));
    ArmourRecord record = ArmourRecord::EmptyStack();
    // Each pair is a word index and its value. The tests use word 0 as a factor on the hull
    // strength, word 9 as the kinetic multiplier and word 22 as the hardness. Words that are not
    // listed keep the empty-stack value, so a kinetic hit is still doubled unless word 9 is given.
    for (const auto& [word, value] : words) record.words[word] = value;
    armourItems_.back()->MakeArmour(record);
    GameObjectHandle handle;
    MakePart(PartData{}, &handle)->item = armourItems_.back()->Handle();
    return handle;
  }
  // Each frame is one run of hub A with the same step, so n frames advance the defence system's
  // timers by n x dt.
  void Frames(int n, float dt) {
    for (int i = 0; i < n; ++i) hubA_.Run(&dt);
  }
  // This is the direct way in: the hit is applied during the call and is not gathered as with
  // AddDose. The hit record is thrown away, and the position is the ship's origin, so just the
  // direction chooses the side.
  void Hit(const DamageInfo& hit, const oVector4& direction = kFrontHit) {
    HitRecord record;
    defence_->ApplyDoseAt(oVector4::Zero(), direction, oVector4::Zero(), hit, oSymbolTable::kInvalidSymbol, record);
  }

  SubscriberHub hubA_;
  bool withFaction_ = false;
  // These names are added to the prototype with no data block, so the classes have to accept null
  // data. A test fills the list before MakeShip.
  std::vector<const char*> extras_;  // further components of the ship
  // The tally is a fixture member and not a local, so it outlives the ships that report to it.
  // BeforeArenaStops empties it.
  DamageReports reports_;
  ship_test::NeighbourData player_{false, true, false};
  Record record_;
  std::vector<void*> texts_;
  std::unique_ptr<TestItem> shipItem_;
  std::vector<std::unique_ptr<TestItem>> armourItems_;  // kept while the modules live
  std::vector<std::unique_ptr<PartData>> parts_;
  GameObjectHandle ship_;
  Hull* hull_ = nullptr;
  DefenceSystem* defence_ = nullptr;
  ComponentType<Hull> hullType_{Hull::kClassName, 4};
  ComponentType<ShipFaction> factionType_{ShipFaction::kClassName, 4};
  ComponentType<ShipLaw> lawType_{ShipLaw::kClassName, 4};
  ComponentType<AttackerUnit> attackerUnitType_{AttackerUnit::kClassName, 4};
  ComponentType<Part> partType_{Part::kClassName, 20};
  ComponentType<Rack> rackType_{Rack::kClassName, 4};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
};

TEST_F(DefenceSystemTest, WithoutArmourEveryAmountIsDoubledAndTheHullKeepsItsStrength) {
  MakeShip();
  EXPECT_FLOAT_EQ(defence_->GetDamageTaken(), 0.0f);
  Hit(Kinetic(10.0f));
  // The hit of 10 is doubled to 20 points out of 100, so health falls to 0.8, and GetDamageTaken
  // gives the same loss in points rather than as a fraction.
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.8f);
  EXPECT_FLOAT_EQ(defence_->GetDamageTaken(), 20.0f);
  // The hit transform: identity rows from a zero direction would be kept;
  // a front hit's Z axis is its direction.
  oMatrix44 transform;
  defence_->GetLastHitTransform(&transform);
  EXPECT_FLOAT_EQ(transform.rows[2].z(), 1.0f);
}

TEST_F(DefenceSystemTest, TheTopArmourModuleIsInForceAndRemovingItPutsThePreviousBack) {
  MakeShip();
  GameObjectHandle first = MakeArmour({{0, 2.0f}, {9, 1.0f}});
  GameObjectHandle second = MakeArmour({{0, 4.0f}, {9, 0.5f}});
  // The order of the two pushes matters: the module pushed last is the one in force, and the one
  // below waits for its removal.
  defence_->PushArmour(first);
  defence_->PushArmour(second);
  EXPECT_FLOAT_EQ(defence_->Armour()->words[0], 4.0f);
  GameObjectHandle stranger = MakeArmour({});
  // Removing a module that was never pushed must leave the stack as it is, so both the count and
  // the module in force are unchanged.
  defence_->RemoveArmour(stranger);
  EXPECT_EQ(defence_->ArmourStack().size(), 2u);
  defence_->RemoveArmour(second);
  EXPECT_FLOAT_EQ(defence_->Armour()->words[0], 2.0f);
  // Strength 200, kinetic multiplier 1: 20 points are a tenth.
  Hit(Kinetic(20.0f));
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.9f);
  defence_->RemoveArmour(first);
  // With the stack empty again the record falls back to the empty-stack values, whose kinetic
  // multiplier is 2.
  EXPECT_FLOAT_EQ(defence_->Armour()->words[9], 2.0f);
}

TEST_F(DefenceSystemTest, RepairSetsTheHealthAndDropsThePendingHit) {
  MakeShip();
  defence_->AddDose(Kinetic(5.0f), oSymbolTable::kInvalidSymbol);
  // Repair sets the health to the fraction given and does not add to it: 0.25 of 100 leaves 75
  // points of damage. The gathered dose of 5 is dropped, or it would be taken from the hull that
  // was just repaired.
  defence_->Repair(0.25f);
  EXPECT_FLOAT_EQ(defence_->GetDamageTaken(), 75.0f);
  EXPECT_FLOAT_EQ(defence_->PendingHit().Total(), 0.0f);
  // SetDamage takes the fraction lost, so 0.4 leaves an integrity of 0.6.
  defence_->SetDamage(0.4f);
  EXPECT_FLOAT_EQ(defence_->GetIntegrity(), 0.6f);
  // This amount is in hull points and skips the armour multiplier: 30 of 100 points take 0.6 to
  // 0.3, where a doubled amount would have emptied the hull.
  defence_->ApplyDamage(30.0f);
  EXPECT_FLOAT_EQ(defence_->GetIntegrity(), 0.3f);
  // An amount far above what is left stops at 0 and does not go negative.
  defence_->ApplyDamage(1000.0f);
  EXPECT_FLOAT_EQ(defence_->GetIntegrity(), 0.0f);
  defence_->Restore();
  EXPECT_FLOAT_EQ(defence_->GetIntegrity(), 1.0f);
}

TEST_F(DefenceSystemTest, ATimedMarkLastsItsSecondsAndGoesOnceTheyAreNegative) {
  MakeShip();
  GameObjectHandle marked = MakeLive(NewPrototype("Marked"));
  defence_->AddTimedMark(marked, 0.5f);
  // Four steps of 0.125 s bring the half second to exactly 0, with no rounding as the values are
  // powers of two. A mark at 0 still counts; the fifth step takes it to -0.125 and removes it.
  Frames(4, 0.125f);
  EXPECT_TRUE(defence_->HasTimedMark(marked));
  Frames(1, 0.125f);
  EXPECT_FALSE(defence_->HasTimedMark(marked));
}

TEST_F(DefenceSystemTest, SmallHitsAreGatheredAndSentOncePerStepWhenAnAmountReachesTheThreshold) {
  MakeShip();
  // Below 0.001 in every kind: nothing is applied however long it waits.
  DamageInfo tiny;
  tiny.Amount(DamageKind::Kinetic) = 0.0004f;
  tiny.Amount(DamageKind::Thermic) = 0.0004f;
  defence_->AddDose(tiny, oSymbolTable::kInvalidSymbol);
  // Three steps of 0.15 s are longer than two gathering intervals of 0.2 s, so the dose had its
  // chance to be sent and was held back by its size.
  Frames(3, 0.15f);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  // A later hit lifts the kinetic amount over the threshold: the first
  // frame gathers, the second reaches 0.3 s, sends once and keeps 0.1 s.
  defence_->Repair(1.0f);
  defence_->AddDose(Kinetic(2.5f), oSymbolTable::kInvalidSymbol);
  Frames(1, 0.15f);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  Frames(1, 0.15f);
  // The 2.5 points are doubled to 5 of 100.
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.95f);
  // The interval is taken off the timer rather than setting it to zero: 0.30 - 0.20 leaves 0.10,
  // so uneven frames do not stretch the average interval.
  EXPECT_NEAR(defence_->AggregationTimer(), 0.1f, 1e-6f);
  EXPECT_FLOAT_EQ(defence_->PendingHit().Total(), 0.0f);
}

// Two weapons' doses with their own parameter words, and a repair between.
DamageInfo WeaponDose(int weapon) {
  // The two weapons differ in kinds, limit and all four modifiers, and just the second sets the
  // scale. A merge that mixed up or skipped one of these words would show in the comparison.
  DamageInfo dose;
  if (weapon == 0) {
    dose.Amount(DamageKind::Kinetic) = 0.5f;
    dose.limit = 40.0f;
    dose.modifiers[0] = 1.0f;
    dose.modifiers[1] = 0.3f;
    dose.modifiers[2] = 0.2f;
    dose.modifiers[3] = 0.1f;
  } else {
    dose.Amount(DamageKind::Thermic) = 0.25f;
    dose.Amount(DamageKind::Chemical) = 0.125f;
    dose.limit = 10.0f;
    dose.modifiers[0] = 2.0f;
    dose.modifiers[1] = 0.5f;
    dose.modifiers[2] = 0.4f;
    dose.modifiers[3] = 0.3f;
    dose.scale = 2.0f;
  }
  return dose;
}

void ExpectSameDose(const DamageInfo& got, const DamageInfo& want) {
  // The comparison is exact, with no tolerance, because the gathered dose and the expected one are
  // meant to come from the same arithmetic in the same order.
  for (uint32_t k = 0; k < kDamageKindCount; ++k) EXPECT_EQ(got.amounts[k], want.amounts[k]) << "kind " << k;
  EXPECT_EQ(got.limit, want.limit);
  for (uint32_t m = 0; m < 4; ++m) EXPECT_EQ(got.modifiers[m], want.modifiers[m]) << "modifier " << m;
  EXPECT_EQ(got.scale, want.scale);
  EXPECT_EQ(got.mode, want.mode);
  // A different count ends the comparison here, so the loop below cannot read past the shorter
  // list.
  ASSERT_EQ(got.sources.Count(), want.sources.Count());
  for (uint32_t i = 0; i < got.sources.Count(); ++i) EXPECT_EQ(got.sources[i], want.sources[i]);
  ASSERT_EQ(got.involved.Count(), want.involved.Count());
  for (uint32_t i = 0; i < got.involved.Count(); ++i) EXPECT_EQ(got.involved[i], want.involved[i]);
}

TEST_F(DefenceSystemTest, GatheredHitsMergeAsTheDosesOwnAddAndARepairClearsThem) {
  MakeShip();
  const GameObjectHandle attacker = MakeLive(NewPrototype("Attacker"));
  // Steps: 0 and 1 the two weapons, 2 the first weapon with the attacker
  // listed, 3 a dose of nothing with the second weapon's words, 9 a repair.
  struct Case {
    const char* name;
    std::vector<int> steps;
  };
  const Case cases[] = {
      {"the same weapon again", {0, 0, 0, 0}},
      {"another weapon between", {0, 1, 0, 1, 1}},
      {"a listed attacker, then the plain dose", {0, 2, 0, 0}},
      {"a dose of nothing first", {3, 0, 0}},
      {"a repair keeps some words", {0, 1, 9, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defence_->Repair(1.0f);
    // The expected dose starts from what the repair left pending and not from a fresh DamageInfo,
    // because a repair does not reset all of the words. From there each step goes both through
    // AddDose and through the dose's own Add.
    DamageInfo want = defence_->PendingHit();
    for (int step : c.steps) {
      // On the expected side Clear stands for what a repair does to the pending dose, so the words
      // that survive one must survive the other.
      if (step == 9) {
        defence_->Repair(1.0f);
        want.Clear();
        continue;
      }
      // Step 3 picks the second weapon by name, and the others go by parity: 0 and 2 give the
      // first weapon, 1 gives the second.
      DamageInfo dose = WeaponDose(step == 3 ? 1 : step % 2);
      if (step == 2) dose.AddSource(attacker);
      // Zeroing the amounts leaves the limit, modifiers and scale in place, which makes a dose
      // that deals nothing but still carries parameters into the merge.
      if (step == 3) {
        for (float& amount : dose.amounts) amount = 0.0f;
      }
      defence_->AddDose(dose, oSymbolTable::kInvalidSymbol);
      want.Add(dose);
    }
    ExpectSameDose(defence_->PendingHit(), want);
  }
  // A dose that differs from the gathered one in a single parameter word is
  // averaged in, whichever word it is.
  for (uint32_t word = 0; word < 6; ++word) {
    SCOPED_TRACE(word);
    defence_->Repair(1.0f);
    DamageInfo want = defence_->PendingHit();
    DamageInfo other = WeaponDose(0);
    float* words[6] = {&other.limit,        &other.modifiers[0], &other.modifiers[1],
                       &other.modifiers[2], &other.modifiers[3], &other.scale};
    *words[word] += 4.0f;
    // The plain dose goes in first, so the changed one meets a pending dose that differs from it
    // in a single word.
    for (const DamageInfo& dose : {WeaponDose(0), other}) {
      defence_->AddDose(dose, oSymbolTable::kInvalidSymbol);
      want.Add(dose);
    }
    ExpectSameDose(defence_->PendingHit(), want);
  }
  // What was gathered is what the pass applies: the first weapon four times
  // is 2 points of 100, twice over without armour.
  defence_->Repair(1.0f);
  // Four doses of 0.5 are 2 points, doubled to 4 of 100, which leaves 0.96. One frame of 0.2 s is
  // enough to reach the sending interval.
  for (int i = 0; i < 4; ++i) defence_->AddDose(WeaponDose(0), oSymbolTable::kInvalidSymbol);
  Frames(1, 0.2f);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.96f);
}

TEST_F(DefenceSystemTest, AGatheredHitHoldsThePartNameItWasLentUntilAnotherComes) {
  MakeShip();
  oSymbolTable* table = oSymbolTable::Global();
  const oSymbol first(oStringA("StandInPartFirst"));
  const oSymbol second(oStringA("StandInPartSecond"));
  ASSERT_TRUE(first.IsValid() && second.IsValid());
  // The count at the start includes the reference that the local symbol holds, so the checks below
  // are made against it and not against a fixed number.
  const int32_t held = table->RefCount(first.Handle());
  // Each call lends one reference, as the callers do.
  const auto lend = [&](const oSymbol& name) {
    table->AddRef(name.Handle(), false);
    defence_->AddDose(Kinetic(0.01f), name.Handle());
  };
  lend(first);
  EXPECT_EQ(table->RefCount(first.Handle()), held + 1);
  lend(first);
  // Lending the same name again must not pile up references: the pending hit keeps one and gives
  // the second back.
  EXPECT_EQ(table->RefCount(first.Handle()), held + 1);
  lend(second);
  // A different name replaces the first, whose reference is released, so its count is back where
  // it began.
  EXPECT_EQ(table->RefCount(first.Handle()), held);
  EXPECT_EQ(table->RefCount(second.Handle()), held + 1);
  // Handle 0 stands for no name. It also replaces the pending name, so the reference to the second
  // is released.
  defence_->AddDose(Kinetic(0.01f), 0);
  EXPECT_EQ(table->RefCount(second.Handle()), held);
  lend(first);
  // The repair drops the pending hit, and the name's reference has to go with it.
  defence_->Repair(1.0f);
  EXPECT_EQ(table->RefCount(first.Handle()), held);
  EXPECT_FLOAT_EQ(defence_->PendingHit().Total(), 0.0f);
}

TEST_F(DefenceSystemTest, TheHullModelScalesHitsAsTheCasesSay) {
  struct Case {
    // placeholder
    const char* name;
    float vulnerability;
    float hardness;  // armour word 22 (0: no armour module)
    float limit;
    float health;
  };
  // Base 100, amount 10; the empty stack doubles it; the armour used keeps
  // the amount as it is.
  const Case cases[] = {
      {"plain", 0.0f, 0.0f, FLT_MAX, 0.8f},
      {"vulnerable", 1.0f, 0.0f, FLT_MAX, 0.75f},
      {"piercing 80 % of the hardness", 0.0f, 10.0f, 8.0f, 0.92f},
      {"piercing above the hardness", 0.0f, 10.0f, 20.0f, 0.9f},
      {"a negative piercing word pierces nothing", 0.0f, 10.0f, -5.0f, 1.0f},
  };
  for (const Case& c : cases) {
    // placeholder
    SCOPED_TRACE(c.name);
    // A new ship for each case gives full health, an empty armour stack and no corrosion left from
    // the case before.
    MakeShip();
    if (c.hardness > 0.0f) {
      // Word 9 at 1 takes away the doubling, so the health shows the piercing alone. A limit of 8
      // against a hardness of 10 lets 8 of 10 points through, for 0.92; a limit of 20 is held at
      // the full 10, for 0.9; and -5 counts as 0, not as a negative hit that would heal.
      defence_->PushArmour(MakeArmour({{9, 1.0f}, {15, 1.0f}, {22, c.hardness}}));
    }
    *defence_->CorrosionLevel() = c.vulnerability;
    DamageInfo hit = Kinetic(10.0f);
    hit.limit = c.limit;
    Hit(hit);
    // In the vulnerable case a corrosion level of 1 turns the 20 doubled points into 25, which
    // leaves 0.75.
    EXPECT_FLOAT_EQ(defence_->HullHealth(), c.health);
  }
}

TEST_F(DefenceSystemTest, CollisionsLeaveShipsOfClassSixteenAndThirtyTwoAlone) {
  // Class 0 is the control case: the same collision of 10 is doubled and costs it a fifth of its
  // hull.
  for (const int32_t shipClass : {0, 16, 32}) {
    SCOPED_TRACE(shipClass);
    MakeShip();
    hull_->shipClass = shipClass;
    Hit(DamageInfo::Collision(10.0f));
    EXPECT_FLOAT_EQ(defence_->HullHealth(), shipClass == 0 ? 0.8f : 1.0f);
  }
}

TEST_F(DefenceSystemTest, TheNearDeathEventComesWithTheFirstSurvivingHitBelowHalfAndOnlyOnce) {
  MakeShip();
  // The health before a hit decides about the event, not the health after it. The second hit
  // leaves 0.4 but was taken at 0.6, so the event waits for the third.
  Hit(Kinetic(20.0f));  // 1.0 -> 0.6
  EXPECT_FALSE(defence_->NearDeathSent());
  Hit(Kinetic(10.0f));  // taken at 0.6: not yet
  EXPECT_FALSE(defence_->NearDeathSent());
  Hit(Kinetic(5.0f));  // taken at 0.4
  EXPECT_TRUE(defence_->NearDeathSent());
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.3f);
}

TEST_F(DefenceSystemTest, ADestroyingHitDestroysOnceAndCreditsTheAttackerWithinTheWindow) {
  MakeShip();
  GameObjectHandle attacker = MakeLive(NewPrototype("Attacker"));
  // 60 points are doubled to 120, more than the hull of 100, so a single hit destroys the ship.
  DamageInfo hit = Kinetic(60.0f);
  hit.AddSource(attacker);
  Hit(hit);
  EXPECT_TRUE(defence_->IsDestroyed());
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.0f);
  EXPECT_EQ(hull_->destroyed, 1);
  // One credit comes with the destruction, and its second handle is the source of the hit. No time
  // has passed, so the hit lies well within the credit window of 10 s.
  ASSERT_EQ(hull_->credited.size(), 1u);
  EXPECT_EQ(hull_->credited[0].second, attacker);
  // A hit on a destroyed ship must not call Destroy again.
  Hit(hit);
  EXPECT_EQ(hull_->destroyed, 1);
}

TEST_F(DefenceSystemTest, TheKillingShipsComputerPilotCollectsTheBounty) {
  struct Case {
    const char* what;
    bool aiPiloted;
    bool withPilot;
    bool immune;  // the local player's ship, immunity 2: not destroyed
    uint64_t bounty;
    int32_t collected;
  };
  const Case cases[] = {
      {"computer pilot", true, true, false, 5000, 5000},
      {"player-flown attacker", false, true, false, 5000, 0},
      {"unit without a pilot", true, false, false, 5000, 0},
      {"more than 32 bits hold", true, true, false, 1ull << 40, INT32_MAX},
      {"spared ship", true, true, true, 5000, 0},
  };
  // The law component has to be on the list before MakeShip, or the ship would have no bounty to
  // collect.
  extras_ = {ShipLaw::kClassName};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShipLaw::bounty = c.bounty;
    // Immunity 2 spares a ship just while the local player flies it, so the spared case needs both
    // the local pilot made here and the immunity set on the hull.
    MakeShip(c.immune);
    hull_->immunity = c.immune ? 2 : 0;
    ObjectPrototype& prototype = NewPrototype("Attacker");
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(AttackerUnit::kClassName)));
    const GameObjectHandle attacker = MakeLive(prototype);
    attacker.GetInterfacePlain<IShipControl>()->aiPiloted = c.aiPiloted;
    const AIPilotData data{};
    AIPilot pilot(&data);
    // The pilot is a local of this loop pass, and the unit keeps a bare pointer to it. In the case
    // without a pilot the pointer stays null, which the kill has to cope with.
    if (c.withPilot) ComponentOf<AttackerUnit>(attacker)->pilot = &pilot;
    DamageInfo hit = Kinetic(60.0f);
    hit.AddSource(attacker);
    Hit(hit);
    EXPECT_EQ(defence_->IsDestroyed(), !c.immune);
    // The counter has 32 bits and the bounty 64. A bounty of 2 to the power 40 is therefore held
    // at INT32_MAX instead of wrapping round. The spared ship was never destroyed, so its bounty
    // stays uncollected.
    EXPECT_EQ(pilot.GetCounter(), c.collected);
    // The ship lives on after this loop pass but the pilot does not, so the pointer is cleared
    // before the pilot goes out of scope.
    ComponentOf<AttackerUnit>(attacker)->pilot = nullptr;
  }
}

TEST_F(DefenceSystemTest, LiveSourcesAreCreditedWithTheTotalAndSurvivingHullHitsAreReportedWithTheArmourItem) {
  DamageReports& tally = reports_;
  global_.Register(InterfaceIdFor<IDamageReportService>(), static_cast<IDamageReportService*>(&tally));
  // The flag is read by MakeShip, so it has to be set before the call.
  withFaction_ = true;
  MakeShip();
  auto* faction = ComponentOf<ShipFaction>(ship_);
  ASSERT_NE(faction, nullptr);
  GameObjectHandle attacker = MakeLive(NewPrototype("Attacker"));
  GameObjectHandle wingman = MakeLive(NewPrototype("Wingman"));
  GameObjectHandle gone = MakeLive(NewPrototype("Gone"));
  // This object is killed and waited for until its handle is no longer live. It is then listed as
  // a source all the same, to show that a dead source gets no credit.
  gone.KillObject(0);
  PassUntil([&] { return !gone.IsLive(); });

  // No armour module: the hit is credited but there is no item to report.
  DamageInfo hit = Kinetic(10.0f);
  hit.AddSource(attacker);
  hit.AddSource(gone);
  // An involved object is not a source: the wingman turns up in the damage report but is not
  // credited with a hostile act.
  hit.AddInvolved(wingman);
  Hit(hit);
  EXPECT_EQ(faction->hostileActs, std::vector<GameObjectHandle>{attacker});
  // The credit is the dose as it was dealt, 10 points, and not the 20 that the hull lost through
  // the doubling.
  EXPECT_EQ(faction->hostileAmounts, std::vector<float>{10.0f});
  EXPECT_TRUE(tally.reports.empty());

  // Strength 100 and kinetic multiplier 1: the report holds the 10 points.
  GameObjectHandle armour = MakeArmour({{0, 1.0f}, {9, 1.0f}});
  // A report is made about the armour item, so from here on there is one to name.
  defence_->PushArmour(armour);
  Hit(hit);
  ASSERT_EQ(tally.reports.size(), 1u);
  EXPECT_EQ(tally.reports[0].item, ComponentOf<Part>(armour)->item);
  EXPECT_FLOAT_EQ(tally.reports[0].amount, 10.0f);
  EXPECT_EQ(tally.reports[0].involved, std::vector<GameObjectHandle>{wingman});
  EXPECT_EQ(faction->hostileActs.size(), 2u);

  // A destroying hit is credited and not reported; a destroyed ship takes
  // no further credit.
  DamageInfo kill = Kinetic(500.0f);
  // 500 points are far beyond what is left of the hull, so this hit destroys the ship. It adds a
  // third hostile act but no second report.
  kill.AddSource(attacker);
  Hit(kill);
  ASSERT_TRUE(defence_->IsDestroyed());
  EXPECT_EQ(faction->hostileActs.size(), 3u);
  // The same hit on the wreck changes neither list.
  Hit(kill);
  EXPECT_EQ(tally.reports.size(), 1u);
  EXPECT_EQ(faction->hostileActs.size(), 3u);
}

TEST_F(DefenceSystemTest, ImmunityIgnoresHitsOrSparesTheLocalPlayersShip) {
  MakeShip();
  hull_->immunity = 1;
  Hit(Kinetic(60.0f));
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);

  // The second half needs a ship flown by the local player, since immunity 2 spares no other. The
  // new ship also starts with full health.
  MakeShip(true);
  hull_->immunity = 2;
  Hit(Kinetic(60.0f));
  // The hit is taken in full, 120 of 100 points, and the health does go to 0. Just the destruction
  // is held back, and no rumble is left behind.
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.0f);
  EXPECT_FLOAT_EQ(defence_->Rumble(), 0.0f);
  EXPECT_FALSE(defence_->IsDestroyed());
  EXPECT_EQ(hull_->destroyed, 0);
}

TEST_F(DefenceSystemTest, APeersHitWithAVectorThatIsNotFiniteIsRefused) {
  MakeShip();
  ApplyHitArguments arguments;
  // One vector at a time is made bad, and the first is put back before the second is tried, so
  // each refusal has a single cause. NaN and infinity are both covered.
  arguments.vectors[1] = oVector4(NAN, 0.0f, 0.0f, 0.0f);
  defence_->OnApplyHit(Kinetic(10.0f), arguments);
  arguments.vectors[1] = oVector4::Zero();
  arguments.vectors[2] = oVector4(0.0f, INFINITY, 0.0f, 0.0f);
  defence_->OnApplyHit(Kinetic(10.0f), arguments);
  EXPECT_EQ(defence_->RefusedVectors(), 2u);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  arguments.vectors[2] = oVector4::Zero();
  // The same arguments with finite vectors go through and cost 20 of 100 points, which shows that
  // the vectors alone were the reason for the refusals.
  defence_->OnApplyHit(Kinetic(10.0f), arguments);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.8f);
}

TEST_F(DefenceSystemTest, ReplicatedHullHealthReadsWithinZeroToOneAndANonFiniteValueIsIgnored) {
  MakeShip();
  MessageDispatcher records;
  defence_->RegisterVariables(records);
  // Writing straight to the address of the first replicated variable does what an arriving update
  // does, so the value is in place before OnVariablesReceived looks at it.
  auto* health = static_cast<float*>(const_cast<void*>(records.Variables()[0].address));
  // The order of the cases matters. A value that is not finite has to leave the last good one
  // standing: NaN reads as the 0.0 of the case before it, and infinity as the 0.7.
  const float cases[][2] = {{0.4f, 0.4f}, {1.5f, 1.0f}, {-0.2f, 0.0f}, {NAN, 0.0f}, {0.7f, 0.7f}, {INFINITY, 0.7f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    *health = c[0];
    defence_->OnVariablesReceived();
    EXPECT_FLOAT_EQ(defence_->GetIntegrity(), c[1]);
  }
}

TEST(ApplyHitArgumentsTest, TheWireFormKeepsEveryArgumentAndReadsNonFiniteEffectsAsZero) {
  ApplyHitArguments sent;
  sent.effects.values[0] = 3.0f;
  // An effect that is not finite is turned into 0 during the read and the read still succeeds, so
  // one bad effect does not cost the whole hit. The vectors are treated differently: OnApplyHit
  // refuses the call for those.
  sent.effects.values[4] = NAN;
  sent.vectors[0] = oVector4(1.0f, 2.0f, 3.0f, 0.0f);
  sent.vectors[2] = oVector4(-4.0f, 0.5f, 0.25f, 0.0f);
  sent.itemKey = 0x1234ABCDu;
  uint32_t words[32] = {};
  oBitStream out(words, 32 * 32);
  RemoteArgument<ApplyHitArguments>::Write(out, sent);
  // The reader gets just the number of bits that were written, so a Read that wanted more than
  // Write produced would run out.
  oBitStream in(words, out.Position());
  ApplyHitArguments read;
  ASSERT_TRUE(RemoteArgument<ApplyHitArguments>::Read(in, read));
  EXPECT_FLOAT_EQ(read.effects.values[0], 3.0f);
  EXPECT_FLOAT_EQ(read.effects.values[4], 0.0f);
  EXPECT_FLOAT_EQ(read.vectors[0].y(), 2.0f);
  EXPECT_FLOAT_EQ(read.vectors[2].x(), -4.0f);
  EXPECT_EQ(read.itemKey, 0x1234ABCDu);
}

TEST(DefenceSystemRulesTest, AFullyWornHullWithoutWearFactorGivesAFiniteDamage) {
  EXPECT_FLOAT_EQ(DefenceSystem::WornDamage(10.0f, 0.0f, 0.0f), 10.0f);
  // Half-worn with factor 0 halves the divisor, 10 / 0.5 = 20. With factor 1 even a fully worn
  // hull takes the plain 10.
  EXPECT_FLOAT_EQ(DefenceSystem::WornDamage(10.0f, 0.5f, 0.0f), 20.0f);
  EXPECT_FLOAT_EQ(DefenceSystem::WornDamage(10.0f, 1.0f, 1.0f), 10.0f);
  // Full wear with factor 0 would be a division by 0. The divisor is held at kSmallestDivisor
  // instead, which gives a large but finite damage.
  const float worn = DefenceSystem::WornDamage(1.0f, 1.0f, 0.0f);
  EXPECT_TRUE(std::isfinite(worn));
  EXPECT_FLOAT_EQ(worn, 1.0f / DefenceSystem::kSmallestDivisor);
}

TEST(DefenceSystemRulesTest, TheEmptyStackRecordHoldsItsValues) {
  const ArmourRecord& t = ArmourRecord::EmptyStack();
  // Word 0 at 1 leaves the hull strength as the ship item states it. Word 9 at 2 is the doubling
  // that the hits on a ship without armour show throughout these tests.
  EXPECT_EQ(t.words[0], 1.0f);
  for (uint32_t i = 9; i <= 14; ++i) EXPECT_EQ(t.words[i], 2.0f);
  EXPECT_EQ(t.words[15], 3.4028235e38f);
  EXPECT_EQ(t.words[17], 0.0f);
  EXPECT_EQ(t.words[20], 1.0f);
  EXPECT_EQ(t.words[22], 0.0f);
}

TEST_F(DefenceSystemTest, TheImpactValuesFollowTheirWindows) {
  // The windows are read from the record when the ship is made, so they are set first. The two
  // differ so that the flags go out at different times.
  record_.values.impactWindow = 0.25f;
  record_.values.shieldImpactWindow = 0.5f;
  MakeShip();
  // The values are pointers, so v can be read again after each frame without fetching it anew.
  const DefenceSystem::DamageValues& v = defence_->Values();
  ASSERT_NE(v.sinceImpact, nullptr);
  // A ship that was never hit starts with a very long time since its impact, not 0, or it would
  // look as if it had just been struck.
  EXPECT_FLOAT_EQ(*v.sinceImpact, 1000000.0f);
  defence_->MarkShieldImpact();
  Hit(Kinetic(1.0f));
  EXPECT_FLOAT_EQ(*v.sinceImpact, 0.0f);
  struct Step {
    int frames;
    bool impact;
    bool shield;
  };
  // The times since the marks are 0.125 s, 0.375 s and 0.5 s. At 0.375 s the hull window of 0.25 s
  // is over and the shield window of 0.5 s is not. At exactly 0.5 s the shield flag is already
  // off, so the end of the window does not count as inside.
  const Step steps[] = {{1, true, true}, {2, false, true}, {1, false, false}};
  for (const Step& step : steps) {
    Frames(step.frames, 0.125f);
    EXPECT_EQ(*v.impactActive, step.impact) << *v.sinceImpact;
    EXPECT_EQ(*v.shieldImpactActive, step.shield) << *v.sinceShieldImpact;
  }
  // One point, doubled, is 2 of 100 hull points.
  EXPECT_NEAR(*v.damage, 0.02f, 1e-6f);
}

TEST_F(DefenceSystemTest, TheShieldDamageValuesAverageTheShieldsAndTheirChange) {
  MakeShip();
  GameObjectHandle a, b;
  parts_.push_back(std::make_unique<PartData>(PartData{true, false, "FrontShield", 0}));
  // MakePart copies the block behind the pointer, so both shields start from the same data.
  // Growing parts_ moves the pointers but not the blocks they point to, so the reference passed in
  // stays valid.
  MakePart(*parts_.back(), &a);
  MakePart(*parts_.back(), &b);
  defence_->AddShield(a);
  defence_->AddShield(b);
  // The first number is the health fraction, so the damages are 0.8 and 0.4. Their mean is 0.6 and
  // the highest 0.8, and against the 0 of the frame before the change is 0.6.
  defence_->SetShieldValues(a, 0.2f, 1.0f);
  defence_->SetShieldValues(b, 0.6f, 1.0f);
  const DefenceSystem::DamageValues& v = defence_->Values();
  Frames(1, 0.016f);
  EXPECT_FLOAT_EQ(*v.averageShieldDamage, 0.6f);
  EXPECT_FLOAT_EQ(*v.highestShieldDamage, 0.8f);
  EXPECT_FLOAT_EQ(*v.shieldDamageThisFrame, 0.6f);
  defence_->RemoveShield(a);
  defence_->RemoveShield(b);
  Frames(1, 0.016f);
  EXPECT_FLOAT_EQ(*v.averageShieldDamage, 0.0f);
  EXPECT_FLOAT_EQ(*v.highestShieldDamage, 0.0f);
  // With no shields left the average drops from 0.6 to 0, and the change is signed, so it reads
  // -0.6. One frame later nothing has moved and it is back to 0.
  EXPECT_FLOAT_EQ(*v.shieldDamageThisFrame, -0.6f);
  Frames(1, 0.016f);
  EXPECT_FLOAT_EQ(*v.shieldDamageThisFrame, 0.0f);
}

TEST_F(DefenceSystemTest, TwelveHullHitsInOneFrameLeaveTenHitEffects) {
  MakeShip();
  // Twelve hits of 0.1 are 2.4 doubled points in all, so the ship survives them and the limit of
  // ten effects is what the count shows.
  for (int i = 0; i < 12; ++i) Hit(Kinetic(0.1f));
  EXPECT_EQ(defence_->HullHitEffects().size(), 10u);
  float value = -1.0f;
  oMatrix44 transform;
  // Taking an effect removes it from the list, which is why nine are left below.
  ASSERT_TRUE(defence_->TakeHullHitEffect(&value, &transform));
  EXPECT_GE(value, 0.0f);
  EXPECT_LE(value, 1.0f);
  EXPECT_FLOAT_EQ(transform.rows[2].z(), 1.0f);
  EXPECT_EQ(defence_->HullHitEffects().size(), 9u);
  // Collisions and bypassing hits show none.
  DamageInfo bypass = Kinetic(0.1f);
  // A direct hit still damages the hull but leaves no hull effect, and a collision leaves none
  // either, so the count stays at nine.
  bypass.isDirect = true;
  Hit(bypass);
  Hit(DamageInfo::Collision(0.1f));
  EXPECT_EQ(defence_->HullHitEffects().size(), 9u);
}

// The pad's named controls, without devices.
class PadControls final : public IInputManager {
 public:
  void Update(float) override {}
  ControlGroupRequestRef RequestGroupEnabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  ControlGroupRequestRef RequestGroupDisabled(const char*, uint32_t) override { return ControlGroupRequestRef(); }
  // The control comes from the table, so the test and the defence system ask by the same name and
  // work on one shared value.
  InputControlRef GetControl(const char* name) override { return table.GetControl(name); }
  GroupIterator GroupsBegin() const override { return groups.begin(); }
  GroupIterator GroupsEnd() const override { return groups.end(); }
  bool GetCursorPositionNormalised(float*, float*, bool) override { return false; }
  bool GetCursorPosition(int32_t*, int32_t*, bool) override { return false; }
  InputControlTable table;
  ControlGroupTable groups;
};

TEST_F(DefenceSystemTest, RumbleRisesWithAHitAndDecaysToZero) {
  PadControls pad;
  global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(&pad));
  InputControlRef rumble = pad.GetControl("RumbleControl");
  // The decay is a word of the ship item, so it is written before the ship is made. At 2 per
  // second, one step of 0.125 s takes off 0.25.
  shipItem_->SetShipFloat(DefenceSystem::kRumbleThresholdWord + 1, 2.0f);  // decay per second
  MakeShip(true);
  Hit(Kinetic(40.0f));  // 80 of 100 hull points
  // The rumble is the share of the hull that the hit took: 40 doubled is 80 of 100.
  EXPECT_FLOAT_EQ(defence_->Rumble(), 0.8f);
  Frames(1, 0.125f);
  // The frame writes the rumble to the control first and lets it decay afterwards, so the control
  // shows 0.8 while 0.55 is left for the next frame.
  EXPECT_FLOAT_EQ(rumble->value, 0.8f);
  // A stronger writer of the same pad keeps its value; a weaker one is
  // overruled.
  rumble->value = -0.9f;
  Frames(1, 0.125f);
  // Strengths are compared by size without the sign: -0.9 is stronger than 0.55 and stays. The
  // rumble still decays in this frame, to 0.3, which is what overrules the 0.1 in the next one.
  EXPECT_FLOAT_EQ(rumble->value, -0.9f);
  rumble->value = 0.1f;
  Frames(1, 0.125f);
  EXPECT_FLOAT_EQ(rumble->value, 0.3f);
  EXPECT_NEAR(defence_->Rumble(), 0.05f, 1e-6f);
  // 0.05 less 0.25 would be negative; the rumble stops at 0.
  Frames(1, 0.125f);
  EXPECT_FLOAT_EQ(defence_->Rumble(), 0.0f);
  rumble->value = 0.0f;
  // With the rumble at 0, further frames leave the control at the 0 the test wrote and do not
  // bring an old value back.
  Frames(2, 0.125f);
  EXPECT_FLOAT_EQ(defence_->Rumble(), 0.0f);
  EXPECT_FLOAT_EQ(rumble->value, 0.0f);
  // The ship lets go of the control before the pad goes.
  for (GameObjectHandle& h : objects_) h.KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  global_.Register(InterfaceIdFor<IInputManager>(), static_cast<IInputManager*>(nullptr));
}

TEST_F(DefenceSystemTest, HitMarkersOfOnePassAreReadDuringTheNext) {
  MakeShip(true);
  Hit(Kinetic(1.0f));
  // The marker of a hit is not visible at once. The next pass hands over what was collected, it
  // can be read until the pass after that, and then it is gone, so a reader sees each marker
  // during one frame.
  EXPECT_EQ(defence_->HitMarkersBegin(), defence_->HitMarkersEnd());
  Frames(1, 0.016f);
  ASSERT_EQ(defence_->HitMarkersEnd() - defence_->HitMarkersBegin(), 1);
  EXPECT_EQ(defence_->HitMarkersBegin()->kind, 0);
  Frames(1, 0.016f);
  EXPECT_EQ(defence_->HitMarkersBegin(), defence_->HitMarkersEnd());
}

// The particle service: every named effect it makes.
struct Particles final : IParticleEffects {
  bool CreateEffect(uint32_t, const float*) override { return false; }
  SceneParticleEffectRef CreateNamedEffect(const char* name, const char* category, const oMatrix44& frame) override {
    // Name and category are joined in one string, so a single comparison checks both.
    names.push_back(std::string(name) + "/" + category);
    // The effect is shared between this list and the defence system. The test can therefore still
    // ask whether an effect was stopped after the defence system has let go of it.
    made.push_back(std::make_shared<SceneParticleEffect>(nullptr, nullptr, frame));
    return made.back();
  }
  std::vector<std::string> names;
  std::vector<SceneParticleEffectRef> made;
};

TEST_F(DefenceSystemTest, DefenceEffectsFollowTheShipAndAtMostThirtyTwoLive) {
  Particles particles;
  global_.Register(InterfaceIdFor<IParticleEffects>(), static_cast<IParticleEffects*>(&particles));
  MakeShip();
  SubscriberHub hubE;
  global_.Register(InterfaceIdFor<GamePhaseHubE>(), &hubE);
  oMatrix44 local = oMatrix44::Identity();
  // The effect sits 5 units along Z in the ship's own frame, on a different axis from the ship's
  // move further down, so the two offsets can be told apart.
  local.translation = oVector4(0.0f, 0.0f, 5.0f, 1.0f);
  defence_->SpawnDefenceEffect("ShieldFlare", local);
  ASSERT_EQ(particles.names.size(), 1u);
  EXPECT_EQ(particles.names[0], "ShieldFlare/DefenceSystem");
  // A peer's flood: the oldest give way, 32 stay.
  for (int i = 0; i < 39; ++i) defence_->OnDefenceEffect(local, oStringA("Spark"));
  EXPECT_EQ(defence_->DefenceEffects().size(), 32u);
  for (int i = 0; i < 8; ++i) EXPECT_TRUE(particles.made[i]->IsStopped()) << i;
  EXPECT_FALSE(particles.made[8]->IsStopped());
  // The visual pass carries them with the ship and drops finished ones.
  hull_->transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  // This effect ends by itself, so the next visual pass has to drop it from the list, 32 down to
  // 31.
  particles.made[10]->Stop();
  defence_->UpdateVisuals(0.016f);
  EXPECT_EQ(defence_->DefenceEffects().size(), 31u);
  // The world position is the ship's place and the local offset together: 100 along X from the
  // ship and 5 along Z from the effect.
  EXPECT_FLOAT_EQ(particles.made[20]->Transform().translation.x(), 100.0f);
  EXPECT_FLOAT_EQ(particles.made[20]->Transform().translation.z(), 5.0f);
  // A repair ends all the running effects: they are stopped, not merely dropped from the list.
  defence_->Repair(1.0f);
  EXPECT_TRUE(defence_->DefenceEffects().empty());
  EXPECT_TRUE(particles.made[20]->IsStopped());
  // The particle service is a local, so it is withdrawn before it goes out of scope.
  global_.Register(InterfaceIdFor<IParticleEffects>(), static_cast<IParticleEffects*>(nullptr));
}

TEST(HitTransformTest, ATransformTravelsAsRotationAndPositionAndANonFiniteOneIsMarked) {
  HitTransform sent;
  sent.transform.SetBasisFromZ(oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  sent.transform.translation = oVector4(1.0f, -2.0f, 3.0f, 1.0f);
  uint32_t words[8] = {};
  oBitStream out(words, 8 * 32);
  RemoteArgument<HitTransform>::Write(out, sent);
  // Six words hold the rotation and the position together, fewer than the twelve floats of three
  // rows and a translation.
  EXPECT_EQ(out.Position(), 6u * 32u);
  oBitStream in(words, out.Position());
  HitTransform read;
  ASSERT_TRUE(RemoteArgument<HitTransform>::Read(in, read));
  EXPECT_TRUE(read.finite);
  // The rotation is packed for the journey and compared with a tolerance, while the position is
  // expected back unchanged.
  EXPECT_NEAR(read.transform.rows[2].y(), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(read.transform.translation.y(), -2.0f);
  const float bad = NAN;
  // Overwriting one word of the stream with NaN makes a transform that no longer holds finite
  // numbers. The read itself still succeeds and reports it through the finite flag, so a caller
  // has to look at the flag and not just at the result of Read.
  std::memcpy(&words[4], &bad, 4);
  oBitStream badIn(words, out.Position());
  ASSERT_TRUE(RemoteArgument<HitTransform>::Read(badIn, read));
  EXPECT_FALSE(read.finite);
}

// --- Cockpit-camera hits ------------------------------------------------------

TEST(CockpitCamFrameTest, TheFrameFacesTheHitAndStaysOrthonormalForDegenerateInput) {
  // The square root of one half is the length of each part of a unit vector that lies halfway
  // between two axes, as in the second case.
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* name;
    oVector4 direction, up;
    float rows[3][3];
  };
  // In each case the first row is the cross product of the second and the third: (0, 0, 1) x (0,
  // 1, 0) = (-1, 0, 0). The inputs of length 2 and 3 in the first case show that the rows are
  // brought to unit length.
  const Case cases[] = {
      {"up across the direction",
       oVector4(0.0f, 0.0f, 2.0f, 0.0f),
       oVector4(0.0f, 3.0f, 0.0f, 0.0f),
       {{-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}}},
      {"up along the direction: the first axis across it",
       oVector4(0.0f, 0.0f, 1.0f, 0.0f),
       oVector4(0.0f, 0.0f, -1.0f, 0.0f),
       {{0.0f, -1.0f, 0.0f}, {h, 0.0f, h}, {-h, 0.0f, h}}},
      {"no up: (0, 1, 0)",
       oVector4(0.0f, 0.0f, 1.0f, 0.0f),
       oVector4::Zero(),
       {{1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f}}},
      {"a direction not finite: (0, 0, 1)",
       oVector4(NAN, 0.0f, 0.0f, 0.0f),
       oVector4(0.0f, 1.0f, 0.0f, 0.0f),
       {{-1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f}}},
  };
  const oVector4 p(4.0f, 5.0f, 6.0f, 0.0f);
  for (const Case& c : cases) {
    const oMatrix44 frame = DefenceSystem::CockpitCamFrame(p, c.direction, c.up);
    for (int r = 0; r < 3; ++r) {
      EXPECT_NEAR(frame.rows[r].x(), c.rows[r][0], 1e-6f) << c.name << " row " << r;
      EXPECT_NEAR(frame.rows[r].y(), c.rows[r][1], 1e-6f) << c.name << " row " << r;
      EXPECT_NEAR(frame.rows[r].z(), c.rows[r][2], 1e-6f) << c.name << " row " << r;
    }
    // The position is carried over as it came, even when the direction was replaced because it was
    // not finite.
    EXPECT_FLOAT_EQ(frame.translation.x(), 4.0f) << c.name;
    EXPECT_FLOAT_EQ(frame.translation.z(), 6.0f) << c.name;
  }
  // Oblique input keeps a unit, right-angled frame.
  const oMatrix44 f =
      DefenceSystem::CockpitCamFrame(p, oVector4(1.0f, 2.0f, 3.0f, 0.0f), oVector4(-2.0f, 0.5f, 1.0f, 0.0f));
  // Each row is checked against itself for unit length and against the later rows for a right
  // angle, which covers the three pairs once each.
  for (int a = 0; a < 3; ++a) {
    EXPECT_NEAR(Dot3f(f.rows[a], f.rows[a]), 1.0f, 1e-5f) << a;
    for (int b = a + 1; b < 3; ++b) EXPECT_NEAR(Dot3f(f.rows[a], f.rows[b]), 0.0f, 1e-5f) << a << b;
  }
}

// The game camera, in its cockpit state or not.
class Camera final : public ComponentBase, public ICameraEventTrigger {
 public:
  static constexpr const char* kClassName = "DefenceTestCamera";
  Camera(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICameraEventTrigger>(registry, this, clearing);
  }
  bool SendEvent(const oStringA&) override { return true; }
  // The state is matched by its full text, so a question about another state gets false even while
  // the cockpit flag is set.
  bool IsInState(const char* pattern) const override { return cockpit && std::strcmp(pattern, "Cockpit Cam") == 0; }
  bool cockpit = false;
};

struct Cameras final : ICameraService {
  GameObjectHandle GetCamera() const override { return camera; }
  GameObjectHandle camera;
};

class CockpitCamHitTest : public DefenceSystemTest {
 protected:
  void SetUp() override {
    DefenceSystemTest::SetUp();
    // The camera service is registered with no camera in it. A test that needs one calls
    // MakeCamera, and the first case below relies on the empty handle.
    global_.Register(InterfaceIdFor<ICameraService>(), static_cast<ICameraService*>(&cameras_));
  }
  void TearDown() override {
    // The service is withdrawn before the base class takes the world down, so the objects that end
    // there no longer find the camera through it.
    global_.Register(InterfaceIdFor<ICameraService>(), static_cast<ICameraService*>(nullptr));
    DefenceSystemTest::TearDown();
  }
  Camera* MakeCamera(bool cockpit) {
    ObjectPrototype& prototype = NewPrototype("Camera");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Camera::kClassName)));
    cameras_.camera = MakeLive(prototype);
    Camera* camera = ComponentOf<Camera>(cameras_.camera);
    camera->cockpit = cockpit;
    return camera;
  }
  // Another ship, flown by the local player or not.
  GameObjectHandle MakeSource(bool localPlayer) {
    ObjectPrototype& prototype = NewPrototype("Source");
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(ship_test::Neighbour::kClassName), &player_, sizeof player_));
    GameObjectHandle source = MakeLive(prototype);
    // A source counts as the local player's by the same rule as in MakeShip: its control's pilot
    // is the local character.
    if (localPlayer) {
      GameObjectHandle pilot = MakeLive(NewPrototype("Pilot"));
      ComponentOf<ship_test::Neighbour>(source)->localCharacter = pilot;
      source.GetInterfacePlain<IShipControl>()->pilot = pilot;
    }
    return source;
  }
  void CamHit() { defence_->CockpitCamHit(kAt, kFrontHit, kUp, "Crack"); }

  const oVector4 kAt{1.0f, 2.0f, 3.0f, 0.0f};
  const oVector4 kUp{0.0f, 1.0f, 0.0f, 0.0f};
  Cameras cameras_;
  ComponentType<Camera> cameraType_{Camera::kClassName, 4};
};

TEST_F(CockpitCamHitTest, AHitIsKeptUnlessTheLocalPlayerWatchesFromTheCockpitCamera) {
  struct Case {
    const char* name;
    bool camera, cockpit, localShip;
    size_t kept;
  };
  // A hit is kept for somebody to show it. Without a camera nobody can, and the local pilot behind
  // the cockpit camera is the one viewer left out; either of the two conditions alone is not
  // enough to drop the hit.
  const Case cases[] = {
      {"no camera", false, false, false, 0},
      {"another's ship, cockpit camera", true, true, false, 1},
      {"the local ship, cockpit camera", true, true, true, 0},
      {"the local ship, outside camera", true, false, true, 1},
  };
  for (const Case& c : cases) {
    MakeShip(c.localShip);
    if (c.camera) MakeCamera(c.cockpit);
    CamHit();
    EXPECT_EQ(defence_->CockpitCamHits().size(), c.kept) << c.name;
    // The camera handle is emptied after each case, so a case without a camera would not find the
    // one made before it.
    cameras_.camera = GameObjectHandle();
  }
  oStringA name;
  oVector4 position;
  oMatrix44 transform;
  // After the loop defence_ is the ship of the last case, which kept one hit. Taking it empties
  // the list, so the second call returns false.
  ASSERT_TRUE(defence_->TakeCockpitCamHit(&name, &position, &transform));
  EXPECT_STREQ(name.Text(), "Crack");
  EXPECT_FLOAT_EQ(position.z(), 3.0f);
  EXPECT_FLOAT_EQ(transform.translation.y(), 2.0f);
  EXPECT_FLOAT_EQ(transform.rows[1].z(), 1.0f);  // the frame of (0, 0, 1) with up (0, 1, 0)
  EXPECT_FALSE(defence_->TakeCockpitCamHit(&name, &position, &transform));
}

TEST_F(CockpitCamHitTest, HitsFromASourceNeedItsControlAndSkipTheLocalPlayersCockpitView) {
  struct Case {
    const char* name;
    bool control, sourceLocal, cockpit;
    size_t kept;
  };
  const Case cases[] = {
      {"a source without a control block", false, false, false, 0},
      {"a computer ship's, cockpit camera", true, false, true, 1},
      {"the local player's, cockpit camera", true, true, true, 0},
      {"the local player's, outside camera", true, true, false, 1},
  };
  for (const Case& c : cases) {
    MakeShip();
    MakeCamera(c.cockpit);
    // The rock has no ship control, so there is no way to tell who flies it, and the hit is
    // dropped even though the camera is outside the cockpit.
    const GameObjectHandle source = c.control ? MakeSource(c.sourceLocal) : MakeLive(NewPrototype("Rock"));
    defence_->OnCockpitCamHitFrom(oStringA("Crack"), kAt, oMatrix44::Identity(), source);
    EXPECT_EQ(defence_->CockpitCamHits().size(), c.kept) << c.name;
  }
  // A peer's frame that is not finite adds nothing.
  oMatrix44 bad = oMatrix44::Identity();
  bad.rows[1] = oVector4(0.0f, NAN, 0.0f, 0.0f);
  // The last ship of the loop already holds one hit. The source is a valid one, so the frame with
  // NaN is the sole reason for this refusal; the next call does the same with an infinite
  // position.
  defence_->OnCockpitCamHitFrom(oStringA("Crack"), kAt, bad, MakeSource(false));
  defence_->OnCockpitCamHit(oStringA("Crack"), oVector4(INFINITY, 0.0f, 0.0f, 0.0f), oMatrix44::Identity());
  EXPECT_EQ(defence_->CockpitCamHits().size(), 1u);
}

TEST_F(CockpitCamHitTest, SourcedHitsAreSpacedAndNoneIsAddedWhileFiveWait) {
  MakeShip();
  MakeCamera(false);
  const GameObjectHandle source = MakeSource(false);
  // A quarter of a second passes first, so the spacing between sourced hits does not hold back the
  // very first one.
  Frames(1, 0.25f);
  // The first of the six is recorded and the other five fall within the spacing. Afterwards 6 x
  // 0.03125 = 0.1875 s have passed since the record. The steps are powers of two, so the sums are
  // exact and the limit of 0.25 s can be tested on the spot.
  for (int i = 0; i < 6; ++i) {
    defence_->CockpitCamHitFrom(kAt, kFrontHit, kUp, "Crack", source);
    Frames(1, 0.03125f);
  }
  EXPECT_EQ(defence_->CockpitCamHits().size(), 1u);
  Frames(1, 0.03125f);  // 0.21875 s since the record
  defence_->CockpitCamHitFrom(kAt, kFrontHit, kUp, "Crack", source);
  EXPECT_EQ(defence_->CockpitCamHits().size(), 1u);
  Frames(1, 0.03125f);  // 0.25 s
  defence_->CockpitCamHitFrom(kAt, kFrontHit, kUp, "Crack", source);
  EXPECT_EQ(defence_->CockpitCamHits().size(), 2u);
  // Hits without a source are not spaced, so all six are offered at once. Two are already waiting,
  // three more fit and the rest are dropped at five.
  for (int i = 0; i < 6; ++i) CamHit();
  EXPECT_EQ(defence_->CockpitCamHits().size(), 5u);
  // Nor from a peer.
  defence_->OnCockpitCamHit(oStringA("Crack"), kAt, oMatrix44::Identity());
  // After a full second the spacing is long over, so it is the full list that turns this hit away.
  Frames(1, 1.0f);
  defence_->CockpitCamHitFrom(kAt, kFrontHit, kUp, "Crack", source);
  EXPECT_EQ(defence_->CockpitCamHits().size(), 5u);
}

// --- The shield registry ----------------------------------------------------

class ShieldRegistryTest : public DefenceSystemTest {
 protected:
  // A shield part has the name by which the defence system can tell its side, and strength 0, as
  // the strength belongs to the generator.
  Part* Shield(const char* name, GameObjectHandle* handle) { return MakePart(PartData{true, false, name, 0}, handle); }
  Part* Generator(float strength, GameObjectHandle* handle) {
    return MakePart(PartData{false, true, "Generator", strength}, handle);
  }
};

TEST_F(ShieldRegistryTest, ShieldsArePairedWithOneGeneratorOrOneEachOrNone) {
  MakeShip();
  GameObjectHandle shields[4], generators[3];
  Part* parts[4];
  for (int i = 0; i < 3; ++i) parts[i] = Shield("FrontShield", &shields[i]);
  Generator(90.0f, &generators[0]);
  // The shields are registered while there is no generator yet. The pairing has to be worked out
  // again when the generator arrives, not just when a shield does.
  for (int i = 0; i < 3; ++i) defence_->AddShield(shields[i]);
  defence_->AddShieldGenerator(generators[0]);
  // One generator: all three get it and a third of its strength each.
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(defence_->GetShieldGenerator(shields[i]), generators[0]);
    EXPECT_FLOAT_EQ(defence_->GetGeneratorShare(shields[i]), 30.0f);
    // The soak's capacity is shared as the strength is; the window and the
    // limit reference are the generator's.
    EXPECT_FLOAT_EQ(defence_->GetShieldRegionBlock(shields[i]).capacity, 90.0f);
    EXPECT_FLOAT_EQ(defence_->GetShieldRegionBlock(shields[i]).window, 2.0f);
    EXPECT_FLOAT_EQ(defence_->GetShieldLimitReference(shields[i]), 90.0f);
    // One message each: registering the shields before a generator existed told them nothing.
    ASSERT_EQ(parts[i]->told.size(), 1u);
  }
  // Two for three: nobody has one, the queries answer their defaults.
  Generator(50.0f, &generators[1]);
  defence_->AddShieldGenerator(generators[1]);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(defence_->GetShieldGenerator(shields[i]).IsSet());
    EXPECT_FLOAT_EQ(defence_->GetGeneratorShare(shields[i]), 0.0f);
    EXPECT_EQ(defence_->GetShieldRegionBlock(shields[i]).capacity, 0.0f);
    EXPECT_EQ(defence_->GetShieldLimitReference(shields[i]), 0.0f);
    // The defaults are chosen so that an unpaired shield's hit goes through unchanged: a limit of
    // FLT_MAX cuts nothing off and a scale of 1 alters nothing.
    EXPECT_EQ(defence_->GetGeneratorParams(shields[i]).limit, FLT_MAX);
    EXPECT_EQ(defence_->GetGeneratorParams(shields[i]).scale, 1.0f);
  }
  // Three for three: one each, in registration order; a fourth shield
  // unpairs them all.
  Generator(10.0f, &generators[2]);
  defence_->AddShieldGenerator(generators[2]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(defence_->GetShieldGenerator(shields[i]), generators[i]);
  // Paired one to one, a shield gets its generator's whole strength, 10 here, and no share is
  // taken.
  EXPECT_FLOAT_EQ(defence_->GetGeneratorShare(shields[2]), 10.0f);
  parts[3] = Shield("Fourth", &shields[3]);
  defence_->AddShield(shields[3]);
  for (const GameObjectHandle& s : shields) EXPECT_FALSE(defence_->GetShieldGenerator(s).IsSet());
}

TEST_F(ShieldRegistryTest, OneShieldServesEverySideAndTwoAreFoundByTheirModuleNames) {
  MakeShip();
  GameObjectHandle front, rear;
  Shield("FrontShield", &front);
  defence_->AddShield(front);
  // A single shield answers for the rear, the front and the whole ship alike, whatever its module
  // name says.
  for (const int32_t side : {0, 1, 6}) EXPECT_EQ(defence_->GetShield(side), front);
  Shield("RearShield", &rear);
  defence_->AddShield(rear);
  EXPECT_EQ(defence_->GetShield(1), front);
  EXPECT_EQ(defence_->GetShield(0), rear);
  // Side 6 stands for the whole ship. With two shields neither covers it alone, so the handle is
  // empty.
  EXPECT_FALSE(defence_->GetShield(6).IsSet());
}

TEST_F(ShieldRegistryTest, AHitGoesToTheShieldOfItsSideUnlessItBypassesOrTheShieldIsDown) {
  MakeShip();
  GameObjectHandle front, rear;
  Part* frontPart = Shield("FrontShield", &front);
  Part* rearPart = Shield("RearShield", &rear);
  defence_->AddShield(front);
  defence_->AddShield(rear);
  // Both shields are given full health, because one whose level is 0 lets hits through to the
  // hull.
  defence_->SetShieldValues(front, 1.0f, 100.0f);
  defence_->SetShieldValues(rear, 1.0f, 100.0f);
  Hit(Kinetic(4.0f), kFrontHit);
  Hit(Kinetic(3.0f), kRearHit);
  // The shields receive the amounts as dealt; the doubling belongs to the hull model.
  EXPECT_EQ(frontPart->hits, std::vector<float>{4.0f});
  EXPECT_EQ(rearPart->hits, std::vector<float>{3.0f});
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  // Bypass: the hull takes it with the shields up.
  DamageInfo bypass = Kinetic(5.0f);
  bypass.isDirect = true;
  Hit(bypass);
  // The direct hit of 5 is doubled to 10 of 100 even though both shields are up.
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.9f);
  // A broken shield, or one whose level is 0, lets the hit through; the
  // hull model's own shield branch then hands it to the front shield
  // while that one is up.
  rearPart->broken = true;
  Hit(Kinetic(2.0f), kRearHit);
  EXPECT_EQ(frontPart->hits, (std::vector<float>{4.0f, 2.0f}));
  frontPart->broken = true;
  // With both shields broken there is nowhere left to hand the hit, so the hull loses another 10
  // points.
  Hit(Kinetic(5.0f), kRearHit);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.8f);
}

// A weapon's impact hands its hit to the ship's impact receiver, which is
// the defence system's: the same frame, the same hull model and the same
// shield of the hit's side as a hit through IDamageable; continuous damage
// is gathered; a part's name keeps the references its caller holds (the
// receiver lends the defence system the one it drops).
TEST_F(ShieldRegistryTest, AWeaponsImpactReachesTheHullOrTheShieldOfItsSideThroughTheShipsImpactReceiver) {
  MakeShip();
  // The ship is moved 100 along X, so a world point at 103 has to come out at 3 in the ship's
  // frame. Left at the origin, a conversion that did nothing would pass as well.
  hull_->transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  IImpactReceiver* receiver = ship_.GetInterfacePlain<IImpactReceiver>();
  ASSERT_NE(receiver, nullptr);
  oVector4 local, localDirection;
  receiver->ToLocal(oVector4(103.0f, 2.0f, 1.0f, 1.0f), kFrontHit, &local, &localDirection);
  oVector4 expected(103.0f, 2.0f, 1.0f, 1.0f), expectedDirection = kFrontHit;
  // ToLocal changes its arguments in place, so it works on copies of the same world values that
  // the receiver was given.
  defence_->ToLocal(&expected, &expectedDirection);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(local.Lane(i), expected.Lane(i));
    EXPECT_FLOAT_EQ(localDirection.Lane(i), expectedDirection.Lane(i));
  }
  EXPECT_FLOAT_EQ(local.x(), 3.0f);
  // No shield: the hull takes the doubled amount of a hull of 100; the
  // part's name keeps the references its holder has.
  const oSymbol part(oStringA("Canopy"));
  // The count is taken before the hit and compared afterwards: the receiver lends a reference of
  // its own, so the caller's has to be untouched.
  const int32_t references = oSymbolTable::Global()->RefCount(part.Handle());
  receiver->ApplyDamage(local, localDirection, kFrontHit, Kinetic(10.0f), DamageAmounts(), oStringA(), part.Handle());
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.8f);
  EXPECT_EQ(oSymbolTable::Global()->RefCount(part.Handle()), references);
  // Looking the name up by its text and hash still gives the same handle, so the symbol was not
  // dropped from the table either.
  EXPECT_EQ(oSymbolTable::Global()->Find("Canopy", oSymbolTable::Global()->Hash("Canopy")), part.Handle());
  // Gathered, then sent with the next step.
  receiver->ApplyContinuousDamage(local, localDirection, kFrontHit, Kinetic(2.5f), DamageAmounts());
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.8f);
  // Two frames of 0.15 s pass the gathering interval of 0.2 s. The 2.5 points are then doubled to
  // 5, which takes 0.8 to 0.75.
  Frames(2, 0.15f);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.75f);
  // A front shield up takes a front hit; the hull keeps its health.
  GameObjectHandle front;
  Part* frontPart = Shield("FrontShield", &front);
  defence_->AddShield(front);
  defence_->SetShieldValues(front, 1.0f, 100.0f);
  // The part handle 0 means that the hit names no part, so there is no reference to lend or give
  // back.
  receiver->ApplyDamage(local, kFrontHit, kFrontHit, Kinetic(4.0f), DamageAmounts(), oStringA(), 0);
  EXPECT_EQ(frontPart->hits, std::vector<float>{4.0f});
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.75f);
  EXPECT_FALSE(receiver->IsLocalPlayers());
}

TEST_F(ShieldRegistryTest, ShieldsWhoseNamesMatchNeitherSideLeaveHitsToTheHull) {
  MakeShip();
  GameObjectHandle a, b;
  // Two shields are needed here, because a single one would serve every side whatever its name.
  Part* pa = Shield("Port", &a);
  Part* pb = Shield("Starboard", &b);
  defence_->AddShield(a);
  defence_->AddShield(b);
  defence_->SetShieldValues(a, 1.0f, 1.0f);
  defence_->SetShieldValues(b, 1.0f, 1.0f);
  EXPECT_FALSE(defence_->GetShield(0).IsSet());
  EXPECT_FALSE(defence_->GetShield(1).IsSet());
  Hit(Kinetic(5.0f), kFrontHit);
  EXPECT_TRUE(pa->hits.empty());
  EXPECT_TRUE(pb->hits.empty());
  // The hull takes the hit as if no shield were there: 5 doubled is 10 of 100.
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.9f);
}

TEST_F(ShieldRegistryTest, TheShieldSettingChoosesTheFavouredShieldAndSixClearsIt) {
  MakeShip();
  GameObjectHandle front, rear;
  Shield("FrontShield", &front);
  Shield("RearShield", &rear);
  defence_->AddShield(front);
  defence_->AddShield(rear);
  auto* control = ship_.GetInterfacePlain<IShipControl>();
  struct Case {
    int32_t setting;
    float front;
    float rear;
  };
  // Settings 1 and 3 favour the front and 0 the rear, and the two factors always add up to 2. 6
  // and 7 both go back to 1 and 1. Setting 1 comes again after 6 to show that clearing does not
  // block a later choice.
  const Case cases[] = {{1, 1.5f, 0.5f}, {3, 1.5f, 0.5f}, {0, 0.5f, 1.5f},
                        {6, 1.0f, 1.0f}, {1, 1.5f, 0.5f}, {7, 1.0f, 1.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    control->shieldSetting = c.setting;
    // The setting is read from the ship control during the frame, so a change has no effect until
    // the hub has run.
    Frames(1, 0.016f);
    EXPECT_FLOAT_EQ(defence_->GetShieldFocusFactor(front), c.front);
    EXPECT_FLOAT_EQ(defence_->GetShieldFocusFactor(rear), c.rear);
  }
}

TEST_F(ShieldRegistryTest, TheStatusRecordsFollowTheShieldsAndTheirPower) {
  MakeShip();
  GameObjectHandle front, rear, generator;
  Part* frontPart = Shield("FrontShield", &front);
  Shield("RearShield", &rear);
  Part* generatorPart = Generator(10.0f, &generator);
  defence_->AddShield(front);
  defence_->BuildShieldStatuses();
  ASSERT_EQ(defence_->ShieldStatuses().size(), 1u);
  // A lone shield gets one record for the whole ship, side 6. With two, each has a record of its
  // own side, in the order of registration.
  EXPECT_EQ(defence_->ShieldStatuses()[0].side, 6);
  defence_->AddShield(rear);
  defence_->AddShieldGenerator(generator);
  defence_->BuildShieldStatuses();
  ASSERT_EQ(defence_->ShieldStatuses().size(), 2u);
  EXPECT_EQ(defence_->ShieldStatuses()[0].side, 1);
  EXPECT_EQ(defence_->ShieldStatuses()[1].side, 0);
  frontPart->level = 0.25f;
  frontPart->broken = true;
  struct Case {
    bool shieldOn;
    bool generatorOn;
    bool powered;
  };
  // A shield counts as powered just when it and its generator are both switched on, so each is
  // switched off once while the other stays on.
  const Case cases[] = {{true, true, true}, {false, true, false}, {true, false, false}};
  for (const Case& c : cases) {
    frontPart->enabled = c.shieldOn;
    generatorPart->enabled = c.generatorOn;
    Frames(1, 0.016f);
    // The record is fetched again after each frame, since the reference would not survive a
    // rebuilt list.
    const DefenceSystem::ShieldStatus& status = defence_->ShieldStatuses()[0];
    EXPECT_FLOAT_EQ(status.level, 0.25f);
    EXPECT_TRUE(status.broken);
    EXPECT_EQ(status.powered, c.powered) << c.shieldOn << c.generatorOn;
  }
  // With one shield left every side shows it.
  defence_->RemoveShield(rear);
  Frames(1, 0.016f);
  // Removing a shield does not shorten the list: there are still two records, and the one that
  // belonged to the rear now shows the front shield's level.
  ASSERT_EQ(defence_->ShieldStatuses().size(), 2u);
  EXPECT_FLOAT_EQ(defence_->ShieldStatuses()[1].level, 0.25f);
  // A shield whose object is not live takes its records with it.
  GameObjectHandle idle;
  parts_.push_back(std::make_unique<PartData>(PartData{true, false, "FrontShield", 0}));
  ObjectPrototype& prototype = NewPrototype("IdleShield");
  EXPECT_TRUE(prototype.AddComponent(oStringA(Part::kClassName), parts_.back().get(), sizeof(PartData)));
  // The part is created but never told to go live. Its handle is therefore set but not live, which
  // is the state this step is about.
  idle = Create(prototype);
  objects_.push_back(idle);
  // The front shield goes first, so the idle one is the last shield registered and no live one is
  // left to fill the records.
  defence_->RemoveShield(front);
  defence_->AddShield(idle);
  Frames(1, 0.016f);
  EXPECT_TRUE(defence_->ShieldStatuses().empty());
}

TEST_F(ShieldRegistryTest, RepairAllRepairsEveryLiveModuleButTheShields) {
  MakeShip();
  GameObjectHandle shield, armour, module;
  Part* shieldPart = Shield("FrontShield", &shield);
  armour = MakeArmour({});
  Part* armourPart = ComponentOf<Part>(armour);
  Part* modulePart = MakePart(PartData{}, &module);
  parts_.push_back(std::make_unique<PartData>());
  ObjectPrototype& idle = NewPrototype("Idle");
  EXPECT_TRUE(idle.AddComponent(oStringA(Part::kClassName), parts_.back().get(), sizeof(PartData)));
  GameObjectHandle notLive = Create(idle);
  objects_.push_back(notLive);
  // The armour is left out of the rack on purpose. Its single repair must then come from the
  // repair of the hull, and the module's from the pass over the slots.
  ComponentOf<Rack>(ship_)->modules = {shield, module, notLive};
  defence_->PushArmour(armour);
  defence_->SetDamage(0.5f);
  defence_->RepairAll();
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  EXPECT_EQ(armourPart->repairs, 1);  // the armour in force, by Repair
  EXPECT_EQ(modulePart->repairs, 1);
  EXPECT_EQ(shieldPart->repairs, 0);
  // The idle object is in a slot but not live, so it is passed over instead of being repaired or
  // stopping the pass.
  EXPECT_EQ(ComponentOf<Part>(notLive)->repairs, 0);
}

TEST_F(ShieldRegistryTest, TheDamageStatusAnswersFromTheHullAndTheRegisteredShields) {
  MakeShip();
  const auto* status = ship_.GetInterfacePlain<IDamageStatus>();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->IsShip());
  Hit(Kinetic(10.0f));  // doubled without armour: 0.8 health
  float shield = 0.0f, hull = 0.0f;
  // The shield number is a fraction of damage, not of health. With no shield at all it reads 1,
  // wholly damaged, and the hull's 0.2 is the loss from 20 of 100 points.
  status->GetDamageFractions(oVector4::Zero(), kFrontHit, &shield, &hull);
  EXPECT_FLOAT_EQ(shield, 1.0f);  // no shields: all shield damage
  EXPECT_FLOAT_EQ(hull, 0.2f);
  status->GetLevels(&shield, &hull);
  EXPECT_FLOAT_EQ(shield, 0.0f);
  // GetLevels gives points where the call before gave fractions: 0.8 of a hull of 100 is 80.
  EXPECT_FLOAT_EQ(hull, 80.0f);
  EXPECT_FLOAT_EQ(status->GetAverageShieldDamage(), 1.0f);
  EXPECT_FALSE(status->HasShields());
  EXPECT_EQ(status->GetArmourRecord()[9], 2.0f);  // the empty stack doubles

  GameObjectHandle front, rear, generator;
  Shield("FrontShield", &front);
  Part* broken = Shield("RearShield", &rear);
  defence_->AddShield(front);
  defence_->AddShield(rear);
  EXPECT_FALSE(status->HasShields());  // shields without a generator
  Generator(1.0f, &generator);
  defence_->AddShieldGenerator(generator);
  EXPECT_TRUE(status->HasShields());
  // The two numbers are a health fraction and a strength in points. The fractions 0.5 and 1.0 have
  // a mean damage of 0.25, and the strengths 40 and 60 a mean of 50, as expected below.
  defence_->SetShieldValues(front, 0.5f, 40.0f);
  defence_->SetShieldValues(rear, 1.0f, 60.0f);
  broken->broken = true;
  status->GetDamageFractions(oVector4::Zero(), kFrontHit, &shield, &hull);
  EXPECT_FLOAT_EQ(shield, 0.25f);
  status->GetLevels(&shield, &hull);
  EXPECT_FLOAT_EQ(shield, 50.0f);
  // A broken shield counts as wholly damaged in the average.
  EXPECT_FLOAT_EQ(status->GetAverageShieldDamage(), 0.75f);
}

// --- Shield zones -------------------------------------------------------------

// A ship's zone service: zones 0 and 1, the fore one broken unless told;
// the hits it is handed.
class Zones final : public ComponentBase, public IShieldZones {
 public:
  static constexpr const char* kClassName = "DefenceTestZones";
  Zones(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShieldZones>(registry, this, clearing);
  }
  ImpactZone GetZoneForImpact(uint16_t, uint16_t) override { return ImpactZone(); }
  ShieldZoneRecord* GetZone(uint8_t id) override {
    // Each question is recorded, also those answered with null, so a test can check which zone the
    // defence system looked for and how often.
    asked.push_back(id);
    if (id == 0) return &aft;
    // A null zone is how the service says that the zone cannot take a hit. The fore zone answers
    // so until a test clears the flag, and an unknown id gets null as well.
    return id == 1 && !foreBroken ? &fore : nullptr;
  }
  void SetShieldGenerator(const GameObjectHandle&) override {}
  GameObjectHandle GetShieldGenerator() const override { return GameObjectHandle(); }
  void ClearShieldGenerator(const GameObjectHandle&) override {}
  float Regenerate(float, bool) override { return 0.0f; }
  void GetZoneIds(std::vector<uint8_t>* ids) const override { *ids = {0, 1}; }
  const ShieldZoneStats* GetZoneStats(uint8_t) override { return nullptr; }
  void HitZone(uint8_t id, const oVector4&, const oVector4& direction, const oVector4&,
               const DamageInfo& dose) override {
    hits.push_back({id, dose.Total()});
    // The one hit that should arrive here comes from the rear, so a front hit handed over by
    // mistake fails at this point.
    EXPECT_FLOAT_EQ(direction.z(), -1.0f);
  }
  ShieldZoneRecord aft{nullptr, 0};
  ShieldZoneRecord fore{nullptr, 1};
  bool foreBroken = true;
  std::vector<uint8_t> asked;
  std::vector<std::pair<uint8_t, float>> hits;
};

class ShieldZonesTest : public ShieldRegistryTest {
 protected:
  ComponentType<Zones> zonesType_{Zones::kClassName, 4};
};

TEST_F(ShieldZonesTest, WithAZoneServiceTheZoneOfTheSideTakesTheHitAndTheStatusRecordsAreLeftToIt) {
  // The zones have to be on the ship when it is made, so the name goes on the list before
  // MakeShip.
  extras_.push_back(Zones::kClassName);
  MakeShip();
  Zones* zones = ComponentOf<Zones>(ship_);
  ASSERT_NE(zones, nullptr);
  // A registered shield up at the front is passed over: the zones decide.
  GameObjectHandle front;
  Shield("FrontShield", &front);
  defence_->AddShield(front);
  defence_->SetShieldValues(front, 1.0f, 50.0f);
  defence_->BuildShieldStatuses();
  // The shield is registered, but with a zone service on the ship no status records are built for
  // it.
  EXPECT_TRUE(defence_->ShieldStatuses().empty());
  Hit(Kinetic(5.0f), kRearHit);
  ASSERT_EQ(zones->hits.size(), 1u);
  // A rear hit goes to zone 0, the aft one, with its amount not yet doubled.
  EXPECT_EQ(zones->hits[0].first, 0);
  EXPECT_FLOAT_EQ(zones->hits[0].second, 5.0f);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  EXPECT_EQ(ComponentOf<Part>(front)->hits.size(), 0u);
  // The fore zone is broken: the hull takes the hit.
  defence_->RemoveShield(front);
  Hit(Kinetic(5.0f), kFrontHit);
  EXPECT_EQ(zones->hits.size(), 1u);
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 0.9f);
  // The damage status gives the service's zones; kind 6 is zone 1.
  const auto* status = ship_.GetInterfacePlain<IDamageStatus>();
  EXPECT_EQ(status->GetZoneCount(), 2);
  EXPECT_EQ(status->GetZone(0), &zones->aft);
  zones->foreBroken = false;
  zones->asked.clear();
  EXPECT_EQ(status->GetZone(6), &zones->fore);
  // Kind 6 is turned into zone 1 with a single question to the service, not by trying one zone
  // after another.
  EXPECT_EQ(zones->asked, std::vector<uint8_t>{1});
  EXPECT_EQ(status->GetZone(7), nullptr);
}

// --- Damage regions -------------------------------------------------------------

// A ship's damage regions ("Nose" and "Tail", 400 points) and decals: what
// the defence system hands them.
class Regions final : public ComponentBase, public IDamageRegions, public IDecalTarget {
 public:
  static constexpr const char* kClassName = "DefenceTestRegions";
  Regions(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IDamageRegions>(registry, this, clearing);
    RegisterInterface<IDecalTarget>(registry, this, clearing);
  }
  void GetRegionStates(std::vector<DamageRegionState>* out) const override { out->clear(); }
  void RestoreRegionStates(const std::vector<DamageRegionState>&) override {}
  float GetRemainingHealth() const override { return remaining; }
  float GetHealthFraction() const override { return remaining / maximum; }
  float GetEffectiveMaxHealth() const override { return maximum; }
  float DamageRegionByName(const char* name, float amount) override {
    damaged.push_back({name, amount});
    // The points are not held at 0, so a test can take away all that remains, or more, with one
    // hit.
    remaining -= amount;
    return 0.0f;
  }
  // Both arguments are kept, because setting the damage and repairing are told apart by the quiet
  // flag.
  void SetHullFraction(float fraction, bool quiet) override { fractions.push_back({fraction, quiet}); }
  void SetMaxHealth(float health) override { maximum = health; }
  bool HasRegion(const char* name) const override {
    return std::strcmp(name, "Nose") == 0 || std::strcmp(name, "Tail") == 0;
  }
  // The sign of Z alone picks the region: ahead of the origin is the nose, everything else the
  // tail.
  oStringA FindNearestRegion(const oVector4& position) const override {
    return oStringA(position.z() > 0.0f ? "Nose" : "Tail");
  }
  void AddDecal(const DecalHit&) override {}
  void AddDecalFor(DamageDecalOwner*, const DecalHit&) override {}
  void ClearDecals() override { ++cleared; }
  DecalTrailHandle* CreateTrail(int32_t*) override { return nullptr; }

  float remaining = 400.0f;
  float maximum = 400.0f;
  std::vector<std::pair<std::string, float>> damaged;
  std::vector<std::pair<float, bool>> fractions;
  int cleared = 0;
};

class DamageRegionsTest : public DefenceSystemTest {
 protected:
  ComponentType<Regions> regionsType_{Regions::kClassName, 4};
};

TEST_F(DamageRegionsTest, WithDamageRegionsTheHullModelDamagesTheRegionsAndTheStatusReadsThem) {
  extras_.push_back(Regions::kClassName);
  // The wear settings are read from the record, so they are put in place before the ship is made.
  // At 1 each, the wear added by a hit equals the share of strength it took.
  record_.values.wearPerDamage = 1.0f;
  record_.values.wearScale = 1.0f;
  record_.values.wearCapacity = 1.0f;
  MakeShip();
  Regions* regions = ComponentOf<Regions>(ship_);
  ASSERT_NE(regions, nullptr);
  // The armour in force sets the regions' maximum.
  defence_->PushArmour(MakeArmour({{0, 2.0f}, {9, 1.0f}}));
  // The hull strength of 100 times the armour's factor of 2 becomes the regions' maximum.
  EXPECT_FLOAT_EQ(regions->maximum, 200.0f);
  // The maximum is set back to 400 by hand, so that it matches the points that remain and the
  // fractions below are of 400.
  regions->maximum = 400.0f;
  // A hit naming a region damages it; one naming none, the region nearest
  // it. The hull's own health stays.
  const float wearBefore = defence_->GetWearKind(2);
  oSymbol tail("Tail");
  // The hit names the tail although its position, 5 along Z, lies nearest the nose, so the given
  // name has to win over the position. The next hit is at the same place without a name and goes
  // to the nose.
  defence_->ApplyHit(kFrontHit, oVector4(0.0f, 0.0f, 5.0f, 0.0f), oVector4::Zero(), Kinetic(40.0f), tail,
                     DamageAmounts(), ItemHandle(), GameObjectHandle());
  defence_->ApplyHit(kFrontHit, oVector4(0.0f, 0.0f, 5.0f, 0.0f), oVector4::Zero(), Kinetic(60.0f), oSymbol(),
                     DamageAmounts(), ItemHandle(), GameObjectHandle());
  ASSERT_EQ(regions->damaged.size(), 2u);
  EXPECT_EQ(regions->damaged[0].first, "Tail");
  EXPECT_FLOAT_EQ(regions->damaged[0].second, 40.0f);
  EXPECT_EQ(regions->damaged[1].first, "Nose");
  // The 100 points went to the regions; the hull's own health is not touched as well, or the hit
  // would count twice.
  EXPECT_FLOAT_EQ(defence_->HullHealth(), 1.0f);
  // The wear follows the regions' strength: 100 of 400 points.
  EXPECT_NEAR(defence_->GetWearKind(2) - wearBefore, std::min(0.25f, 1.0f - wearBefore), 1e-5f);
  const auto* status = ship_.GetInterfacePlain<IDamageStatus>();
  // With regions on the ship the status is worked out from them: 400 - 100 = 300 points, which is
  // 0.75 of 400, a damage of 0.25.
  EXPECT_FLOAT_EQ(status->GetHealth(), 0.75f);
  float shield = 0.0f, hull = 0.0f;
  status->GetDamageFractions(oVector4::Zero(), kFrontHit, &shield, &hull);
  EXPECT_FLOAT_EQ(hull, 0.25f);
  status->GetLevels(&shield, &hull);
  EXPECT_FLOAT_EQ(hull, 300.0f);
  Frames(1, 0.016f);
  EXPECT_FLOAT_EQ(*defence_->Values().damage, 0.25f);
  // A hit beyond the regions' points destroys the ship.
  defence_->ApplyHit(kFrontHit, oVector4::Zero(), oVector4::Zero(), Kinetic(300.0f), oSymbol(), DamageAmounts(),
                     ItemHandle(), GameObjectHandle());
  EXPECT_EQ(hull_->destroyed, 1);
  // Setting the damage and repairing go to the regions; a repair clears the
  // decals and shows no bursts.
  defence_->SetDamage(0.3f);
  defence_->Repair(0.25f);
  ASSERT_EQ(regions->fractions.size(), 2u);
  // SetDamage(0.3) is passed on as the fraction that remains, 0.7, and not quiet. The repair
  // passes its 0.25 as it is, with the quiet flag set.
  EXPECT_FLOAT_EQ(regions->fractions[0].first, 0.7f);
  EXPECT_FALSE(regions->fractions[0].second);
  EXPECT_FLOAT_EQ(regions->fractions[1].first, 0.25f);
  EXPECT_TRUE(regions->fractions[1].second);
  EXPECT_EQ(regions->cleared, 1);
}

// --- The wear on the model, readiness -------------------------------------------

// The ship's rig: ready or not; the parameter source on its model.
class WearRig final : public ComponentBase, public IKinematicRig {
 public:
  static constexpr const char* kClassName = "DefenceTestRig";
  WearRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  bool AddMaterialSource(MaterialParameterSource* s) override {
    // Just one source is remembered and it is not owned. Removing compares it first, so a call
    // with some other source leaves the current one in place.
    source = s;
    return true;
  }
  void RemoveMaterialSource(MaterialParameterSource* s) override {
    if (source == s) source = nullptr;
  }
  bool ready = true;
  MaterialParameterSource* source = nullptr;
};

class WearOnModelTest : public DefenceSystemTest {
 protected:
  ComponentType<WearRig> rigType_{WearRig::kClassName, 4};
};

TEST_F(WearOnModelTest, TheWearValuesGoOnTheReadyRigAndMoveOnlyWhenTheyChange) {
  extras_.push_back(WearRig::kClassName);
  record_.values.wearScale = 1.0f;
  record_.values.wearCapacity = 1.0f;
  MakeShip();
  WearRig* rig = ComponentOf<WearRig>(ship_);
  ASSERT_NE(rig, nullptr);
  // A new ship's wear: the total equals the kinds' fraction, both from one
  // draw, and the kinds are never all clean.
  EXPECT_NEAR(defence_->GetWearTotalFraction(), defence_->GetWearKindsFraction(), 1e-5f);
  // The first two values are widened to 64 bits before adding, so large wear values cannot wrap
  // round to 0 and look like no wear.
  EXPECT_GT(defence_->Wear().Kind(0) + uint64_t{defence_->Wear().Kind(1)} + defence_->Wear().Kind(2), 0u);
  // The source on the model is the defence system's own object, not a copy, so a later change
  // shows on the model without adding it again.
  ASSERT_EQ(rig->source, &defence_->WearParams());
  const HullWearParams& params = defence_->WearParams();
  for (uint32_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(params.Value(i).value, defence_->Wear().Shader(i).value) << i;
  }
  // Fully layer-worn: the cutoff falls to 0.05 with one version step; an
  // unchanged pass moves nothing.
  defence_->AddWear(1.0f, 2);
  const uint32_t dirt = params.Value(0).header.version;
  const uint32_t layer = params.Value(2).header.version;
  defence_->UpdateVisuals(0.016f);
  EXPECT_FLOAT_EQ(params.Value(2).value, 0.05f);
  EXPECT_EQ(params.Value(2).header.version, layer + 1);
  defence_->UpdateVisuals(0.016f);
  EXPECT_EQ(params.Value(2).header.version, layer + 1);
  // Layer wear is kind 2, so the first parameter has no reason to change and its version has to
  // stay. A step without a change would cost the model an update for nothing.
  EXPECT_EQ(params.Value(0).header.version, dirt);
  // A rig that is not ready keeps phase 1 waiting; the values leave the
  // model when the ship's secondary activity ends.
  rig->ready = false;
  // The readiness phase is asked directly. It must not just say no but also name what it waits
  // for, here the rig's interface.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(defence_->ReadinessPhase1(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("IKinematicRig"), std::string::npos) << reporter.Text().Text();
  // The source has to be taken off the model here, as the rig would otherwise keep a pointer into
  // the defence system.
  defence_->OnSecondaryOff();
  EXPECT_EQ(rig->source, nullptr);
}

TEST_F(DefenceSystemTest, PhaseFourWaitsForTheArmourModuleInForce) {
  MakeShip();
  ReadinessReporter reporter(true);
  // An empty stack has nothing to wait for, so phase 4 passes at once.
  EXPECT_TRUE(defence_->ReadinessPhase4(reporter));
  const GameObjectHandle armour = MakeArmour({});
  defence_->PushArmour(armour);
  EXPECT_TRUE(defence_->ReadinessPhase4(reporter));
  ObjectPrototype& prototype = NewPrototype("Waiting");
  EXPECT_TRUE(prototype.AddComponent(oStringA(Part::kClassName),
                                     parts_.emplace_back(std::make_unique<PartData>()).get(), sizeof(PartData)));
  // This module is created and not told to go live. Pushed on top, it becomes the armour in force
  // and holds the phase, although the live one lies beneath it.
  const GameObjectHandle waiting = Create(prototype);  // not going live yet
  objects_.push_back(waiting);
  defence_->PushArmour(waiting);
  EXPECT_FALSE(defence_->ReadinessPhase4(reporter));
  defence_->RemoveArmour(waiting);
  // Taking it off puts the live module back in force, so the phase passes again without any wait.
  EXPECT_TRUE(defence_->ReadinessPhase4(reporter));
}

// --- Two machines over loopback ---------------------------------------------------

NetworkConfig DefenceLoopback() {
  NetworkConfig config;
  // Both helpers are switched off, because the two machines reach each other directly over
  // loopback.
  config.stunEnabled = 0;
  config.turnEnabled = 0;
  return config;
}

// One machine: its transport, objects, hub of pass 1 and services.
struct DefenceSide {
  // Each side gets its own base for object ids, so ids made on one cannot meet those of the other.
  // The transport is started before the context is attached to it, and the factory is set as
  // resolver before a session exists that could bring in remote objects.
  DefenceSide(uint64_t idBase, IPrototypeSource* source) : transport(DefenceLoopback()), blocks(idBase) {
    transport.SetBindAddress(0x7F000001u);
    started = transport.Start();
    context.AttachTransport(transport);
    context.GetIdProvider().SetBlockSource(&blocks);
    global.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA);
    system = std::make_unique<GameObjectSystem>(context);
    system->SetGlobalFinder(&global);
    factory = std::make_unique<ObjectFactory>(*system, source);
    context.SetFactoryResolver(factory.get());
    // Both sides use the same session number and name, which is how their sessions meet.
    session = context.FindOrCreateSession(0x5100000000000005ull, oStringA("Island"));
    session.JoinLocalMachine();
  }
  // The objects are killed first and given passes in which to go. After that the handles, the
  // session, the factory and the system are released in this order, and the context lets go of the
  // transport last.
  ~DefenceSide() {
    for (GameObjectHandle& object : objects) {
      if (object.IsSet()) object.KillObject(0);
    }
    for (int i = 0; i < 8; ++i) system->RunPass(0.001f);
    objects.clear();
    session.Release();
    factory.reset();
    system.reset();
    context.DetachTransport();
  }
  // One round runs the transport, then the context, then the object system, so what has just
  // arrived can reach the objects within the same round.
  void Pump() {
    transport.Update(0.001f);
    context.Update(0.001f);
    system->RunPass(0.001f);
  }
  GameObjectHandle Make(const ObjectPrototype& prototype) {
    const GameObjectHandle object = factory->CreateFromPrototype(prototype, false, GameObjectHandle());
    // The object joins the session before it goes live, so the other side can be told of it from
    // the start.
    session.AddObject(object);
    objects.push_back(object);
    GameObject::FromHandle(object)->GoLive();
    return object;
  }
  DefenceSystem* Defence(ObjectId id) {
    const GameObjectHandle copy = context.FindRecord(id);
    // Null is the normal answer while the copy has not arrived or is not yet live, so the tests
    // can use it as a condition to wait on.
    GameObject* object = copy.IsLive() ? GameObject::FromHandle(copy) : nullptr;
    if (object == nullptr) return nullptr;
    for (ComponentBase* base : object->Components()) {
      if (auto* defence = dynamic_cast<DefenceSystem*>(base)) return defence;
    }
    return nullptr;
  }

  bool started = false;
  // The transport is declared before the context, so it is destroyed after it.
  oNet2::Transport transport;
  LocalIdBlockSource blocks;
  oNetObjectContext context;
  ServiceRegistry global;
  SubscriberHub hubA;
  std::unique_ptr<GameObjectSystem> system;
  std::unique_ptr<ObjectFactory> factory;
  SessionHandle session;
  std::vector<GameObjectHandle> objects;
};

class DefenceTwoMachines : public DefenceSystemTest, public IPrototypeSource {
 protected:
  void SetUp() override {
    DefenceSystemTest::SetUp();
    // The refusal counts are static and would otherwise carry over from an earlier test, while
    // these tests compare them with exact numbers.
    PeerDoseRefusals::Reset();
    record_.values.wearScale = 1.0f;
    record_.values.wearCapacity = 1.0f;
    record_.values.wearPerDamage = 1.0f;
    for (ObjectPrototype* prototype : {&twinShip_, &twinAttacker_, &twinGroups_}) {
      // The roles are set before any object is made: the side that creates an object owns it, and
      // the copy on the other side is read-only.
      prototype->SetRoleValues(kRoleOwner, kRoleReadOnly);
    }
    ASSERT_TRUE(twinGroups_.AddComponent(oStringA("ShipControl")));
    ASSERT_TRUE(twinGroups_.AddComponentByKey(FireGroupsManagerComponent::kClassKey));
    ASSERT_TRUE(twinShip_.AddComponent(oStringA(Hull::kClassName)));
    ASSERT_TRUE(twinShip_.AddComponentByKey(DefenceSystem::kClassKey, &record_, sizeof record_));
    ASSERT_TRUE(twinAttacker_.AddComponent(oStringA(Hull::kClassName)));
    a_ = std::make_unique<DefenceSide>(0x0000000200000000ull, this);
    b_ = std::make_unique<DefenceSide>(0x0000000300000000ull, this);
    ASSERT_TRUE(a_->started && b_->started);
    // Each side has to list the other in its own session; one entry would tell just one of them.
    a_->session.AddMachine(a_->transport.FindOrCreateMachine(b_->transport.GetLocalMachine()->m_address));
    b_->session.AddMachine(b_->transport.FindOrCreateMachine(a_->transport.GetLocalMachine()->m_address));
    // The ship is made on A, which makes A the authority for it and B the holder of a copy.
    shipId_ = a_->Make(twinShip_).GetId();
  }
  void TearDown() override {
    // Both sides go before the base teardown, while the module and the records their objects were
    // made from still exist.
    b_.reset();
    a_.reset();
    DefenceSystemTest::TearDown();
  }
  // A side that is told of a remote object looks its prototype up here by name to build the copy.
  // Both sides share these prototypes, so they agree on the components.
  const ObjectPrototype* FindPrototype(const oStringA& name) override {
    for (const ObjectPrototype* prototype : {&twinShip_, &twinAttacker_, &twinGroups_}) {
      if (name == prototype->Name()) return prototype;
    }
    return nullptr;
  }
  template <class Done>
  bool PumpUntil(Done done) {
    // The deadline is just a guard against hanging. The loop ends as soon as the condition holds,
    // and both sides are pumped by turns on this one thread, so no locking is needed.
    const auto deadline = std::chrono::steady_clock::now() + test_support::kHangGuard;
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      a_->Pump();
      b_->Pump();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
  }

  ObjectPrototype twinShip_{"TwinDefenceShip"};
  ObjectPrototype twinAttacker_{"TwinAttacker"};
  ObjectPrototype twinGroups_{"TwinFireGroups"};
  std::unique_ptr<DefenceSide> a_, b_;
  ObjectId shipId_ = 0;
};

TEST_F(DefenceTwoMachines, APeersHitIsAppliedOnTheAuthorityAndItsEffectsAndTheHullReachBoth) {
  ASSERT_TRUE(PumpUntil([&] { return a_->Defence(shipId_) != nullptr && b_->Defence(shipId_) != nullptr; }));
  DefenceSystem* onA = a_->Defence(shipId_);
  DefenceSystem* onB = b_->Defence(shipId_);
  const float wearBefore = onA->GetWearKind(2);
  // The new ship's wear is drawn at random on the authority. Waiting for it here means that a
  // later match on the copy is due to the hit.
  ASSERT_TRUE(PumpUntil([&] { return onB->GetWearKind(2) == wearBefore; }));
  // B's own ship hits the copy: the authority applies it (20 of 100 hull
  // points through the doubling empty stack), both show the hull hit.
  const GameObjectHandle attacker = b_->Make(twinAttacker_);
  // The authority has to know the hitting ship before the hit arrives, because it accepts a peer's
  // hit by the objects named in it.
  ASSERT_TRUE(PumpUntil([&] { return a_->context.FindRecord(attacker.GetId()).IsLive(); }));
  DamageInfo hit = Kinetic(10.0f);
  hit.AddSource(attacker);
  HitRecord record;
  onB->ApplyDoseAt(oVector4::Zero(), kFrontHit, oVector4::Zero(), hit, oSymbolTable::kInvalidSymbol, record);
  EXPECT_FLOAT_EQ(onB->HullHealth(), 1.0f);  // not applied on the copy
  // The hit travels as a request. The copy keeps its full health until the authority has applied
  // it and sent the new value back.
  ASSERT_TRUE(PumpUntil([&] { return onA->HullHealth() < 1.0f; }));
  EXPECT_FLOAT_EQ(onA->HullHealth(), 0.8f);
  EXPECT_EQ(onA->HullHitEffects().size(), 1u);
  ASSERT_TRUE(PumpUntil([&] { return onB->HullHitEffects().size() == 1u; }));
  // Both sides show the same effect value, so the copy was sent it and did not draw one of its
  // own.
  EXPECT_FLOAT_EQ(onB->HullHitEffects()[0].value, onA->HullHitEffects()[0].value);
  // The health and the layer wear follow on the copy.
  ASSERT_TRUE(PumpUntil([&] { return onB->HullHealth() == onA->HullHealth(); }))
      << "the copy's health stays " << onB->HullHealth();
  EXPECT_GT(onA->GetWearKind(2), wearBefore);
  ASSERT_TRUE(PumpUntil([&] { return onB->GetWearKind(2) == onA->GetWearKind(2); }));
  // A hit naming none of B's objects is refused on the authority.
  onB->ApplyDoseAt(oVector4::Zero(), kFrontHit, oVector4::Zero(), Kinetic(10.0f), oSymbolTable::kInvalidSymbol, record);
  ASSERT_TRUE(PumpUntil([&] { return PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender) == 1; }));
  EXPECT_FLOAT_EQ(onA->HullHealth(), 0.8f);
}

TEST_F(DefenceTwoMachines, APeersSmallHitsAreGatheredThereAndAppliedOnceOnTheAuthority) {
  ASSERT_TRUE(PumpUntil([&] { return a_->Defence(shipId_) != nullptr && b_->Defence(shipId_) != nullptr; }));
  DefenceSystem* onA = a_->Defence(shipId_);
  DefenceSystem* onB = b_->Defence(shipId_);
  const GameObjectHandle attacker = b_->Make(twinAttacker_);
  ASSERT_TRUE(PumpUntil([&] { return a_->context.FindRecord(attacker.GetId()).IsLive(); }));
  // Three small hits of B's ship on the copy within one step: B gathers
  // them and, once 0.2 s have passed, sends their sum once (7.5 of 100
  // hull points, doubled by the empty stack).
  DamageInfo hit = Kinetic(2.5f);
  hit.AddSource(attacker);
  for (int i = 0; i < 3; ++i) onB->AddDose(hit, oSymbolTable::kInvalidSymbol);
  const float dt = 0.1f;
  // The first step of 0.1 s is too short to send, so all three hits are still pending as one sum
  // of 3 x 2.5 = 7.5. The second reaches 0.2 s and empties it.
  b_->hubA.Run(&dt);
  EXPECT_FLOAT_EQ(onB->PendingHit().Total(), 7.5f);
  b_->hubA.Run(&dt);
  EXPECT_FLOAT_EQ(onB->PendingHit().Total(), 0.0f);
  // The wait also ends on a refusal, so a gathered dose that is turned down fails at once with its
  // own message and not by running into the time limit.
  ASSERT_TRUE(
      PumpUntil([&] { return onA->HullHealth() < 1.0f || PeerDoseRefusals::Count(PeerDoseRefusal::kNotFinite) > 0; }));
  ASSERT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kNotFinite), 0u) << "the gathered hit was refused";
  // The sum is doubled to 15 of 100 points. One effect shows that it arrived as one hit and not as
  // three.
  EXPECT_FLOAT_EQ(onA->HullHealth(), 0.85f);
  EXPECT_EQ(onA->HullHitEffects().size(), 1u);
  // Nothing more is pending anywhere: further steps send nothing.
  b_->hubA.Run(&dt);
  b_->hubA.Run(&dt);
  ASSERT_TRUE(PumpUntil([&] { return onB->HullHealth() == 0.85f; }));
  EXPECT_FLOAT_EQ(onA->HullHealth(), 0.85f);
  EXPECT_FLOAT_EQ(onA->PendingHit().Total(), 0.0f);
}

TEST_F(DefenceTwoMachines, TheAuthoritysFireGroupCyclingReachesTheCopy) {
  const ObjectId id = a_->Make(twinGroups_).GetId();
  auto groups = [&](DefenceSide& side) {
    const GameObjectHandle copy = side.context.FindRecord(id);
    // The copy may not have arrived yet, and null says so, so the wait below can be written with
    // the same helper.
    return copy.IsLive() ? copy.GetInterfacePlain<IFireGroups>() : nullptr;
  };
  ASSERT_TRUE(PumpUntil([&] { return groups(*a_) != nullptr && groups(*b_) != nullptr; }));
  // The count is set on the authority alone and has to reach the copy before cycling starts, since
  // the step back from group 0 needs to know that the last one is 2.
  groups(*a_)->SetGroupCount(3);
  ASSERT_TRUE(PumpUntil([&] { return groups(*b_)->GetGroupCount() == 3u; }));
  // The pilot cycles back on the authority: from 0 round to 2, then on to 0
  // and 1; the copy follows each step.
  IShipControl* control = a_->context.FindRecord(id).GetInterfacePlain<IShipControl>();
  const float dt = 1.0f / 60.0f;
  for (const auto& [next, expected] : {std::pair{false, 2}, std::pair{true, 0}, std::pair{true, 1}}) {
    // Both flags are written in each round, so exactly one of them is set and nothing is left over
    // from the round before.
    control->fireGroupNext = next;
    control->fireGroupPrevious = !next;
    a_->hubA.Run(&dt);
    // The authority has changed group after a single hub pass, so this is checked without a wait;
    // just the copy needs time to follow.
    ASSERT_EQ(groups(*a_)->GetCurrentGroup(), expected);
    ASSERT_TRUE(PumpUntil([&] { return groups(*b_)->GetCurrentGroup() == expected; }))
        << "the copy stays at group " << groups(*b_)->GetCurrentGroup();
  }
}

}  // namespace defence_test
