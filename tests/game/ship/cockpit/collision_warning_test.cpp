// Collision warning on a ship of control block, parameter table, the light
// stand-in ship's rig (its hull a 20 x 8 x 40 m box and a navigation capsule
// of radius 4 and length 40) and the warning under a location with its physics world: the sweep's
// levels by distance and by the obstacle's speed, the ship's own body never
// counting, the proximity capsules, the rests while landed, and a ship the
// local player does not fly building nothing.
#include "game/ship/cockpit/collision_warning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/generic_params_component.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/systems/game_services.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system.h"
#include "game/ship/cockpit/ship_cockpit_module.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/jobs/job_system.h"
#include "src/core/text/symbol.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/standin_rig_packs.h"
#include "tests/support/temp_folder.h"

namespace {

struct HullData {
  float speed = 0.0f;  // along +z
  bool local = true;   // the local player flies it
};

// The hull: the ship's place and velocity, the local player's service and
// the docking state.
class WarningHull final : public ComponentBase,
                          public ILocation,
                          public IPlayerService,
                          public IShipDocking,
                          public IShipPhysics {
 public:
  static constexpr const char* kClassName = "WarningTestHull";
  WarningHull(GameObject* owner, const void* data)
      : ComponentBase(owner, data), data_(*static_cast<const HullData*>(data)) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IPlayerService>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = position;
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, speed, 0.0f); }
  // The ship's own handle is its pilot's and, for the local player's ship,
  // the local character.
  bool ReadinessPhase1(ReadinessReporter&) override {
    if (IShipControl* control = LookupInterface<IShipControl>()) control->pilot = GetOwnerHandle();
    return true;
  }
  GameObjectHandle GetLocalCharacter() const override { return data_.local ? GetOwnerHandle() : GameObjectHandle(); }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return approaching; }
  bool IsLaunching() const override { return false; }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { GetVelocity(out); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }

  oVector4 position = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  float speed = 0.0f;
  bool landed = false;
  bool approaching = false;

 private:
  HullData data_;
};

class CollisionWarnings : public ship_test::ShipWorld {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(JobSystem::Acquire(2));
    ASSERT_TRUE(oPhysics::World::Initialise());
  }
  static void TearDownTestSuite() {
    oPhysics::World::Shutdown();
    JobSystem::Release();
  }
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ShipWorld::SetUp();
    PhysicsGameModule::StartUp();
    ShipCockpitModule::StartUp();
    global_.Register(PhysicsSystem::UpdateHubInterfaceId(), &updateHub_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    std::vector<std::string> packs = test_support::StandInRigPacks::BuiltPacks(STANDIN_ITEMS_DATA);
    if (!hullSource_.empty()) {
      // The test's own hulls in place of the built ones.
      ASSERT_TRUE(temp_.Made());
      std::string error;
      packs.erase(packs.begin());
      ASSERT_TRUE(test_support::StandInRigPacks::WritePacks(hullSource_, "", temp_.Path(), &packs, &error)) << error;
    }
    std::string error;
    ASSERT_TRUE(rigs_.Start(packs, &error)) << error;
    rigs_.AddItem("StandInShipLight");
    global_.Register(InterfaceIdFor<IItemDatabase>(), rigs_.Items());
    ObjectPrototype& place = NewPrototype("Location");
    ASSERT_TRUE(place.AddComponentByKey(PhysicsSystem::kClassKey));
    location_ = MakeLive(place);
    world_ = location_.GetInterface<IPhysicsSystem>()->GetWorld();
    ASSERT_NE(world_, nullptr);
  }
  void TearDown() override {
    if (!obstacles_.empty()) {
      std::vector<oPhysics::Body*> bodies;
      for (auto& b : obstacles_) bodies.push_back(b.get());
      world_->RemoveBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
    }
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    obstacles_.clear();
    rigs_.Stop();
    ShipWorld::TearDown();
    ShipCockpitModule::ShutDown();
    PhysicsGameModule::ShutDown();
    oSymbolTable::ReleaseGlobal();
  }

  // The light hull's description with its navigation capsule's length
  // changed, written where SetUp makes the test's hulls from.
  void UseLightHullCapsuleLength(const char* length) {
    ASSERT_TRUE(temp_.Made());
    std::ifstream in(STANDIN_SHIP_HULLS_SOURCE);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t at = text.find("capsule=\"4 40\"");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, std::strlen("capsule=\"4 40\""), std::string("capsule=\"4 ") + length + "\"");
    hullSource_ = temp_.Path() + "/Hulls.xml";
    std::ofstream(hullSource_) << text;
  }

  GameObjectHandle MakeShip(const HullData& hull) {
    hulls_.push_back(hull);
    ObjectPrototype& prototype = NewPrototype("WarnedShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(WarningHull::kClassName), &hulls_.back(), sizeof(HullData)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA(GenericParamsComponent::kClassName), paramsData_, sizeof paramsData_));
    EXPECT_TRUE(prototype.AddComponentByKey(KinematicRig::kClassKey,
                                            test_support::StandInRigPacks::Descriptor("StandInShipLight", nullptr, 2),
                                            sizeof(KinematicRigDescriptor)));
    EXPECT_TRUE(prototype.AddComponentByKey(CollisionWarning::kClassKey, settings_, sizeof settings_));
    GameObjectHandle ship = factory_->CreateFromPrototype(prototype, true, location_);
    objects_.push_back(ship);
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    Step();
    return ship;
  }
  // A static sphere of radius 5 in the world, at the position.
  void AddObstacle(oVector4 at) {
    oMatrix44 m = oMatrix44::Identity();
    m.translation = SetW(at, 1.0f);
    oPhysics::MassProperties mass;
    oPhysics::MassProperties::FromRadius(&mass, 1.0f, oMatrix44::Identity(), 5.0f);
    obstacles_.push_back(std::make_unique<oPhysics::RigidBody>(m, mass));
    auto* sphere = new oPhysics::SphereShape(5.0f);
    obstacles_.back()->SetShape(sphere, oMatrix44::Identity());
    sphere->Release();
    oPhysics::Body* body = obstacles_.back().get();
    world_->AddBodies(&body, 1);
  }
  void ClearObstacles() {
    std::vector<oPhysics::Body*> bodies;
    for (auto& b : obstacles_) bodies.push_back(b.get());
    if (!bodies.empty()) world_->RemoveBodies(bodies.data(), static_cast<uint32_t>(bodies.size()));
    obstacles_.clear();
  }
  void Step() {
    float dt = 1.0f / 60.0f;
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    updateHub_.Run(&dt);
  }
  void Warn() {
    float dt = 1.0f / 60.0f;
    hubC_.Run(&dt);
  }
  static bool Flag(const GameObjectHandle& ship, const char* name) {
    return *ship.GetInterface<GenericParamTable>()->GetOrInsertBool(name, false);
  }

  SubscriberHub updateHub_, hubC_;
  GameObjectHandle location_;
  oPhysics::World* world_ = nullptr;
  std::vector<std::unique_ptr<oPhysics::RigidBody>> obstacles_;
  std::vector<HullData> hulls_ = std::vector<HullData>();
  test_support::TempFolder temp_{"collision_warning_"};
  std::string hullSource_;
  test_support::StandInRigPacks rigs_;
  uint8_t paramsData_[4] = {0, 0, 0, 0};
  int32_t settings_[3] = {0, 0, 0};
  ComponentType<WarningHull> hullType_{WarningHull::kClassName, 8};
  ComponentType<GenericParamsComponent> paramsType_{GenericParamsComponent::kClassName, 8};
};

TEST_F(CollisionWarnings, TheSweepWarnsByDistanceAndIgnoresTheShipItselfAndRestingFlight) {
  GameObjectHandle ship = MakeShip(HullData{});
  ASSERT_TRUE(ship.IsLive());
  auto* warning = ComponentOf<CollisionWarning>(ship);
  auto* hull = ComponentOf<WarningHull>(ship);
  ASSERT_TRUE(warning->IsSubscribed());
  ASSERT_TRUE(warning->HasProbes());
  // The sweep sphere: half the box's diagonal.
  const float rho = 0.5f * std::sqrt(20.0f * 20.0f + 8.0f * 8.0f + 40.0f * 40.0f);
  struct Case {
    float speed, touchAt;
    int32_t level;
  };
  // 100 m/s: 800 m of sweep, 200 m of it close.
  const Case cases[] = {{100.0f, 150.0f, 2}, {100.0f, 250.0f, 1}, {100.0f, 900.0f, 0}, {0.0005f, 1.0f, 0}};
  for (const Case& c : cases) {
    ClearObstacles();
    // Off the probes' reach (x 60 m away from the capsule) but in the path.
    hull->speed = c.speed;
    AddObstacle(oVector4(0.0f, 0.0f, c.touchAt + rho + 5.0f, 0.0f));
    Step();
    Warn();
    EXPECT_EQ(warning->obstructionLevel, c.level) << c.touchAt;
    EXPECT_EQ(Flag(ship, "Warning_Obstruction"), c.level == 1) << c.touchAt;
    EXPECT_EQ(Flag(ship, "Warning_CloseObstruction"), c.level == 2) << c.touchAt;
  }
  // Nothing in the path but the ship's own body: no warning.
  ClearObstacles();
  hull->speed = 100.0f;
  Step();
  Warn();
  EXPECT_EQ(warning->obstructionLevel, 0);
  // Approaching a pad: no obstruction warning.
  AddObstacle(oVector4(0.0f, 0.0f, 150.0f + rho + 5.0f, 0.0f));
  Step();
  hull->approaching = true;
  Warn();
  EXPECT_EQ(warning->obstructionLevel, 0);
  hull->approaching = false;
  Warn();
  EXPECT_EQ(warning->obstructionLevel, 2);
  // Landed: both levels and all four flags clear.
  hull->landed = true;
  Warn();
  EXPECT_EQ(warning->obstructionLevel, 0);
  EXPECT_EQ(warning->proximityLevel, 0);
  for (const char* name :
       {"Warning_Obstruction", "Warning_CloseObstruction", "Warning_CloseProximity", "Warning_DangerProximity"}) {
    EXPECT_FALSE(Flag(ship, name)) << name;
  }
}

TEST_F(CollisionWarnings, AnObjectMovingFasterThanTenMetresASecondIsNoObstruction) {
  GameObjectHandle ship = MakeShip(HullData{});
  GameObjectHandle other = MakeShip(HullData{0.0f, false});
  ASSERT_TRUE(ship.IsLive() && other.IsLive());
  ComponentOf<WarningHull>(ship)->speed = 100.0f;
  // The other ship 300 m ahead: its rig's root, which its body follows.
  oMatrix44 ahead = oMatrix44::Identity();
  ahead.translation = oVector4(0.0f, 0.0f, 300.0f, 1.0f);
  ComponentOf<KinematicRig>(other)->SetRootTransform(ahead);
  Step();
  ASSERT_EQ(ComponentOf<KinematicRig>(other)->GetRigBody()->transform.translation.z(), 300.0f);
  auto* warning = ComponentOf<CollisionWarning>(ship);
  struct Case {
    float speed;
    int32_t level;
  };
  for (const Case& c : {Case{20.0f, 0}, Case{10.5f, 0}, Case{10.0f, 1}, Case{0.0f, 1}}) {
    ComponentOf<WarningHull>(other)->speed = c.speed;
    Warn();
    EXPECT_EQ(warning->obstructionLevel, c.level) << c.speed;
  }
}

TEST_F(CollisionWarnings, TheProbeCapsulesGiveProximityLevels) {
  GameObjectHandle ship = MakeShip(HullData{});
  ASSERT_TRUE(ship.IsLive());
  auto* warning = ComponentOf<CollisionWarning>(ship);
  // Inner capsule radius 8, outer 20, around the ship's z axis; a sphere of
  // radius 5 at x: 50 touches neither, 20 only the outer, 10 both.
  struct Case {
    float x;
    int32_t level;
  };
  for (const Case& c : {Case{50.0f, 0}, Case{20.0f, 1}, Case{10.0f, 2}}) {
    ClearObstacles();
    AddObstacle(oVector4(c.x, 0.0f, 0.0f, 0.0f));
    Step();
    Warn();
    EXPECT_EQ(warning->proximityLevel, c.level) << c.x;
    EXPECT_EQ(Flag(ship, "Warning_CloseProximity"), c.level == 1) << c.x;
    EXPECT_EQ(Flag(ship, "Warning_DangerProximity"), c.level == 2) << c.x;
  }
  EXPECT_EQ(warning->obstructionLevel, 0);  // at rest
}

// The light hull with a navigation capsule 2 m long: radius 4, the segment
// L - r would be -2.
class ShortCapsuleWarnings : public CollisionWarnings {
 protected:
  void SetUp() override {
    UseLightHullCapsuleLength("2");
    CollisionWarnings::SetUp();
  }
};

TEST_F(ShortCapsuleWarnings, ACapsuleShorterThanItsRadiusGivesProbesOfNoSegment) {
  GameObjectHandle ship = MakeShip(HullData{});
  ASSERT_TRUE(ship.IsLive());
  auto* warning = ComponentOf<CollisionWarning>(ship);
  ASSERT_TRUE(warning->HasProbes());
  // Spheres of radius 8 and 20 around the centre: 10 m ahead touches the
  // inner one, 10 m further the outer one alone.
  for (const auto& [z, level] : {std::pair{10.0f, 2}, std::pair{20.0f, 1}, std::pair{30.0f, 0}}) {
    ClearObstacles();
    AddObstacle(oVector4(0.0f, 0.0f, z, 0.0f));
    Step();
    Warn();
    EXPECT_EQ(warning->proximityLevel, level) << z;
  }
}

TEST_F(CollisionWarnings, AShipTheLocalPlayerDoesNotFlyBuildsNothingAndNeverWarns) {
  GameObjectHandle ship = MakeShip(HullData{0.0f, false});
  ASSERT_TRUE(ship.IsLive());
  auto* warning = ComponentOf<CollisionWarning>(ship);
  EXPECT_FALSE(warning->HasProbes());
  EXPECT_FALSE(warning->IsSubscribed());
  AddObstacle(oVector4(10.0f, 0.0f, 0.0f, 0.0f));
  Step();
  Warn();
  EXPECT_EQ(warning->proximityLevel, 0);
}

}  // namespace
