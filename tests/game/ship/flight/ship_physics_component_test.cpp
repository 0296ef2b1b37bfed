// The ship's rigid body in its location's physics world: a ship from its
// template (control, mass registry, the light stand-in ship's kinematic
// rig, physics) waits for its
// item and rig, builds its box body and goes live; frame forces act in
// every sub-step of a frame and step forces in one; the accelerations are
// measured over the whole stepped time; the registry's mass reaches the
// bodies; a hold keeps the rig body out of pairs until it expires; a copy
// follows the authority's arrival glide; a ship keeps clear of the planet
// its location is placed on.
#include "game/ship/flight/ship_physics_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/proximity_query.h"
#include "engine/physics/scene_query.h"
#include "engine/physics/world.h"
#include "engine/replication/replicated_variable.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/system_body.h"
#include "game/gameflow/space_location_registry.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/space_ship.h"
#include "game/kinematics/kinematic_rig.h"
#include "game/physics/physics_body_owner.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_settings.h"
#include "game/physics/physics_system.h"
#include "game/ship/flight/ship_control_component.h"
#include "src/core/jobs/job_system.h"
#include "tests/galaxy/kilnstar_stub.h"
#include "tests/game/ship/flight/ship_fixture.h"
#include "tests/support/standin_rig_packs.h"

namespace {

// The hull of a test ship: its item (when it has one) and its location, a
// fixed place at rest.
struct HullData {
  bool hasItem = true;
  float x = 0.0f;
  // Landed on a pad at (padX, 0, 0), with a location writer that records
  // what it is told.
  bool docked = false;
  float padX = 0.0f;
};

class Hull final : public ComponentBase,
                   public ISpaceShip,
                   public ILocation,
                   public IDriveProperties,
                   public ICockpitMessages,
                   public IShipDocking,
                   public ILocationControl {
 public:
  static constexpr const char* kClassName = "ShipTestHull";
  Hull(GameObject* owner, const void* data) : ComponentBase(owner, data), data_(*static_cast<const HullData*>(data)) {
    entry_.key = ItemKeyOfName("StandInShipLight");
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    if (data_.docked) {
      RegisterInterface<IShipDocking>(registry, this, clearing);
      RegisterInterface<ILocationControl>(registry, this, clearing);
    }
  }
  bool IsLanded() const override { return data_.docked; }
  bool IsInsideStation() const override { return data_.docked; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool HasPadAssignment() const override { return data_.docked; }
  bool GetDockedTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(data_.padX, 0.0f, 0.0f, 1.0f);
    return true;
  }
  void MakeFORAnchor() override {}
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44& transform, float frameTime, bool smoothing) override {
    placed.push_back({transform.translation.x(), frameTime, smoothing});
  }
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }
  struct Placed {
    float x, frameTime;
    bool smoothing;
  };
  std::vector<Placed> placed;
  void ShowMessage(int32_t kind, const oStringA& text) override { messages.push_back({kind, text.Text()}); }
  // Placed on the body at bodyAddress.
  uint64_t GetBodyAddress() const override { return bodyAddress; }
  // A drive whose top speed is 100 m/s.
  oVector4 GetItemMaxSpeed() const override { return oVector4(100.0f, 0.0f, 0.0f, 0.0f); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetCharacteristics() const override { return nullptr; }
  float GetSpeed() const override { return 0.0f; }
  float GetSpeedProportion() const override { return 0.0f; }
  float GetSignedSpeedProportion() const override { return 0.0f; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  ItemHandle GetShipItem() const override {
    return data_.hasItem ? ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)) : ItemHandle();
  }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation = oVector4(data_.x, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  // The place the authority last reported (the shown place unless set).
  void GetSceneTransform(oMatrix44* out) const override {
    GetTransform(out);
    out->translation = out->translation + reportedOffset;
  }
  void GetFrame(oMatrix44d* out) const override {
    *out = oMatrix44d::Identity();
    out->rows[3][0] = data_.x;
  }

  static constexpr uint64_t kReferenceBody = 0x0080000000001234ull;
  uint64_t bodyAddress = kReferenceBody;
  HullData data_;
  oVector4 velocity = oVector4::Zero();
  oVector4 reportedOffset = oVector4::Zero();
  std::vector<std::pair<int32_t, std::string>> messages;

 private:
  ItemEntry entry_;
};

// A body of a kind and radius outside any system (its centre at the
// origin).
class Body final : public SystemBody {
 public:
  Body(uint32_t kind, float radius) : SystemBody(kind, 0, nullptr, nullptr, nullptr), radius_(radius) {}
  float GetRadius() const override { return radius_; }

 private:
  float radius_;
};

// The star-system manager: one body at one address, its approach radius
// as told.
class Manager final : public KilnstarStub {
 public:
  SystemBody* body = nullptr;
  uint64_t address = Hull::kReferenceBody;
  double approach = 0.0;
  int lookups = 0;

  SystemBodyRef FindBody(BodyAddress at) override {
    ++lookups;
    return at.Value() == address ? SystemBodyRef(body, false) : SystemBodyRef();
  }
  double ApproachRadius(const SystemBody&) override { return approach; }
};

// A place in the location: a station's frame.
class Place final : public ILocation {
 public:
  Place(double x, double y, double z) : x_(x), y_(y), z_(z) {}
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetFrame(oMatrix44d* out) const override {
    *out = oMatrix44d::Identity();
    out->rows[3][0] = x_;
    out->rows[3][1] = y_;
    out->rows[3][2] = z_;
  }

 private:
  double x_, y_, z_;
};

// The location's lists: the ships that joined it and its stations.
class Registry final : public ISpaceLocationRegistry {
 public:
  void AddShip(GameObject* object) override { ships.push_back(object); }
  void RemoveShip(GameObject* object) override {
    ships.erase(std::remove(ships.begin(), ships.end(), object), ships.end());
  }
  SpaceObjectEntry* const* ShipsBegin() const override { return nullptr; }
  SpaceObjectEntry* const* ShipsEnd() const override { return nullptr; }
  void AddStation(GameObject*) override {}
  void RemoveStation(GameObject*) override {}
  SpaceObjectEntry* const* StationsBegin() const override { return stations.data(); }
  SpaceObjectEntry* const* StationsEnd() const override { return stations.data() + stations.size(); }
  void QueueJob(JobDescriptor*) override {}
  void AddTrackedObject(const GameObjectHandle&) override {}
  void RemoveTrackedObject(const GameObjectHandle&) override {}
  const GameObjectHandle* TrackedBegin() const override { return nullptr; }
  const GameObjectHandle* TrackedEnd() const override { return nullptr; }
  uint32_t TrackedCount() const override { return 0; }
  bool IsNearestOtherShip(const GameObjectHandle&) const override { return false; }
  bool IsAmongNearestShips(const GameObjectHandle&) const override { return false; }
  int32_t CountShips(uint32_t, uint32_t) const override { return 0; }

  // Stations at the places.
  void SetStations(const std::vector<Place>& places) {
    places_ = places;
    entries_.assign(places_.size(), SpaceObjectEntry{});
    stations.clear();
    for (size_t i = 0; i < places_.size(); ++i) {
      entries_[i].location = &places_[i];
      stations.push_back(&entries_[i]);
    }
  }

  std::vector<GameObject*> ships;
  std::vector<SpaceObjectEntry*> stations;

 private:
  std::vector<Place> places_;
  std::vector<SpaceObjectEntry> entries_;
};

class ShipPhysics : public ship_test::ShipWorld {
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
    ShipWorld::SetUp();
    PhysicsGameModule::StartUp();
    global_.Register(PhysicsSystem::UpdateHubInterfaceId(), &updateHub_);
    global_.Register(InterfaceIdFor<GamePhaseHubA>(), &hubA_);
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &hubC_);
    global_.Register(InterfaceIdFor<GamePhaseHubD>(), &hubD_);
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    ShipPhysicsComponent::gShortSettingsReported = false;
    std::string error;
    ASSERT_TRUE(rigs_.Start(test_support::StandInRigPacks::BuiltPacks(STANDIN_ITEMS_DATA), &error)) << error;
    rigs_.AddItem("StandInShipLight");
    global_.Register(InterfaceIdFor<IItemDatabase>(), rigs_.Items());
  }
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
    objects_.clear();
    rigs_.Stop();
    ShipWorld::TearDown();
    PhysicsGameModule::ShutDown();
  }

  GameObjectHandle MakeLocation() {
    ObjectPrototype& prototype = NewPrototype("Location");
    EXPECT_TRUE(prototype.AddComponentByKey(PhysicsSystem::kClassKey));
    GameObjectHandle location = MakeLive(prototype);
    system_ptr_ = static_cast<PhysicsSystem*>(location.GetInterfacePlain<IPhysicsSystem>());
    return location;
  }
  // A ship of the template under the location, going live.
  GameObjectHandle MakeShip(const GameObjectHandle& location, const HullData& hull = {}, const void* settings = nullptr,
                            uint32_t settingsBytes = 0, const char* extra = nullptr,
                            const std::function<void(const GameObjectHandle&)>& beforeLive = {}) {
    hulls_.push_back(hull);
    ObjectPrototype& prototype = NewPrototype("StandInShip");
    EXPECT_TRUE(prototype.AddComponent(oStringA(Hull::kClassName), &hulls_.back(), sizeof(HullData)));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipControl")));
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipMassComponent")));
    EXPECT_TRUE(prototype.AddComponentByKey(KinematicRig::kClassKey,
                                            test_support::StandInRigPacks::Descriptor("StandInShipLight"),
                                            sizeof(KinematicRigDescriptor)));
    if (extra != nullptr) {
      EXPECT_TRUE(prototype.AddComponent(oStringA(extra)));
    }
    EXPECT_TRUE(prototype.AddComponent(oStringA("ShipPhysicsComponent"), settings, settingsBytes));
    GameObjectHandle ship = factory_->CreateFromPrototype(prototype, true, location);
    objects_.push_back(ship);
    if (beforeLive) beforeLive(ship);
    GameObject::FromHandle(ship)->GoLive();
    return ship;
  }
  // One frame: the object pass, phase D, phase A, the physics update,
  // phase C.
  void Frame(float dt) {
    system_->RunPass(dt);
    gFrameUpdateHub.Run(&dt);
    hubD_.Run(&dt);
    hubA_.Run(&dt);
    updateHub_.Run(&dt);
    hubC_.Run(&dt);
  }

  SubscriberHub updateHub_;
  SubscriberHub hubA_;
  SubscriberHub hubC_;
  SubscriberHub hubD_;
  SubscriberHub shiftHub_;
  PhysicsSystem* system_ptr_ = nullptr;
  std::deque<HullData> hulls_;
  test_support::StandInRigPacks rigs_;
  ComponentType<Hull> hullType_{Hull::kClassName, 8};
};

TEST_F(ShipPhysics, AShipWaitsForItsItemThenBuildsItsBodiesAndGoesLive) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle waiting = MakeShip(location, HullData{false, 0.0f});
  GameObjectHandle ship = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  EXPECT_FALSE(waiting.IsLive());
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  ASSERT_NE(physics, nullptr);
  ASSERT_NE(physics->BoxBody(), nullptr);
  // The waiting ship says what it waits for.
  ReadinessReporter reporter(true);
  EXPECT_FALSE(ComponentOf<ShipPhysicsComponent>(waiting)->ReadinessPhase2(reporter));
  EXPECT_NE(std::string(reporter.Text().Text()).find("Waiting for interface ISpaceShip"), std::string::npos)
      << reporter.Text().Text();

  // The box body has the size of the rig body's bounds (the hull's 20 x 8
  // box, 48 m long with the navigation capsule's ends 24 m out), both bodies
  // sit at the location, undamped; the active body is the rig body (this
  // machine has authority).
  EXPECT_EQ(physics->GetActiveBody(), physics->RigBody());
  EXPECT_NEAR(physics->BoundingRadius(), 0.5f * std::sqrt(20.0f * 20 + 8 * 8 + 48 * 48), 1e-3f);
  for (const oPhysics::RigidBody* body : {physics->RigBody(), physics->BoxBody()}) {
    EXPECT_FLOAT_EQ(body->transform.translation.x(), 100.0f);
    EXPECT_EQ(body->linearDamping, 0.0f);
    EXPECT_EQ(body->angularDamping, 0.0f);
  }
  // No mass entries yet: the rig body's own mass, the hull box's at density 1.
  EXPECT_FLOAT_EQ(physics->GetMass(), 20.0f * 8.0f * 40.0f);
  PassUntil([&] { return physics->BoxBody()->GetWorld() != nullptr; }, 5);
}

TEST_F(ShipPhysics, FrameForcesActEverySubstepAndStepForcesOnce) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(10.0f, 1);
  Frame(0.0f);  // phase A takes the mass; the world steps nothing
  ASSERT_FLOAT_EQ(physics->GetMass(), 10.0f);
  oPhysics::RigidBody* body = physics->GetActiveBody();
  body->SetSleepAllowed(false);

  struct Case {
    float dt;
    float frameForce;  // along the ship's forward axis
    float stepForce;
    float expectedSpeedGain;  // F t / m
  };
  const float h = 1.0f / 60.0f;
  const Case cases[] = {
      {2.0f * h, 60.0f, 0.0f, 60.0f * 2.0f * h / 10.0f},  // two sub-steps, both pushed
      {2.0f * h, 0.0f, 60.0f, 60.0f * h / 10.0f},         // one sub-step only
      {h, 0.0f, 0.0f, 0.0f},                              // the frame's force is gone
      {3.0f * h, 30.0f, 30.0f, (30.0f * 3.0f + 30.0f) * h / 10.0f},
  };
  for (const Case& c : cases) {
    const float before = _mm_cvtss_f32(SplatZ(body->linearVelocity));
    physics->AddFrameForceLocal(oVector4(0.0f, 0.0f, c.frameForce, 0.0f));
    physics->AddStepForceLocal(oVector4(0.0f, 0.0f, c.stepForce, 0.0f));
    Frame(c.dt);
    const float after = _mm_cvtss_f32(SplatZ(body->linearVelocity));
    EXPECT_NEAR(after - before, c.expectedSpeedGain, 1e-4f) << c.dt << " " << c.frameForce << " " << c.stepForce;
    // The measurement divides by the whole stepped time.
    EXPECT_NEAR(_mm_cvtss_f32(SplatZ(physics->GetLinearAcceleration())), c.expectedSpeedGain / c.dt, 1e-2f);
  }
}

TEST_F(ShipPhysics, AForceWakesASleepingBodyAndAnAwakeOneStaysAwake) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(10.0f, 1);
  Frame(0.0f);
  oPhysics::RigidBody* body = physics->GetActiveBody();
  const float h = 1.0f / 60.0f;
  for (const bool asleep : {true, false}) {
    SCOPED_TRACE(asleep ? "asleep" : "awake");
    body->SetAwake(!asleep);
    ASSERT_EQ(body->IsAwake(), !asleep);
    const float before = _mm_cvtss_f32(SplatZ(body->linearVelocity));
    physics->AddStepForceLocal(oVector4(0.0f, 0.0f, 60.0f, 0.0f));
    Frame(h);
    EXPECT_TRUE(body->IsAwake());
    EXPECT_NEAR(_mm_cvtss_f32(SplatZ(body->linearVelocity)) - before, 60.0f * h / 10.0f, 1e-4f);
  }
}

TEST_F(ShipPhysics, SmoothedAccelerationFollowsWithItsFrameRateIndependentRate) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  PassUntil([&] { return ship.IsLive(); });
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(2.0f, 1);
  Frame(0.0f);
  physics->GetActiveBody()->SetSleepAllowed(false);
  // A steady 1 m/s^2 (2 N on 2 t) for one frame of two sub-steps: the
  // smoothed value moves 1 - 0.9^2 of the way.
  physics->AddFrameForceWorld(oVector4(2.0f, 0.0f, 0.0f, 0.0f));
  Frame(2.0f / 60.0f);
  EXPECT_NEAR(physics->GetLinearAcceleration().x(), 1.0f, 1e-3f);
  EXPECT_NEAR(physics->GetSmoothedAcceleration().x(), 1.0f - 0.81f, 1e-3f);
}

TEST_F(ShipPhysics, AHoldKeepsTheRigBodyOutOfPairsUntilItExpires) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  PassUntil([&] { return ship.IsLive(); });
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  physics->HoldFor(2.0f);
  EXPECT_NE(physics->RigBody()->objectFlags & ShipPhysicsComponent::kNoCollision, 0u);
  // 2 s of frame time in frames of 0.25 s: still held after the eighth,
  // released by the first BeginFrame after that.
  for (int frame = 0; frame < 8; ++frame) Frame(0.25f);
  EXPECT_TRUE(physics->HoldActive());
  Frame(0.25f);
  EXPECT_FALSE(physics->HoldActive());
  EXPECT_EQ(physics->RigBody()->objectFlags & ShipPhysicsComponent::kNoCollision, 0u);

  physics->Hold();
  EXPECT_TRUE(physics->HoldActive());
  physics->ReleaseHold();
  EXPECT_FALSE(physics->HoldActive());
  EXPECT_EQ(physics->RigBody()->objectFlags & ShipPhysicsComponent::kNoCollision, 0u);
}

// The component's replicated variable (ArrivalActive): the object's one
// whose member lies inside the component.
ReplicatedVariable* ArrivalVariable(const GameObjectHandle& ship, const ShipPhysicsComponent* physics) {
  const auto* begin = reinterpret_cast<const char*>(physics);
  for (const ReplRef<ReplicatedVariable>& v : GameObject::FromHandle(ship)->Variables()) {
    const auto* at = static_cast<const char*>(v->Address());
    if (at >= begin && at < begin + sizeof(ShipPhysicsComponent)) return v.Get();
  }
  return nullptr;
}

// A ship glides in on its authority's machine while a copy of it, held on
// another, follows the replicated state: the copy does not glide itself and
// its hold ends when the authority's glide is seen to end, also for a
// glide that began after the copy attached.
TEST_F(ShipPhysics, ACopysHoldEndsWhenTheAuthoritysGlideIsSeenToEnd) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  GameObjectHandle copy = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return ship.IsLive() && copy.IsLive(); });
  auto* authority = ComponentOf<ShipPhysicsComponent>(ship);
  auto* remote = ComponentOf<ShipPhysicsComponent>(copy);
  ReplicatedVariable* sent = ArrivalVariable(ship, authority);
  ReplicatedVariable* received = ArrivalVariable(copy, remote);
  ASSERT_NE(sent, nullptr);
  ASSERT_NE(received, nullptr);
  EXPECT_STREQ(sent->TypeName(), "bool");
  // The authority's value through a letter's bits into the copy.
  auto deliver = [&] {
    uint32_t words[2] = {0, 0};
    oBitStream out(words, 64);
    sent->Write(out);
    oBitStream in(words, 64);
    received->Read(in);
    remote->OnVariablesReceived();
  };
  remote->OnAuthorityLost();
  remote->HoldFor(1000.0f);
  authority->HoldFor(1000.0f);
  authority->StartArrival(oVector4(500.0f, 0.0f, 0.0f, 0.0f));
  deliver();
  EXPECT_TRUE(remote->ArrivalActive());

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  int frames = 0;
  while (authority->ArrivalActive() && std::chrono::steady_clock::now() < deadline) {
    Frame(1.0f / 60.0f);
    ++frames;
    deliver();
    if (!authority->ArrivalActive()) break;
    // While the authority glides the copy stays held and keeps the state.
    ASSERT_TRUE(remote->ArrivalActive());
    ASSERT_TRUE(remote->HoldActive());
    ASSERT_NE(remote->RigBody()->objectFlags & ShipPhysicsComponent::kNoCollision, 0u);
  }
  ASSERT_FALSE(authority->ArrivalActive());
  // 500 m: the glide's speed 500 * 8/3 (1 - 2t/3)^3 falls to the drive's
  // 100 m/s at t = 0.867 s.
  EXPECT_NEAR(frames / 60.0f, 0.867f, 1.5f / 60.0f);
  EXPECT_FALSE(authority->HoldActive());
  EXPECT_FALSE(remote->ArrivalActive());
  EXPECT_FALSE(remote->HoldActive());
  EXPECT_EQ(remote->RigBody()->objectFlags & ShipPhysicsComponent::kNoCollision, 0u);

  // A later hold is not ended by values that stay false.
  remote->HoldFor(1000.0f);
  deliver();
  deliver();
  EXPECT_TRUE(remote->HoldActive());
}

// A copy of a ship (no authority) is placed where its location reports the
// ship, before and after the steps, its rig body where the location shows
// it, moving with the box body; a report that is not finite is not copied.
// A velocity set through IShipPhysics reaches the body unless not finite.
TEST_F(ShipPhysics, ACopyFollowsItsLocationsReportAndAVelocitySetReachesTheBody) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return ship.IsLive(); });
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  auto* hull = ComponentOf<Hull>(ship);
  IShipPhysics* shipPhysics = ship.GetInterface<IShipPhysics>();

  // The authority's body takes a velocity set; one that is not a number is
  // refused.
  shipPhysics->SetLinearVelocity(oVector4(0.0f, 0.0f, 25.0f, 0.0f));
  EXPECT_EQ(_mm_cvtss_f32(SplatZ(physics->RigBody()->linearVelocity)), 25.0f);
  shipPhysics->SetLinearVelocity(oVector4(NAN, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(_mm_cvtss_f32(SplatZ(physics->RigBody()->linearVelocity)), 25.0f);

  physics->OnAuthorityLost();
  ASSERT_EQ(physics->GetActiveBody(), physics->BoxBody());
  hull->velocity = oVector4(0.0f, 3.0f, 0.0f, 0.0f);
  struct Case {
    float reportedX;  // offset from the shown place; NaN: not finite
    float expectedBoxX;
  };
  const Case cases[] = {{5.0f, 105.0f}, {-20.0f, 80.0f}, {NAN, 80.0f}};
  for (const Case& c : cases) {
    hull->reportedOffset = oVector4(c.reportedX, 0.0f, 0.0f, 0.0f);
    Frame(1.0f / 60.0f);
    EXPECT_NEAR(physics->BoxBody()->transform.translation.x(), c.expectedBoxX, 0.01f) << c.reportedX;
    EXPECT_NEAR(physics->RigBody()->transform.translation.x(), 100.0f, 0.01f) << c.reportedX;
    EXPECT_EQ(_mm_cvtss_f32(SplatY(physics->RigBody()->linearVelocity)), 3.0f) << c.reportedX;
  }
}

// A ship that goes live docked on its pad starts at the pad: both bodies,
// the rig and the location, placed at once.
TEST_F(ShipPhysics, AShipThatGoesLiveDockedStartsAtItsPad) {
  GameObjectHandle location = MakeLocation();
  HullData docked{true, 100.0f, true, 40.0f};
  GameObjectHandle ship = MakeShip(location, docked);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  auto* hull = ComponentOf<Hull>(ship);
  EXPECT_EQ(physics->RigBody()->transform.translation.x(), 40.0f);
  EXPECT_EQ(physics->BoxBody()->transform.translation.x(), 40.0f);
  EXPECT_EQ(ComponentOf<KinematicRig>(ship)->WorldTransform().translation.x(), 40.0f);
  ASSERT_EQ(hull->placed.size(), 1u);
  EXPECT_EQ(hull->placed[0].x, 40.0f);
  EXPECT_EQ(hull->placed[0].frameTime, -1.0f);
  EXPECT_FALSE(hull->placed[0].smoothing);
  // Not docked: where the location is.
  GameObjectHandle flying = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return flying.IsLive(); });
  EXPECT_EQ(ComponentOf<ShipPhysicsComponent>(flying)->RigBody()->transform.translation.x(), 100.0f);
}

// Forces and impulses handed straight to the body, on a ship turned so that
// its forward axis is world x: world and ship-axes forces and points each
// land where they name, and nothing that is not finite lands at all.
TEST_F(ShipPhysics, ForcesAndImpulsesAtPointsReachTheBodyInTheAxesTheyName) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  PassUntil([&] { return ship.IsLive(); });
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  oPhysics::RigidBody* body = physics->GetActiveBody();
  ASSERT_NE(body, nullptr);
  oMatrix44 turned = oMatrix44::Identity();
  turned.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  turned.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  turned.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  body->transform = turned;
  const oVector4 centre = body->WorldCentreOfMass();
  const oVector4 ahead = turned.translation + oVector4(5.0f, 0.0f, 0.0f, 0.0f);  // 5 m forward
  const float m = body->mass;
  ASSERT_GT(m, 0.0f);
  struct Case {
    const char* name;
    std::function<void()> apply;
    oVector4 force, torque, velocity;
  };
  const oVector4 zero = oVector4::Zero();
  const oVector4 up10(0.0f, 10.0f, 0.0f, 0.0f);
  const Case cases[] = {
      {"world force at the centre", [&] { physics->AddForceAtPoint(oVector4(0.0f, 0.0f, 10.0f, 0.0f), centre, true); },
       oVector4(0.0f, 0.0f, 10.0f, 0.0f), zero, zero},
      {"forward force at the centre",
       [&] { physics->AddLocalForceAtPoint(oVector4(0.0f, 0.0f, 10.0f, 0.0f), centre, true); },
       oVector4(10.0f, 0.0f, 0.0f, 0.0f), zero, zero},
      {"world force 5 m ahead", [&] { physics->AddForceAtLocalPoint(up10, oVector4(0.0f, 0.0f, 5.0f, 1.0f), true); },
       up10, Cross3(ahead - centre, up10), zero},
      {"up force 5 m ahead", [&] { physics->AddLocalForceAtLocalPoint(up10, oVector4(0.0f, 0.0f, 5.0f, 1.0f), true); },
       up10, Cross3(ahead - centre, up10), zero},
      {"linear impulse", [&] { physics->ApplyLinearImpulse(oVector4(0.0f, 0.0f, 2.0f * m, 0.0f)); }, zero, zero,
       oVector4(0.0f, 0.0f, 2.0f, 0.0f)},
      {"impulse at the centre", [&] { physics->ApplyImpulseAtPoint(oVector4(3.0f * m, 0.0f, 0.0f, 0.0f), centre); },
       zero, zero, oVector4(3.0f, 0.0f, 0.0f, 0.0f)},
      {"a force that is not finite", [&] { physics->AddForceAtPoint(oVector4(NAN, 0.0f, 0.0f, 0.0f), centre, true); },
       zero, zero, zero},
      {"an impulse that is not finite", [&] { physics->ApplyLinearImpulse(oVector4(0.0f, INFINITY, 0.0f, 0.0f)); },
       zero, zero, zero},
  };
  auto near = [](oVector4 a, oVector4 b) { return _mm_cvtss_f32(Length3(a - b)) < 1e-3f; };
  for (const Case& c : cases) {
    body->force = body->torque = body->linearVelocity = body->angularVelocity = zero;
    c.apply();
    EXPECT_TRUE(near(body->force, c.force)) << c.name;
    EXPECT_TRUE(near(body->torque, c.torque)) << c.name;
    EXPECT_TRUE(near(body->linearVelocity, c.velocity)) << c.name;
    EXPECT_TRUE(near(body->angularVelocity, zero)) << c.name;
  }
  // A new body's speed is not limited; the radius is half the box's diagonal.
  EXPECT_EQ(physics->GetMotionLimit().x(), FLT_MAX);
  EXPECT_EQ(physics->GetBoundingRadius().x(), ComponentOf<ShipPhysicsComponent>(ship)->BoundingRadius());
  EXPECT_GT(physics->GetBoundingRadius().x(), 0.0f);
}

// A shift of the scene's origin moves the locations first; the ship's
// bodies then follow its location, place and velocities, so that the next
// step does not hand the old place back to the location.
TEST_F(ShipPhysics, AfterAShiftOfTheScenesOriginTheBodiesFollowTheLocation) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return ship.IsLive(); });
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  auto* hull = ComponentOf<Hull>(ship);
  ASSERT_EQ(physics->RigBody()->transform.translation.x(), 100.0f);
  hull->data_.x = -19900.0f;  // the location after a shift of 20 km
  hull->velocity = oVector4(0.0f, 0.0f, 7.0f, 0.0f);
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(-20000.0f, 0.0f, 0.0f, 1.0f);
  shiftHub_.Run(&shift);
  for (const oPhysics::RigidBody* body : {physics->RigBody(), physics->BoxBody()}) {
    EXPECT_EQ(body->transform.translation.x(), -19900.0f);
    EXPECT_EQ(_mm_cvtss_f32(SplatZ(body->linearVelocity)), 7.0f);
  }
  EXPECT_EQ(physics->GetSensorBody()->transform.translation.x(), -19900.0f);
  // Gone from the scene's shifts once deactivated.
  physics->OnDeactivated();
  hull->data_.x = 500.0f;
  shiftHub_.Run(&shift);
  EXPECT_EQ(physics->RigBody()->transform.translation.x(), -19900.0f);
  physics->OnActivated();
}

// The sensor sphere encloses the ship (the bounding radius), stays out of
// queries with its own filter, and sits where the ship is after the steps.
TEST_F(ShipPhysics, TheSensorSphereEnclosesTheShipAndFollowsItAfterTheSteps) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return ship.IsLive(); });
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  const oPhysics::Body* sensor = physics->GetSensorBody();
  ASSERT_NE(sensor, nullptr);
  EXPECT_EQ(sensor->MotionType(), 2u);
  EXPECT_GT(physics->GetSensorRadius(), 0.0f);
  EXPECT_EQ(physics->GetSensorRadius(), physics->GetBoundingRadius().x());
  EXPECT_NE(sensor->objectFlags & ShipPhysicsComponent::kNoQueries, 0u);
  EXPECT_EQ(sensor->RequestedFilter().category, 0u);
  EXPECT_EQ(sensor->RequestedFilter().mask, 0x40u);
  oPhysics::RigidBody* body = physics->GetActiveBody();
  body->SetSleepAllowed(false);
  body->linearVelocity = oVector4(0.0f, 0.0f, 60.0f, 0.0f);
  Frame(1.0f / 60.0f);
  const oVector4 at = body->transform.translation;
  EXPECT_GT(_mm_cvtss_f32(SplatZ(at)), 0.5f);
  EXPECT_EQ(_mm_cvtss_f32(SplatZ(sensor->transform.translation)), _mm_cvtss_f32(SplatZ(at)));
  EXPECT_EQ(sensor->transform.translation.x(), at.x());
}

// Settings: keys 0, exclusion blend 0.5, half a second between notices.
struct KeepClearSettings {
  uint32_t words[2] = {0, 0};
  int32_t beginKey = 0, endKey = 0;
  float blend = 0.5f, interval = 0.5f;
};

// Before every sub-step a ship inside a star's or planet's exclusion radius
// (1 km of body blended halfway toward a 3 km approach radius: 2 km) is
// moved out to it along the line from the centre; other kinds, ships
// outside, ships within a metre of the centre and an unknown body leave it;
// the notice comes at the frame's end, never twice within its interval.
TEST_F(ShipPhysics, AShipInsideAPlanetsExclusionRadiusIsMovedToItsSurfaceAndTold) {
  Manager manager;
  manager.approach = 3000.0;
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&manager));
  const KeepClearSettings settings;
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location, {}, &settings, sizeof settings);
  PassUntil([&] { return ship.IsLive(); });
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  auto* hull = ComponentOf<Hull>(ship);
  oPhysics::RigidBody* active = physics->GetActiveBody();
  ASSERT_NE(active, nullptr);
  active->SetSleepAllowed(false);

  struct Case {
    uint32_t kind;
    float x, y;
    uint64_t address;
    float expectedX, expectedY;
  };
  const Case cases[] = {
      {kBodyPlanet, 1500.0f, 0.0f, Hull::kReferenceBody, 2000.0f, 0.0f},
      {kBodyStar, 600.0f, 800.0f, Hull::kReferenceBody, 1200.0f, 1600.0f},
      {kBodyRing, 1500.0f, 0.0f, Hull::kReferenceBody, 1500.0f, 0.0f},
      {kBodyStation, 1500.0f, 0.0f, Hull::kReferenceBody, 1500.0f, 0.0f},
      {kBodyPlanet, 2500.0f, 0.0f, Hull::kReferenceBody, 2500.0f, 0.0f},
      {kBodyPlanet, 0.5f, 0.0f, Hull::kReferenceBody, 0.5f, 0.0f},
      {kBodyPlanet, 1500.0f, 0.0f, Hull::kReferenceBody + 1, 1500.0f, 0.0f},
  };
  for (const Case& c : cases) {
    Body body(c.kind, 1000.0f);
    manager.body = &body;
    manager.address = c.address;
    active->transform = oMatrix44::Identity();
    active->transform.translation = oVector4(c.x, c.y, 0.0f, 1.0f);
    active->linearVelocity = oVector4::Zero();
    Frame(1.0f / 60.0f);
    const oVector4 at = active->transform.translation;
    EXPECT_NEAR(at.x(), c.expectedX, 0.01f) << c.kind << " " << c.x;
    EXPECT_NEAR(_mm_cvtss_f32(SplatY(at)), c.expectedY, 0.01f) << c.kind << " " << c.x;
    manager.body = nullptr;
  }

  // Held inside for 2 s of frames: told at the frame's end, each notice at
  // least the interval after the one before.
  Body planet(kBodyPlanet, 1000.0f);
  manager.body = &planet;
  manager.address = Hull::kReferenceBody;
  hull->messages.clear();
  std::vector<int> told;
  for (int frame = 0; frame < 120; ++frame) {
    active->transform.translation = oVector4(1500.0f, 0.0f, 0.0f, 1.0f);
    const size_t before = hull->messages.size();
    Frame(1.0f / 60.0f);
    EXPECT_NEAR(active->transform.translation.x(), 2000.0f, 0.01f);
    if (hull->messages.size() > before) told.push_back(frame);
  }
  ASSERT_GE(told.size(), 3u);
  for (const auto& message : hull->messages) EXPECT_EQ(message, std::make_pair(1, std::string("$TooCloseToPlanet;")));
  for (size_t i = 1; i < told.size(); ++i) EXPECT_GE(told[i] - told[i - 1], 30) << i;
  manager.body = nullptr;
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(nullptr));
}

// The reference body is looked up once a frame, not in every sub-step, yet
// the ship is still pushed out in each of them; a location moved onto
// another body within the frame is looked up again.
TEST_F(ShipPhysics, TheReferenceBodyIsLookedUpOnceAFrameAndWhenTheLocationMovesOn) {
  Manager manager;
  manager.approach = 3000.0;
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(&manager));
  const KeepClearSettings settings;
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location, {}, &settings, sizeof settings);
  PassUntil([&] { return ship.IsLive(); });
  auto* physics = ComponentOf<ShipPhysicsComponent>(ship);
  auto* hull = ComponentOf<Hull>(ship);
  oPhysics::RigidBody* active = physics->GetActiveBody();
  ASSERT_NE(active, nullptr);
  active->SetSleepAllowed(false);
  Body planet(kBodyPlanet, 1000.0f);
  manager.body = &planet;

  // Four sub-steps falling inward at 600 m/s (10 m a sub-step): back at 2 km
  // before each, 10 m inside after the last; one lookup for the frame.
  for (int frame = 0; frame < 3; ++frame) {
    active->transform = oMatrix44::Identity();
    active->transform.translation = oVector4(1500.0f, 0.0f, 0.0f, 1.0f);
    active->linearVelocity = oVector4(-600.0f, 0.0f, 0.0f, 0.0f);
    const int before = manager.lookups;
    Frame(4.0f / 60.0f);
    EXPECT_EQ(manager.lookups - before, 1) << frame;
    EXPECT_NEAR(active->transform.translation.x(), 1990.0f, 0.05f) << frame;
  }

  // Within one frame: the same body is not looked up again; another
  // address is, and its body (none here) leaves the ship where it is.
  PhysicsStepArgument step{};
  step.seconds = 1.0f / 60.0f;
  active->linearVelocity = oVector4::Zero();
  active->transform.translation = oVector4(1500.0f, 0.0f, 0.0f, 1.0f);
  int before = manager.lookups;
  physics->ApplyForces(step);
  EXPECT_EQ(manager.lookups, before + 1);  // a new frame's first sub-step
  physics->ApplyForces(step);
  EXPECT_EQ(manager.lookups, before + 1);
  EXPECT_NEAR(active->transform.translation.x(), 2000.0f, 0.01f);
  hull->bodyAddress = Hull::kReferenceBody + 1;
  active->transform.translation = oVector4(1500.0f, 0.0f, 0.0f, 1.0f);
  physics->ApplyForces(step);
  EXPECT_EQ(manager.lookups, before + 2);
  EXPECT_NEAR(active->transform.translation.x(), 1500.0f, 0.01f);
  hull->bodyAddress = Hull::kReferenceBody;
  manager.body = nullptr;
  global_.Register(InterfaceIdFor<IKilnstar>(), static_cast<IKilnstar*>(nullptr));
}

}  // namespace

namespace {

TEST_F(ShipPhysics, ALiveShipIsOnItsLocationsListAndIsPlacedClearOfItsStations) {
  Registry registry;
  global_.Register(InterfaceIdFor<ISpaceLocationRegistry>(), static_cast<ISpaceLocationRegistry*>(&registry));
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  ASSERT_EQ(registry.ships.size(), 1u);
  EXPECT_EQ(registry.ships[0], GameObject::FromHandle(ship));

  // The ship's frame is at the origin.
  struct Case {
    const char* name;
    std::vector<Place> stations;
    double x, y, z;
  };
  const double beyond = ShipPhysicsComponent::kPlacementDiagonal;
  const Case cases[] = {
      {"no station", {}, 0.0, 0.0, 0.0},
      {"one 5 km away: out to 10 km along the line", {Place(3000.0, 4000.0, 0.0)}, -3000.0, -4000.0, 0.0},
      {"one just over 10 km away stays", {Place(10000.5, 0.0, 0.0)}, 0.0, 0.0, 0.0},
      {"one at the ship's own place: 10 km along x", {Place(0.0, 0.0, 0.0)}, 10000.0, 0.0, 0.0},
      // The second is tested against the place the first left (-9 km, 0, 0):
      // within 10 km too, so beyond the box's lowest corner (0, 0, 0).
      {"two within 10 km", {Place(1000.0, 0.0, 0.0), Place(0.0, 2000.0, 0.0)}, beyond, beyond, beyond},
      // A far station still widens the box.
      {"two near and one far",
       {Place(1000.0, 0.0, 0.0), Place(0.0, 2000.0, 0.0), Place(-50000.0, 9.0, 0.0)},
       -50000.0 + beyond,
       beyond,
       beyond},
  };
  for (const Case& c : cases) {
    registry.SetStations(c.stations);
    oMatrix44d placed;
    ship.GetInterface<IShipPhysics>()->GetSafePlacementTransform(&placed);
    EXPECT_NEAR(placed.rows[3][0], c.x, 1e-6) << c.name;
    EXPECT_NEAR(placed.rows[3][1], c.y, 1e-6) << c.name;
    EXPECT_NEAR(placed.rows[3][2], c.z, 1e-6) << c.name;
    EXPECT_EQ(placed.rows[0][0], 1.0) << c.name;
  }

  // Gone, it has left the list.
  ship.KillObject(0);
  PassUntil([&] { return registry.ships.empty(); });
  EXPECT_TRUE(registry.ships.empty());
  global_.Register(InterfaceIdFor<ISpaceLocationRegistry>(), static_cast<ISpaceLocationRegistry*>(nullptr));
}

}  // namespace

namespace {

// The local player's character, for IShipControl::IsFlownByLocalPlayer.
class LocalPlayer final : public IPlayerService {
 public:
  GameObjectHandle GetLocalCharacter() const override { return character; }
  GameObjectHandle GetLocalShip() const override { return GameObjectHandle(); }
  GameObjectHandle character;
};

// A capsule of radius 5, 20 m along z, at a place in the location's world.
struct Marker {
  oPhysics::BodyKind1 body;
  explicit Marker(float x) : body(oMatrix44::Identity()) {
    body.transform.translation = oVector4(x, 0.0f, 0.0f, 1.0f);
    auto* capsule = new oPhysics::CapsuleShape(5.0f, 20.0f);
    body.SetShape(capsule, oMatrix44::Identity());
    capsule->Release();
  }
};

// Every ship but the local player's queues its proximity probe in phase D;
// the physics system's update runs it before the step (each probe once,
// however often it was queued), and the ship then holds a contact for the
// capsule its sensor sphere meets. The local player's ship probes only
// while that is switched on; a ship that goes takes its probe back.
TEST_F(ShipPhysics, TheProximityProbeRunsInThePhysicsUpdateAndFindsTheCapsulesNearTheShip) {
  LocalPlayer player;
  global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(&player));
  GameObjectHandle location = MakeLocation();
  player.character = location;  // any set handle stands for the local character
  Marker near(25.0f), nearMine(525.0f);
  oPhysics::Body* markers[] = {&near.body, &nearMine.body};
  system_ptr_->GetWorld()->AddBodies(markers, 2);
  GameObjectHandle other = MakeShip(location, HullData{true, 0.0f});
  GameObjectHandle mine = MakeShip(location, HullData{true, 500.0f});
  ComponentOf<ShipControl>(mine)->pilot = location;
  PassUntil([&] { return other.IsLive() && mine.IsLive(); });
  auto* otherPhysics = ComponentOf<ShipPhysicsComponent>(other);
  auto* minePhysics = ComponentOf<ShipPhysicsComponent>(mine);
  ASSERT_TRUE(otherPhysics->ProbeSubscribed());
  ASSERT_FALSE(minePhysics->ProbeSubscribed());
  Frame(1.0f / 60.0f);  // the markers join the query tree in this step
  Frame(1.0f / 60.0f);

  const oPhysics::ProximityQuery* found = otherPhysics->GetProximityQuery();
  ASSERT_NE(found, nullptr);
  ASSERT_EQ(found->contacts.Count(), 1u);
  EXPECT_EQ(found->contacts[0].body, &near.body);
  EXPECT_NEAR(found->contacts[0].point.x(), 20.0f, 1e-3f);
  EXPECT_FALSE(found->contacts[0].inside);
  EXPECT_EQ(minePhysics->GetProximityQuery()->contacts.Count(), 0u);
  EXPECT_EQ(system_ptr_->PendingProbeCount(), 0u);

  // Queued frame after frame without an update: pending once.
  const float dt = 1.0f / 60.0f;
  for (int i = 0; i < 5; ++i) hubD_.Run(&dt);
  EXPECT_EQ(system_ptr_->PendingProbeCount(), 1u);
  Frame(dt);
  EXPECT_EQ(system_ptr_->PendingProbeCount(), 0u);

  // The local player's ship: on demand only.
  minePhysics->EnableProximityProbe();
  Frame(dt);
  ASSERT_EQ(minePhysics->GetProximityQuery()->contacts.Count(), 1u);
  EXPECT_EQ(minePhysics->GetProximityQuery()->contacts[0].body, &nearMine.body);
  otherPhysics->EnableProximityProbe();  // not the player's: nothing changes
  minePhysics->DisableProximityProbe();
  EXPECT_FALSE(minePhysics->ProbeSubscribed());
  EXPECT_TRUE(otherPhysics->ProbeSubscribed());
  hubD_.Run(&dt);
  EXPECT_EQ(system_ptr_->PendingProbeCount(), 1u);  // the other ship's

  // Gone, the other ship's queued probe goes with it.
  other.KillObject(0);
  PassUntil([&] { return system_ptr_->PendingProbeCount() == 0; });
  EXPECT_EQ(system_ptr_->PendingProbeCount(), 0u);
  Frame(dt);
  system_ptr_->GetWorld()->RemoveBodies(markers, 2);
  global_.Register(InterfaceIdFor<IPlayerService>(), static_cast<IPlayerService*>(nullptr));
}

// The sensor sphere set elsewhere and wider: the next probe centres there
// and reaches as far as the new radius, which the steps keep while they
// bring the sphere back to the ship; values that are not a place or a
// radius change nothing.
TEST_F(ShipPhysics, ASensorSphereSetAwayAndWiderIsWhereTheNextProbeLooks) {
  GameObjectHandle location = MakeLocation();
  Marker near(25.0f), far(200.0f);
  oPhysics::Body* markers[] = {&near.body, &far.body};
  system_ptr_->GetWorld()->AddBodies(markers, 2);
  GameObjectHandle ship = MakeShip(location, HullData{true, 0.0f});
  PassUntil([&] { return ship.IsLive(); });
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  const float dt = 1.0f / 60.0f;
  Frame(dt);
  Frame(dt);
  const oPhysics::ProximityQuery* found = physics->GetProximityQuery();
  ASSERT_EQ(found->contacts.Count(), 1u);
  EXPECT_EQ(found->contacts[0].body, &near.body);
  const float radius = physics->GetSensorRadius();

  const oVector4 unused(1.0f, 2.0f, 3.0f, 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Refused {
    oVector4 position;
    float radius;
  } refused[] = {{oVector4(nan, 0.0f, 0.0f, 1.0f), 60.0f},
                 {oVector4(150.0f, 0.0f, 0.0f, 1.0f), 0.0f},
                 {oVector4(150.0f, 0.0f, 0.0f, 1.0f), -60.0f},
                 {oVector4(150.0f, 0.0f, 0.0f, 1.0f), inf},
                 {oVector4(150.0f, 0.0f, 0.0f, 1.0f), nan}};
  for (const Refused& r : refused) {
    physics->SetSensorSphere(r.position, unused, unused, r.radius);
    EXPECT_EQ(physics->GetSensorRadius(), radius);
    EXPECT_EQ(physics->GetSensorBody()->transform.translation.x(), 0.0f);
  }

  physics->SetSensorSphere(oVector4(150.0f, 0.0f, 0.0f, 1.0f), unused, unused, 60.0f);
  EXPECT_EQ(physics->GetSensorRadius(), 60.0f);
  EXPECT_EQ(physics->GetSensorBody()->transform.translation.x(), 150.0f);
  EXPECT_EQ(physics->GetSensorBody()->RequestedFilter().mask, 0x40u);
  hubD_.Run(&dt);       // aimed where the sphere is now
  updateHub_.Run(&dt);  // and run before the step
  ASSERT_EQ(found->contacts.Count(), 1u);
  EXPECT_EQ(found->contacts[0].body, &far.body);
  EXPECT_NEAR(found->contacts[0].point.x(), 195.0f, 1e-3f);
  // The steps brought it back to the ship; it keeps its radius.
  EXPECT_EQ(physics->GetSensorBody()->transform.translation.x(), physics->GetActiveBody()->transform.translation.x());
  EXPECT_EQ(physics->GetSensorRadius(), 60.0f);
  system_ptr_->GetWorld()->RemoveBodies(markers, 2);
}

}  // namespace

namespace {

// The body's state as IShipPhysics reads it: the active body's transform,
// speed, inertia and damping (a new body's 0.1 set to 0), and the rig body
// with the radius that bounds its shape (the light hull's box and
// navigation capsule).
// The rig's body takes part in the physics world only while its physics is
// on (in the world and in pairs; the ship keeps it out of queries itself):
// switched off it is hidden and out of pairs (the box body stays),
// switched on it takes part again, and a rig switched off before its ship
// goes live never joins; telling it twice changes nothing.
TEST_F(ShipPhysics, TheRigsBodyIsInTheWorldOnlyWhileTheRigsPhysicsIsOn) {
  const auto takesPart = [](const oPhysics::Body* body) {
    return body->GetWorld() != nullptr && (body->objectFlags & oPhysics::kObjectNoPairs) == 0;
  };
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location);
  GameObjectHandle off = MakeShip(location, {}, nullptr, 0, nullptr, [](const GameObjectHandle& made) {
    ComponentOf<KinematicRig>(made)->SetPhysicsEnabled(false);
  });
  PassUntil([&] { return ship.IsLive() && off.IsLive(); });
  ASSERT_TRUE(ship.IsLive() && off.IsLive());
  for (int i = 0; i < 3; ++i) Frame(1.0f / 60.0f);
  auto* rig = ComponentOf<KinematicRig>(ship);
  const oPhysics::RigidBody* body = rig->GetRigBody();
  ASSERT_TRUE(takesPart(body));
  EXPECT_EQ(ComponentOf<KinematicRig>(off)->GetRigBody()->GetWorld(), nullptr);
  EXPECT_NE(ComponentOf<ShipPhysicsComponent>(off)->BoxBody()->GetWorld(), nullptr);

  rig->SetPhysicsEnabled(false);
  rig->SetPhysicsEnabled(false);
  Frame(1.0f / 60.0f);
  EXPECT_FALSE(takesPart(body));
  EXPECT_FALSE(rig->IsPhysicsEnabled());
  EXPECT_NE(ComponentOf<ShipPhysicsComponent>(ship)->BoxBody()->GetWorld(), nullptr);
  rig->SetPhysicsEnabled(true);
  rig->SetPhysicsEnabled(true);
  Frame(1.0f / 60.0f);
  EXPECT_TRUE(takesPart(body));
}

TEST_F(ShipPhysics, TheAccessorsReadTheActiveBodyAndTheRig) {
  GameObjectHandle location = MakeLocation();
  GameObjectHandle ship = MakeShip(location, HullData{true, 100.0f});
  PassUntil([&] { return ship.IsLive(); });
  MassTicketRef hull = ship.GetInterface<IShipMass>()->AddMassEntry(12.0f, 1);
  Frame(0.0f);
  IShipPhysics* physics = ship.GetInterface<IShipPhysics>();
  auto* component = ComponentOf<ShipPhysicsComponent>(ship);
  oPhysics::RigidBody* body = physics->GetActiveBody();
  ASSERT_NE(body, nullptr);

  EXPECT_EQ(physics->GetRigBody(), component->RigBody());
  // The hull's shape reaches furthest at the navigation capsule's ends: half
  // its length 40 and its radius 4.
  EXPECT_NEAR(physics->GetRigShapeRadius(), 24.0f, 1e-3f);
  EXPECT_EQ(physics->GetMotionCoefficient(), 0.0f);

  // A solid 12 t box of the rig body's bounds, 20 x 8 x 48: Ixx = m (8^2 +
  // 48^2) / 12, and its inverse.
  const oMatrix33* inertia = physics->GetInertiaRows();
  const oMatrix33* inverse = physics->GetInverseInertiaRows();
  ASSERT_NE(inertia, nullptr);
  ASSERT_NE(inverse, nullptr);
  const float ixx = 12.0f * (8.0f * 8.0f + 48.0f * 48.0f) / 12.0f;
  EXPECT_NEAR(inertia->rows[0].x(), ixx, ixx * 1e-5f);
  EXPECT_NEAR(inverse->rows[0].x(), 1.0f / ixx, 1e-5f / ixx);

  // Turned a quarter about y and moving at (3, 0, 4): speed 5 in x only,
  // the transform the body's own.
  body->transform = oMatrix44::Identity();
  body->transform.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  body->transform.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  body->transform.translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  body->linearVelocity = oVector4(3.0f, 0.0f, 4.0f, 0.0f);
  oVector4 speed;
  physics->GetSpeed(&speed);
  EXPECT_FLOAT_EQ(speed.x(), 5.0f);
  EXPECT_EQ(_mm_cvtss_f32(SplatY(speed)), 0.0f);
  oMatrix44 transform;
  physics->GetTransform(&transform);
  EXPECT_EQ(std::memcmp(&transform, &body->transform, sizeof transform), 0);
  // The cap hint changes nothing on this body.
  physics->SetSpeedCapHint(oVector4(10.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(physics->GetMotionLimit().x(), FLT_MAX);
}

}  // namespace
