#include "game/weapons/ship_targeting_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/space_ship.h"
#include "game/weapons/weapon_control.h"
#include "src/core/memory/resource_arena.h"

namespace ship_targeting_test {

// Marks an object as a ship.
class Hull final : public ComponentBase, public ISpaceShip {
 public:
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
};

// A ship's hardpoint list with one gun per entry, and its fire groups:
// group 1 holds the entries listed in `grouped`.
class Bridge final : public ComponentBase, public IShipModuleList, public IFireGroups {
 public:
  class Gun final : public IHardpoint {
   public:
    IWeaponControl* GetWeapon() const override { return &weapon; }
    mutable WeaponControl weapon{nullptr, nullptr};
  };

  Bridge(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipModuleList>(registry, this, clearing);
    RegisterInterface<IFireGroups>(registry, this, clearing);
  }
  void Add(const GameObjectHandle&) override {}
  void Remove(const GameObjectHandle&) override {}
  IHardpoint* GetHardpoint(int32_t index) const override { return index >= 0 && index < 3 ? &guns[index] : nullptr; }
  GameObjectHandle GetObject(int32_t index) const override {
    return index >= 0 && index < 3 ? modules[index] : GameObjectHandle();
  }
  int32_t Count() const override { return 3; }
  int32_t GetCurrentGroup() const override { return 1; }
  bool HasWeapons(int32_t group) const override { return group == 1; }
  bool ContainsModule(int32_t group, int32_t index) const override {
    return group == 1 && std::find(grouped.begin(), grouped.end(), index) != grouped.end();
  }

  mutable Gun guns[3];
  GameObjectHandle modules[3];
  std::vector<int32_t> grouped;
};

// A target ship's place.
class Place final : public ComponentBase, public ILocation {
 public:
  Place(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// An object that is not a ship (a module, a canister).
class Part final : public ComponentBase {
 public:
  Part(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

class ShipTargetingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
  }
  void TearDown() override {
    objects_.clear();
    for (int i = 0; i < 4; ++i) system_->RunPass(0.016f);
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
  }
  GameObjectHandle Live(std::vector<const char*> components, const GameObjectHandle& parent = GameObjectHandle()) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Object"));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component, "", 1));
    GameObjectHandle object = factory_->CreateFromPrototype(*prototypes_.back(), true, parent);
    GameObject::FromHandle(object)->GoLive();
    for (int i = 0; i < 20 && !object.IsLive(); ++i) system_->RunPass(0.016f);
    objects_.push_back(object);
    return object;
  }
  // A ship with targeting.
  GameObjectHandle Ship() { return Live({"Hull", ShipTargetingComponent::kClassName}); }
  static ShipTargetingComponent* Targeting(const GameObjectHandle& ship) {
    return static_cast<ShipTargetingComponent*>(ship.GetInterfacePlain<ITargeting>());
  }

  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::vector<GameObjectHandle> objects_;
  ComponentType<Hull> hullType_{"Hull", 8};
  ComponentType<Part> partType_{"Part", 8};
  ComponentType<Bridge> bridgeType_{"Bridge", 4};
  ComponentType<Place> placeType_{"Place", 4};
  ComponentType<ShipTargetingComponent> targetingType_{ShipTargetingComponent::kClassName, 8};
};

TEST_F(ShipTargetingTest, SelectingAModuleMakesItsShipTheTargetShip) {
  const GameObjectHandle own = Ship();
  const GameObjectHandle other = Ship();
  const GameObjectHandle module = Live({"Part"}, other);
  ShipTargetingComponent* targeting = Targeting(own);
  ASSERT_NE(targeting, nullptr);

  targeting->SetTarget(module);
  EXPECT_EQ(targeting->GetTarget(), module);
  EXPECT_EQ(targeting->GetTargetShip(), other);
  GameObjectHandle out;
  ASSERT_TRUE(targeting->GetTarget(&out));
  EXPECT_EQ(out, module);
  EXPECT_EQ(targeting->GetWeaponsTarget(), module);

  targeting->SetTarget(other);
  EXPECT_EQ(targeting->GetTargetShip(), other);
  // A part without a ship above it is its own target ship.
  const GameObjectHandle loose = Live({"Part"});
  targeting->SetTarget(loose);
  EXPECT_EQ(targeting->GetTargetShip(), loose);
  targeting->SetTarget(GameObjectHandle());
  EXPECT_FALSE(targeting->GetTarget(&out));
}

// The sub-targets are the live modules of the target ship's list, also
// while one of its modules is the target; the picked object is kept.
TEST_F(ShipTargetingTest, SubTargetsAreTheLiveModulesOfTheTargetShip) {
  const GameObjectHandle own = Ship();
  const GameObjectHandle other = Live({"Hull", "Bridge"});
  auto* bridge = static_cast<Bridge*>(other.GetInterfacePlain<IShipModuleList>());
  ASSERT_NE(bridge, nullptr);
  const GameObjectHandle drive = Live({"Part"}, other);
  const GameObjectHandle plant = Live({"Part"}, other);
  bridge->modules[0] = drive;
  bridge->modules[2] = plant;
  ShipTargetingComponent* targeting = Targeting(own);
  ASSERT_NE(targeting, nullptr);

  std::vector<GameObjectHandle> modules{drive};
  targeting->GetSubTargetModules(&modules);
  EXPECT_TRUE(modules.empty());
  for (const GameObjectHandle& target : {other, plant}) {
    targeting->SetTarget(target);
    targeting->GetSubTargetModules(&modules);
    EXPECT_EQ(modules, (std::vector<GameObjectHandle>{drive, plant}));
  }
  // A ship without a module list has none.
  targeting->SetTarget(Ship());
  targeting->GetSubTargetModules(&modules);
  EXPECT_TRUE(modules.empty());

  EXPECT_FALSE(targeting->GetPickedObject().IsSet());
  targeting->SetPickedObject(plant);
  EXPECT_EQ(targeting->GetPickedObject(), plant);
  bridge->modules[0] = bridge->modules[2] = GameObjectHandle();
}

// Ships start at level 0 and rise; the first time one reaches 3 it learns
// that this ship identified it, once; a non-ship keeps -1.
TEST_F(ShipTargetingTest, IdentifiedShipsAreToldOnceAndNonShipsStayUnidentified) {
  const GameObjectHandle own = Ship();
  const GameObjectHandle other = Ship();
  const GameObjectHandle canister = Live({"Part"});
  ShipTargetingComponent* targeting = Targeting(own);
  ShipTargetingComponent* theirs = Targeting(other);

  EXPECT_EQ(targeting->GetIdentificationLevel(other), 0);
  EXPECT_EQ(targeting->GetIdentificationLevel(canister), -1);
  targeting->ReportIdentificationLevel(other, 1);
  targeting->ReportIdentificationLevel(other, 2);
  EXPECT_FALSE(theirs->IsIdentifiedBy(own));
  targeting->NotifyContactHeld(other, 3);  // the sensors' held contact
  EXPECT_EQ(targeting->GetIdentificationLevel(other), 3);
  EXPECT_TRUE(theirs->IsIdentifiedBy(own));
  targeting->ReportIdentificationLevel(other, 2);
  EXPECT_EQ(targeting->GetIdentificationLevel(other), 3);

  targeting->ReportIdentificationLevel(canister, 3);
  EXPECT_EQ(targeting->GetIdentificationLevel(canister), -1);
  // A notice with a zero low byte is not taken.
  theirs->NotifyIdentifiedBy(canister, 0x100);
  EXPECT_FALSE(theirs->IsIdentifiedBy(canister));
}

// The aim point turns by the largest positive aim angle of the current
// group's weapons; without one there is none.
TEST_F(ShipTargetingTest, TheFireGroupAimPointTakesTheGroupsLargestAimAngle) {
  const GameObjectHandle own = Live({"Hull", "Bridge", ShipTargetingComponent::kClassName});
  const GameObjectHandle other = Live({"Hull", "Place"});
  auto* bridge = static_cast<Bridge*>(own.GetInterfacePlain<IFireGroups>());
  static_cast<Place*>(other.GetInterfacePlain<ILocation>())->transform.translation =
      oVector4(200.0f * std::sin(0.3f), 0.0f, 200.0f * std::cos(0.3f), 1.0f);
  ShipTargetingComponent* targeting = Targeting(own);
  oVector4 view, aim;
  EXPECT_FALSE(targeting->GetFireGroupAimPoint(&view, &aim));  // no target
  targeting->SetTarget(other);
  EXPECT_FALSE(targeting->GetFireGroupAimPoint(&view, &aim));                   // no weapon in the group
  bridge->guns[0].weapon.Aim().frameVector = oVector4(0.2f, 0.0f, 0.0f, 0.0f);  // not in the group
  bridge->guns[1].weapon.Aim().frameVector = oVector4(0.05f, 0.0f, 0.0f, 0.0f);
  bridge->guns[2].weapon.Aim().frameVector = oVector4(0.1f, 0.0f, 0.0f, 0.0f);
  bridge->grouped = {1, 2};
  ASSERT_TRUE(targeting->GetFireGroupAimPoint(&view, &aim));
  EXPECT_NEAR(std::atan2(aim.x() - view.x(), aim.z() - view.z()), 0.2f, 1e-4f);
  // Each weapon's animation update clears its angle.
  bridge->guns[1].weapon.AnimationUpdate();
  bridge->guns[2].weapon.AnimationUpdate();
  EXPECT_FALSE(targeting->GetFireGroupAimPoint(&view, &aim));
}

// The sight settings as a block carries them after its header: too short,
// negative or not a number is none.
TEST(ShipTargetingSettings, TheSightSettingsAreReadAfterTheHeaderOrNotAtAll) {
  struct Block {
    uint32_t header[2] = {0, 0};
    float values[5] = {1.0f, 2.0f, 3.0f, 10.0f, 12.5f};
  };
  ShipTargetingComponent::SightSettings read;
  Block block;
  ASSERT_TRUE(ShipTargetingComponent::ReadSightSettings(&block, sizeof block, &read));
  EXPECT_EQ(read.levelTimes[0], 1.0f);
  EXPECT_EQ(read.levelTimes[2], 3.0f);
  EXPECT_EQ(read.prunePeriod, 10.0f);
  EXPECT_EQ(read.coneDegrees, 12.5f);
  const struct {
    const char* name;
    uint32_t bytes;
    int index;
    float value;
  } refused[] = {{"short", sizeof block - 1, 0, 1.0f},
                 {"negative", sizeof block, 1, -1.0f},
                 {"not a number", sizeof block, 4, std::nanf("")},
                 {"infinite", sizeof block, 2, INFINITY}};
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    Block bad;
    bad.values[row.index] = row.value;
    EXPECT_FALSE(ShipTargetingComponent::ReadSightSettings(&bad, row.bytes, &read));
  }
  EXPECT_FALSE(ShipTargetingComponent::ReadSightSettings(nullptr, 0, &read));
}

// The target ship held inside the sight cone on the pilot's ship: its scan
// progress rises with the sight time over the level-3 time, its level
// steps to 1, 2 and 3 at the three times, and it is complete once known.
// Outside the cone (the cone's own angle is outside), on a ship not the
// local player's or without settings nothing rises; a non-ship never
// starts.
TEST_F(ShipTargetingTest, AShipHeldInTheSightConeIsIdentifiedAsItsScanRises) {
  ShipTargetingComponent::SightSettings settings;
  settings.levelTimes[0] = 1.0f;
  settings.levelTimes[1] = 2.0f;
  settings.levelTimes[2] = 4.0f;
  settings.coneDegrees = 10.0f;
  struct Reading {
    int32_t level;
    float progress;
  };
  const struct {
    const char* name;
    float degrees;
    bool localPlayer;
    bool withSettings;
    bool ship;
    Reading at[5];  // after 0.5, 1, 2, 3 and 4 s
  } rows[] = {
      {"ahead", 5.0f, true, true, true, {{0, 0.125f}, {1, 0.25f}, {2, 0.5f}, {2, 0.75f}, {3, 1.0f}}},
      {"on the cone", 10.0f, true, true, true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"not the local player", 5.0f, false, true, true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"no settings", 5.0f, true, false, true, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
      {"not a ship", 0.0f, true, true, false, {{-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}, {-1, 0}}},
  };
  const float times[5] = {0.5f, 1.0f, 2.0f, 3.0f, 4.0f};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const GameObjectHandle own = Ship();
    const GameObjectHandle other = Live({row.ship ? "Hull" : "Part", "Place"});
    const float radians = row.degrees / 57.29578f;
    static_cast<Place*>(other.GetInterfacePlain<ILocation>())->transform.translation =
        oVector4(1000.0f * std::sin(radians), 0.0f, 1000.0f * std::cos(radians), 1.0f);
    ShipTargetingComponent* targeting = Targeting(own);
    ASSERT_NE(targeting, nullptr);
    EXPECT_FALSE(targeting->HasSightSettings());  // its block holds none
    if (row.withSettings) targeting->SetSightSettings(settings);
    targeting->SetTarget(other);
    oMatrix44 view = oMatrix44::Identity();
    float elapsed = 0.0f;
    for (int i = 0; i < 5; ++i) {
      for (; elapsed < times[i]; elapsed += 0.25f) targeting->SelectionStep(row.localPlayer, view, 0.25f);
      EXPECT_EQ(targeting->GetIdentificationLevel(other), row.at[i].level) << times[i];
      EXPECT_FLOAT_EQ(targeting->GetScanProgress(other), row.at[i].progress) << times[i];
    }
  }
  // A ship known without a scan is complete at once; one never looked at
  // has not started.
  const GameObjectHandle own = Ship();
  const GameObjectHandle known = Ship();
  ShipTargetingComponent* targeting = Targeting(own);
  EXPECT_EQ(targeting->GetScanProgress(known), 0.0f);
  targeting->ReportIdentificationLevel(known, 3);
  EXPECT_EQ(targeting->GetScanProgress(known), 1.0f);
}

}  // namespace ship_targeting_test
