/*
 * Checks how a ship steers round obstacles: on the first request the component reads the ship's
 * state, queries the bodies near it and keeps the result until a frame advances. The first four
 * tests use fake surroundings, whose bodies they set by hand and whose queries they count or
 * inspect. The last goes through a real physics world, where a body leads back to its game object
 * through its owner. Since results are cached, a change of bodies, tokens or modes needs a Frame
 * with time in it before it shows.
 */
#include "game/ai_groups/obstacle_avoidance.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/physics/body.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/world.h"
#include "galaxy/systems/location_interface.h"
#include "game/ai_groups/ai_groups_module.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_physics.h"
#include "game/items/flight_characteristics.h"
#include "game/physics/physics_body_owner.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/quiet_physics_system.h"

namespace obstacle_avoidance_test {

// The ship's surroundings: a fixed state and body list; records each query.
class FakeSurroundings final : public ComponentBase, public IAvoidanceSurroundings {
 public:
  FakeSurroundings(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // With the radius factor 2 of kBlock, 20 becomes an avoidance radius of 40. Velocity and
    // driveValue are both 100, the two hundreds in the query radius of 440 checked below.
    ship.boundingRadius = 20.0f;
    ship.lateralAcceleration = 40.0f;
    ship.forwardAcceleration = 60.0f;
    ship.reverseAcceleration = 50.0f;
    ship.driveValue = 100.0f;
    ship.boostSpeed = 300.0f;
    ship.boostDuration = 1.0f;
    ship.topSpeed = 200.0f;
    ship.velocity = oVector4(0.0f, 0.0f, 100.0f);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IAvoidanceSurroundings>(registry, this, clearing);
  }
  bool ReadShip(AvoidanceShipState* out) const override {
    *out = ship;
    return true;
  }
  void QueryBodies(oVector4 centre, float radius, const void* ignoredBody,
                   std::vector<AvoidanceBody>* out) const override {
    (void)centre;
    // The records are mutable because the query is const. The bodies come back unfiltered, so a
    // test sees what the component itself makes of them.
    ++queries;
    lastRadius = radius;
    lastIgnored = ignoredBody;
    *out = bodies;
  }
  AvoidanceShipState ship;
  std::vector<AvoidanceBody> bodies;
  mutable int queries = 0;
  mutable float lastRadius = 0.0f;
  mutable const void* lastIgnored = nullptr;
};

// A rock whose nearest point is 60 m straight ahead, belonging to object.
AvoidanceBody RockAhead(const GameObjectHandle& object) {
  AvoidanceBody b;
  b.object = object;
  b.extent = 50.0f;
  // The numbers describe one sphere: centre at 110 less the radius 50 puts the near surface at 60,
  // and the normal points back at the ship.
  b.contactPoint = oVector4(0.0f, 0.0f, 60.0f);
  b.centre = oVector4(0.0f, 0.0f, 110.0f);
  b.normal = oVector4(0.0f, 0.0f, -1.0f);
  return b;
}

// A ship as play has it: a location at the origin flying +z at 100 m/s,
// ship physics of radius 20 m and a drive; no surroundings of its own.
class ShipSide final : public ComponentBase, public ILocation, public IShipPhysics, public DrivePropertiesStub {
 public:
  ShipSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Zeroes the whole array first, so the words not set below have a known value.
    for (float& w : flight.scalars) w = 0.0f;
    // The same figures as in FakeSurroundings, now supplied through a ship's own interfaces.
    flight.scalars[FlightWords::kMaxSpeed] = 200.0f;
    flight.scalars[FlightWords::kForwardAcceleration] = 60.0f;
    flight.scalars[FlightWords::kReverseAcceleration] = 50.0f;
    flight.scalars[FlightWords::kLateralAcceleration] = 40.0f;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 100.0f); }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { GetVelocity(out); }
  // With no active body to compare, a hull in the world has to be known as the ship's through its
  // owner.
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  oVector4 GetBoundingRadius() const override { return oVector4(20.0f, 0.0f, 0.0f, 0.0f); }
  const FlightCharacteristics* GetCharacteristics() const override { return &flight; }
  float GetSpeed() const override { return 100.0f; }
  oVector4 GetBoostSpeed() const override { return oVector4::Splat(300.0f); }
  oVector4 GetBoostDuration() const override { return oVector4::Splat(1.0f); }
  FlightCharacteristics flight;
};

// The location's physics system over a real world.
class WorldSystem final : public QuietPhysicsSystem {
 public:
  oPhysics::World* GetWorld() const override { return &world; }
  // Mutable because GetWorld is const yet hands out a world that can be changed.
  mutable oPhysics::World world{oPhysics::World::Params{}};
};

// A body's owner naming the game object it belongs to.
class ObjectOwner final : public PhysicsBodyOwner {
 public:
  // The handle is resolved once and the raw pointer kept, so the object must outlive this owner.
  explicit ObjectOwner(const GameObjectHandle& handle) : object_(GameObject::FromHandle(handle)) {}
  // Forwards to the object, so a query on the body is answered with that object's interfaces.
  void* LookupBodyInterface(InterfaceId id) const override { return object_->LookupInterface(id); }
  oStringA OwnerName() const override { return oStringA("test body"); }

 private:
  GameObject* object_;
};

oMatrix44 Placed(oVector4 at) {
  oMatrix44 m = oMatrix44::Identity();
  // Sets w to 1 whatever the given vector holds there, as a position needs.
  m.translation = oVector4(at.Lane(0), at.Lane(1), at.Lane(2), 1.0f);
  return m;
}

// A sphere body in the world, owned by an object.
struct Sphere {
  // The body is in the world for the lifetime of the Sphere. The addresses of body and owner are
  // handed out here, so a Sphere must not be copied or moved.
  Sphere(oPhysics::World& world, float radius, oVector4 at, const GameObjectHandle& object)
      : body(Placed(at)), owner(object), world_(world) {
    auto* shape = new oPhysics::SphereShape(radius);
    body.SetShape(shape, oMatrix44::Identity());
    shape->Release();  // the body holds it
    PhysicsBodies::SetOwner(&body, &owner);
    oPhysics::Body* bodies[] = {&body};
    world_.AddBodies(bodies, 1);
  }
  ~Sphere() {
    // The destructor's body runs before the members are destroyed, so the world gives up the
    // physics body while it is still whole.
    oPhysics::Body* bodies[] = {&body};
    world_.RemoveBodies(bodies, 1);
  }
  oPhysics::BodyKind1 body;
  ObjectOwner owner;
  oPhysics::World& world_;
};

// Block words 2 and 3: look-ahead 5 s, radius factor 2 (radius 40 m).
const float kBlock[4] = {0.0f, 0.0f, 5.0f, 2.0f};

class ObstacleAvoidanceTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    AIGroupsModule::Startup();
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    ship_ = MakeShip(true);
    rock_ = Create(Prototype("Rock", {object_test::MakeProbe("r")}));
    GameObject::FromHandle(rock_)->GoLive();
    PassUntil([&] { return ship_.IsLive() && rock_.IsLive(); });
    ASSERT_TRUE(ship_.IsLive());
    avoidance_ = static_cast<ObstacleAvoidance*>(ship_.GetInterface<IObstacleAvoidance>());
    world_ = static_cast<FakeSurroundings*>(ship_.GetInterface<IAvoidanceSurroundings>());
    ASSERT_NE(avoidance_, nullptr);
    ASSERT_NE(world_, nullptr);
  }
  void TearDown() override {
    // Objects go first, while the hub, the module and a test's physics system still stand.
    ObjectWorld::TearDown();
    hub_.ReleaseLists();
    AIGroupsModule::Shutdown();
  }
  // The ship may not be live yet on return; callers wait for that with PassUntil.
  GameObjectHandle MakeShip(bool withSurroundings) {
    ObjectPrototype& ship = Prototype(withSurroundings ? "Ship" : "BareShip", {});
    if (withSurroundings) {
      // EXPECT and not ASSERT, because a fatal assertion returns without a value and this function
      // must return a handle.
      EXPECT_TRUE(ship.AddComponent("FakeSurroundings"));
    }
    EXPECT_TRUE(ship.AddComponentByKey(ObstacleAvoidance::kClassKey, kBlock, sizeof(kBlock)));
    GameObjectHandle handle = Create(ship);
    GameObject::FromHandle(handle)->GoLive();
    return handle;
  }
  // Time above 0 drops the cached result; the next request computes a new one.
  void Frame(float dt) { hub_.Run(&dt); }

  SubscriberHub hub_;
  ComponentType<FakeSurroundings> surroundingsType_{"FakeSurroundings", 2};
  ComponentType<ShipSide> sideType_{"AvoidanceShipSide", 2};
  // Made by the physics world test alone. As a member it outlasts the objects that TearDown
  // destroys.
  std::unique_ptr<WorldSystem> physics_;
  GameObjectHandle ship_;
  GameObjectHandle rock_;
  ObstacleAvoidance* avoidance_ = nullptr;
  FakeSurroundings* world_ = nullptr;
};

TEST_F(ObstacleAvoidanceTest, ComputesOnceAFrameOnTheFirstRequest) {
  EXPECT_FALSE(avoidance_->IsComputed());
  EXPECT_EQ(world_->queries, 0);
  // Null is accepted for the boost flag. This request makes the one query, and the next two read
  // its result.
  avoidance_->Blend(oVector4(0.0f, 0.0f, 10.0f), nullptr);
  avoidance_->GetAvoidance();
  avoidance_->IsPathClear();
  EXPECT_TRUE(avoidance_->IsComputed());
  EXPECT_EQ(world_->queries, 1);
  Frame(0.0f);  // a frame that did not advance keeps the cache
  avoidance_->GetScaledAvoidance();
  EXPECT_EQ(world_->queries, 1);
  Frame(0.1f);
  EXPECT_FALSE(avoidance_->IsComputed());
  // The frame only dropped the cache, so the second query happens here.
  avoidance_->IsShipCloseAhead();
  EXPECT_EQ(world_->queries, 2);
}

TEST_F(ObstacleAvoidanceTest, ARockAheadIsAvoidedUntilItsLastTokenGoes) {
  world_->bodies = {RockAhead(rock_)};
  EXPECT_FALSE(avoidance_->IsPathClear());
  EXPECT_LT(avoidance_->GetAvoidance().Lane(2), 0.0f);  // pushed back from the rock
  // The flag goes in as a wish and comes out as the decision: the rock ahead cancels the boost.
  bool boost = true;
  const oVector4 wanted(0.0f, 0.0f, 10.0f);
  const oVector4 flown = avoidance_->Blend(wanted, &boost);
  EXPECT_FALSE(boost);
  EXPECT_LT(flown.Lane(2), wanted.Lane(2));

  // Two tokens for one object: the exclusion must last until both are gone. Without a frame
  // between the steps the cached result would answer.
  auto first = avoidance_->CreateExclusionToken(rock_);
  auto second = avoidance_->CreateExclusionToken(rock_);
  Frame(0.1f);
  EXPECT_TRUE(avoidance_->IsPathClear());
  first.reset();
  Frame(0.1f);
  EXPECT_TRUE(avoidance_->IsPathClear());
  boost = true;
  // With nothing to avoid, the wanted value comes back unchanged, hence the exact comparison of
  // floats.
  EXPECT_EQ(avoidance_->Blend(wanted, &boost).Lane(2), wanted.Lane(2));
  EXPECT_TRUE(boost);
  second.reset();
  Frame(0.1f);
  EXPECT_FALSE(avoidance_->IsPathClear());
}

TEST_F(ObstacleAvoidanceTest, TheShipItselfIsNeverAvoided) {
  // The same rock as in the test above, now belonging to the ship, so ownership alone decides.
  world_->bodies = {RockAhead(ship_)};
  EXPECT_TRUE(avoidance_->IsPathClear());
  EXPECT_EQ(Length3f(avoidance_->GetAvoidance()), 0.0f);
}

TEST_F(ObstacleAvoidanceTest, TheIgnoredBodyAndTheModeReachTheQuery) {
  // Outside look-ahead mode: max(2 (100 + 100), 300) = 400 m plus radius 40.
  avoidance_->GetAvoidance();
  EXPECT_FLOAT_EQ(world_->lastRadius, 440.0f);
  EXPECT_EQ(world_->lastIgnored, nullptr);
  // An int can stand in as the body because the fake stores the pointer without reading it.
  const int body = 0;
  avoidance_->SetIgnoredBody(&body);
  // Both settings take effect at the next computation, so a frame has to pass before the request.
  avoidance_->SetLookAheadMode(true);
  Frame(0.1f);
  // Look-ahead mode: 5 s at 100 m/s plus the bare bounding radius.
  avoidance_->GetAvoidance();
  EXPECT_FLOAT_EQ(world_->lastRadius, 520.0f);
  EXPECT_EQ(world_->lastIgnored, &body);
}

TEST_F(ObstacleAvoidanceTest, WithoutSurroundingsThePathIsClearAndBlendKeepsTheWantedVector) {
  const GameObjectHandle bare = MakeShip(false);
  PassUntil([&] { return bare.IsLive(); });
  ASSERT_TRUE(bare.IsLive());
  IObstacleAvoidance* avoidance = bare.GetInterface<IObstacleAvoidance>();
  ASSERT_NE(avoidance, nullptr);
  bool boost = true;
  const oVector4 wanted(1.0f, 2.0f, 3.0f);
  const oVector4 flown = avoidance->Blend(wanted, &boost);
  EXPECT_EQ(flown.Lane(0), 1.0f);
  EXPECT_EQ(flown.Lane(2), 3.0f);
  EXPECT_TRUE(boost);
  // The component still counts as computed, so missing surroundings are a result like others and
  // not an open request.
  EXPECT_TRUE(avoidance->IsComputed());
  EXPECT_FALSE(avoidance->IsShipCloseAhead());
}

TEST_F(ObstacleAvoidanceTest, AShipWithoutSurroundingsOfItsOwnSeesTheRocksOfItsLocationsPhysicsWorld) {
  physics_ = std::make_unique<WorldSystem>();
  oPhysics::World& world = physics_->world;
  // Registered before the ship is created. That ship offers a location, ship physics and a drive,
  // but no IAvoidanceSurroundings.
  global_.Register(InterfaceIdFor<IPhysicsSystem>(), static_cast<IPhysicsSystem*>(physics_.get()));
  ObjectPrototype& prototype = Prototype("WorldShip", {});
  ASSERT_TRUE(prototype.AddComponent("AvoidanceShipSide"));
  ASSERT_TRUE(prototype.AddComponentByKey(ObstacleAvoidance::kClassKey, kBlock, sizeof(kBlock)));
  const GameObjectHandle ship = Create(prototype);
  GameObject::FromHandle(ship)->GoLive();
  PassUntil([&] { return ship.IsLive(); });
  ASSERT_TRUE(ship.IsLive());
  auto* avoidance = static_cast<ObstacleAvoidance*>(ship.GetInterface<IObstacleAvoidance>());
  ASSERT_NE(avoidance, nullptr);
  // Steps the world once, then drops the cached result, so the next request looks at the bodies
  // now present.
  auto step = [&] {
    world.Advance(1.0f / 60, 1.0f / 60, 1);
    Frame(0.1f);
  };
  {
    // The ship's own hull is in the world too, and never avoided; the rock
    // (radius 50 m, its surface 60 m ahead) is.
    Sphere hull(world, 20.0f, oVector4(0.0f, 0.0f, 0.0f), ship);
    Sphere rock(world, 50.0f, oVector4(0.0f, 0.0f, 110.0f), rock_);
    step();
    EXPECT_FALSE(avoidance->IsPathClear());
    EXPECT_LT(avoidance->GetAvoidance().Lane(2), 0.0f);  // pushed back from the rock
    bool boost = true;
    const oVector4 flown = avoidance->Blend(oVector4(0.0f, 0.0f, 10.0f), &boost);
    EXPECT_FALSE(boost);
    EXPECT_LT(flown.Lane(2), 10.0f);

    // Excluded, the rock is left alone like the hull.
    auto token = avoidance->ExcludeObject(rock_);
    // The token lives to the end of this block. After it rock_ counts as an obstacle again, so in
    // the blocks below size and distance alone must clear the path.
    step();
    EXPECT_TRUE(avoidance->IsPathClear());
    EXPECT_EQ(Length3f(avoidance->GetAvoidance()), 0.0f);
  }
  {
    // A pebble below half the avoidance radius (40 m) is no obstacle.
    Sphere pebble(world, 10.0f, oVector4(0.0f, 0.0f, 40.0f), rock_);
    // Radius 10 against a limit of 40 / 2 = 20.
    step();
    EXPECT_TRUE(avoidance->IsPathClear());
  }
  {
    // Nor is a rock beyond the look-ahead (400 m plus the radius).
    Sphere distant(world, 50.0f, oVector4(0.0f, 0.0f, 700.0f), rock_);
    // The near surface is at 700 - 50 = 650, well past the query radius of 440.
    step();
    EXPECT_TRUE(avoidance->IsPathClear());
  }
  ship.KillObject(0);
  PassUntil([&] { return !ship.IsLive(); });
}

}  // namespace obstacle_avoidance_test
