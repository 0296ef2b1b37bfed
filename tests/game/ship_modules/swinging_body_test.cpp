// The rig-hung swinging body: inert (and ready at once) without a physics
// world; otherwise it waits for its rig and the cockpit's node, then hangs
// the node's body from the ship's body by a limited hinge along the
// anchor-to-node axis and a spring along it, shakes it with the ship's
// share of its top speed (nothing at a standstill, with no top speed or
// while docked), carries it through a shift of the frame of reference, holds both ship
// bodies on the docking target while docked, and takes its constraints
// out of the world when it shuts down.
#include "game/ship_modules/swinging_body_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/body.h"
#include "engine/physics/joint_constraint.h"
#include "engine/physics/spring_constraint.h"
#include "game/interfaces/game_phase_hubs.h"
#include "tests/game/drive_properties_stub.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/support/arena_data_block.h"

namespace swinging_body_test {

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

oPhysics::MassProperties NoMass() { return oPhysics::MassProperties(); }

// The ship: its physics world (recording what is queued), its bodies and
// velocity, its top speed and its docking.
class ShipSide final : public ComponentBase,
                       public IPhysicsSystem,
                       public IShipPhysics,
                       public DrivePropertiesStub,
                       public IShipDocking {
 public:
  static constexpr const char* kClassName = "SwingTestShip";
  static inline bool withWorld = true;
  ShipSide(GameObject* owner, const void* data)
      : ComponentBase(owner, data),
        world(withWorld),
        body(oMatrix44::Identity(), NoMass()),
        rigBody(oMatrix44::Identity(), NoMass()) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (world) RegisterInterface<IPhysicsSystem>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    RegisterInterface<IDriveProperties>(registry, static_cast<IDriveProperties*>(this), clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  // IPhysicsSystem
  int32_t GetInterfaceId() const override { return 0; }
  void SetUserFlag(bool) override {}
  float GetSteppedTime() const override { return 0.0f; }
  float GetLastSteppedTime() const override { return 0.0f; }
  float PredictSteppedTime(float dt) const override { return dt; }
  oVector4 GetStepLength() const override { return oVector4::Splat(1.0f); }
  void QueueAddBodies(oPhysics::Body* const*, uint32_t) override {}
  void QueueRemoveBodies(oPhysics::Body* const*, uint32_t) override {}
  void QueueAddBodies(const oArray<oPhysics::Body*>&) override {}
  void QueueRemoveBodies(const oArray<oPhysics::Body*>&) override {}
  void QueueAddConstraints(oPhysics::Constraint* const* c, uint32_t n) override { added.insert(added.end(), c, c + n); }
  void QueueRemoveConstraints(oPhysics::Constraint* const* c, uint32_t n) override {
    removed.insert(removed.end(), c, c + n);
  }
  uint32_t GetUpdateCount() const override { return 0; }
  void QueueAddException(oPhysics::Body*, oPhysics::Body*) override {}
  void QueueRemoveException(oPhysics::Body*, oPhysics::Body*) override {}
  oPhysics::World* GetWorld() const override { return nullptr; }
  // IShipPhysics
  float GetMass() const override { return 100.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return &body; }
  oPhysics::RigidBody* GetRigBody() const override { return &rigBody; }
  // IDriveProperties
  oVector4 GetItemMaxSpeed() const override { return oVector4(maxSpeed, 0.0f, 0.0f, 0.0f); }
  // IShipDocking
  bool IsLanded() const override { return landed; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool IsDocked() const override { return docked; }
  bool GetDockedTransform(oMatrix44* out) const override {
    *out = target;
    return true;
  }
  GameObjectHandle GetStation() const override { return station; }

  bool world;
  std::vector<oPhysics::Constraint*> added, removed;
  mutable oPhysics::RigidBody body;
  mutable oPhysics::RigidBody rigBody;
  oVector4 velocity = oVector4::Zero();
  float maxSpeed = 200.0f;
  bool landed = false, docked = false;
  oMatrix44 target = oMatrix44::Identity();
  GameObjectHandle station;
};

// The cockpit module's own rig (nodes with one body for the hanging node)
// and its cockpit, whose node the body waits for.
class CockpitSide final : public ComponentBase, public hull_test::RigRecord, public ICockpit {
 public:
  static constexpr const char* kClassName = "SwingTestCockpit";
  CockpitSide(GameObject* owner, const void* data) : ComponentBase(owner, data), body(oMatrix44::Identity(), NoMass()) {
    ready = false;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
    RegisterInterface<ICockpit>(registry, this, clearing);
  }
  oPhysics::RigidBody* GetNodeBody(const char* name) const override {
    return std::string(name) == "Dice" ? &body : nullptr;
  }
  void SetNodePhysicsDriven(const char* name, bool on) override {
    driven.push_back(std::string(name) + (on ? "+" : "-"));
  }
  bool IsBreached() const override { return false; }
  bool HasCockpitNode() const override { return hasNode; }

  mutable oPhysics::RigidBody body;
  bool hasNode = false;
  std::vector<std::string> driven;
};

// A station part's body that the docked ship rests on.
class Carrier final : public ComponentBase, public hull_test::RigRecord {
 public:
  static constexpr const char* kClassName = "SwingTestCarrier";
  Carrier(GameObject* owner, const void* data) : ComponentBase(owner, data), body(oMatrix44::Identity(), NoMass()) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
  oPhysics::RigidBody* GetRigBody() const override { return &body; }
  mutable oPhysics::RigidBody body;
};

struct Definition {
  const char* hanging = "Dice";
  const char* anchor = "Mirror";
  float mass = 2.0f, stiffness = 40.0f, damping = 3.0f, hingeParameter = 7.0f, limit = 0.5f, strength = 2.0f,
        frequency = 1.5f, rest = 0.3f, distance = 0.8f;
};

class SwingingBodyTest : public hull_test::HullModuleWorld {
 protected:
  void SetUp() override {
    HullModuleWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &frameHub_);
    global_.Register(InterfaceIdFor<ObjectFORShiftHub>(), &shiftHub_);
    block_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    objects_.clear();
    PassUntil([] { return false; }, 3);
    block_.reset();
    HullModuleWorld::TearDown();
    ShipSide::withWorld = true;
  }
  // The ship (with or without a physics world) and its cockpit module with
  // the swinging body; the anchor node at `anchorAt`, the hanging node at
  // (0, 1, 2). Not yet live.
  void MakeObjects(const Definition& d, bool withWorld, oVector4 anchorAt) {
    ShipSide::withWorld = withWorld;
    ship_ = Make({ShipSide::kClassName}, {});
    ASSERT_TRUE(Live(ship_));
    uint32_t* header = const_cast<uint32_t*>(block_->Words(std::vector<uint32_t>(12, 0)));
    const uint32_t words[12] = {block_->Text(d.hanging),
                                block_->Text(d.anchor),
                                0,
                                Bits(d.mass),
                                Bits(d.stiffness),
                                Bits(d.damping),
                                Bits(d.hingeParameter),
                                Bits(d.limit),
                                Bits(d.strength),
                                Bits(d.frequency),
                                Bits(d.rest),
                                Bits(d.distance)};
    std::memcpy(header, words, sizeof(words));
    const uint32_t bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(header) - block_->Span().start));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("SwingTestCockpit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(CockpitSide::kClassName));
    prototypes_.back()->AddLoadedComponent(
        {SwingingBodyComponent::kClassKey, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(header)), bytes});
    cockpit_ = Create(*prototypes_.back(), ship_);
    objects_.push_back(cockpit_);
    Cockpit().AddNode("Dice", At(0.0f, 1.0f, 2.0f));
    Cockpit().AddNode("Mirror", At(anchorAt.x(), anchorAt.y(), anchorAt.z()));
  }
  // Ready, with its node, and live.
  SwingingBodyComponent& MakeLive(const Definition& d = Definition(), oVector4 anchorAt = oVector4(0, 1, 0, 1)) {
    MakeObjects(d, true, anchorAt);
    Cockpit().ready = true;
    Cockpit().hasNode = true;
    EXPECT_TRUE(Live(cockpit_));
    return Swing();
  }
  ShipSide& Ship() { return *static_cast<ShipSide*>(ship_.GetInterfacePlain<IShipPhysics>()); }
  CockpitSide& Cockpit() { return *static_cast<CockpitSide*>(cockpit_.GetInterfacePlain<ICockpit>()); }
  SwingingBodyComponent& Swing() {
    for (ComponentBase* component : GameObject::FromHandle(cockpit_)->Components()) {
      if (auto* swing = dynamic_cast<SwingingBodyComponent*>(component)) return *swing;
    }
    ADD_FAILURE() << "no swinging body";
    std::abort();
  }
  void Frame(float dt) { frameHub_.Run(&dt); }

  SubscriberHub frameHub_, shiftHub_;
  std::unique_ptr<ArenaDataBlock> block_;
  GameObjectHandle ship_, cockpit_;
  ComponentType<ShipSide> shipType_{ShipSide::kClassName, 4};
  ComponentType<CockpitSide> cockpitType_{CockpitSide::kClassName, 4};
  ComponentType<Carrier> carrierType_{Carrier::kClassName, 2};
  ComponentType<SwingingBodyComponent> swingType_{SwingingBodyComponent::kClassName, 4, 1,
                                                  SwingingBodyComponent::kClassKey};
};

void ExpectNear3(oVector4 got, oVector4 want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x(), want.x(), tolerance);
  EXPECT_NEAR(got.y(), want.y(), tolerance);
  EXPECT_NEAR(got.z(), want.z(), tolerance);
}

TEST_F(SwingingBodyTest, WithoutAPhysicsWorldItIsReadyAtOnceAndDoesNothing) {
  MakeObjects(Definition(), false, oVector4(0, 1, 0, 1));
  // Neither the rig nor the cockpit's node is there: no wait.
  ASSERT_TRUE(Live(cockpit_));
  SwingingBodyComponent& swing = Swing();
  EXPECT_FALSE(swing.IsLive());
  EXPECT_EQ(swing.Hinge(), nullptr);
  EXPECT_EQ(swing.Spring(), nullptr);
  EXPECT_TRUE(Cockpit().driven.empty());
  const oVector4 spin = Cockpit().body.angularVelocity;
  Ship().velocity = oVector4(100, 0, 0, 0);
  Frame(0.5f);
  ExpectNear3(Cockpit().body.angularVelocity, spin, 0.0f);
}

TEST_F(SwingingBodyTest, WithAWorldItWaitsForItsRigThenForTheCockpitsNode) {
  MakeObjects(Definition(), true, oVector4(0, 1, 0, 1));
  const auto waitText = [&] {
    ReadinessReporter reporter(true);
    EXPECT_FALSE(Swing().ReadinessPhase2(reporter));
    return std::string(reporter.Text().Text());
  };
  GameObject::FromHandle(cockpit_)->GoLive();
  PassUntil([&] { return cockpit_.IsLive(); }, 5);
  EXPECT_FALSE(cockpit_.IsLive());
  EXPECT_NE(waitText().find("Waiting for interface IKinematicRig on game object"), std::string::npos) << waitText();
  Cockpit().ready = true;
  PassUntil([&] { return cockpit_.IsLive(); }, 5);
  EXPECT_FALSE(cockpit_.IsLive());
  EXPECT_NE(waitText().find("Waiting for interface ICockpit on game object"), std::string::npos) << waitText();
  EXPECT_TRUE(Ship().added.empty());
  Cockpit().hasNode = true;
  PassUntil([&] { return cockpit_.IsLive(); });
  ASSERT_TRUE(cockpit_.IsLive());
  EXPECT_TRUE(Swing().IsLive());
}

// The hinge and the spring between the node's body and the ship's, and the
// body made dynamic, for an anchor 2 m behind the node and for an anchor on
// the node itself (the axis then falls back to +z).
TEST_F(SwingingBodyTest, GoingLiveHangsTheNodesBodyByAHingeAndASpringAlongTheAxis) {
  const struct {
    const char* what;
    oVector4 anchor;
    oVector4 axis;
  } cases[] = {
      {"anchor 2 m behind on z", oVector4(0, 1, 0, 1), oVector4(0, 0, 1, 0)},
      {"anchor 1 m below", oVector4(0, 0, 2, 1), oVector4(0, 1, 0, 0)},
      {"anchor on the node", oVector4(0, 1, 2, 1), oVector4(0, 0, 1, 0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Definition d;
    SwingingBodyComponent& swing = MakeLive(d, c.anchor);
    ASSERT_TRUE(swing.IsLive());
    ExpectNear3(swing.Axis(), c.axis);
    const oPhysics::HingeConstraint* hinge = swing.Hinge();
    const oPhysics::SpringConstraint* spring = swing.Spring();
    ASSERT_NE(hinge, nullptr);
    ASSERT_NE(spring, nullptr);
    const std::vector<oPhysics::Constraint*> queued = {const_cast<oPhysics::HingeConstraint*>(hinge),
                                                       const_cast<oPhysics::SpringConstraint*>(spring)};
    EXPECT_EQ(Ship().added, queued);
    // The hinge: the node's body against the ship's, at the node, turning
    // about the axis within the limit both ways.
    EXPECT_EQ(hinge->bodyA, &Cockpit().body);
    EXPECT_EQ(hinge->bodyB, &Ship().body);
    ExpectNear3(hinge->anchorA, oVector4(0, 1, 2, 0));
    ExpectNear3(hinge->axisA, c.axis);
    EXPECT_EQ(hinge->lowerLimit, -d.limit);
    EXPECT_EQ(hinge->upperLimit, d.limit);
    EXPECT_EQ(hinge->extra[1], d.hingeParameter);
    EXPECT_EQ(hinge->extra[2], d.hingeParameter);
    EXPECT_NE(hinge->flags & oPhysics::Constraint::kEnabled, 0u);
    EXPECT_NEAR(hinge->distanceTolerance, 0.025f * 0.025f, 1e-9f);
    // The spring: from 0.025 m along the axis on the body to the anchor
    // distance along it on the ship, with rest length C, stiffness A and
    // damping B.
    ExpectNear3(spring->WorldAnchorA(), oVector4(0, 1, 2, 1) + c.axis * oVector4::Splat(0.025f));
    ExpectNear3(spring->WorldAnchorB(), oVector4(0, 1, 2, 1) + c.axis * oVector4::Splat(d.distance));
    EXPECT_EQ(spring->params.restLength, d.rest);
    EXPECT_EQ(spring->params.stiffness, d.stiffness);
    EXPECT_EQ(spring->params.damping, d.damping);
    // The body: its mass, colliding with nothing, both speeds capped.
    const oPhysics::RigidBody& body = Cockpit().body;
    EXPECT_EQ(body.mass, d.mass);
    EXPECT_GT(body.inverseMass, 0.0f);
    EXPECT_EQ(body.GetCollisionFilter().category, 0u);
    EXPECT_EQ(body.GetCollisionFilter().mask, 0u);
    EXPECT_EQ(body.maxLinearSpeed, 1000.0f);
    EXPECT_EQ(body.maxAngularSpeed, 1000.0f);
    EXPECT_EQ(Cockpit().driven, std::vector<std::string>{"Dice+"});
    // The two wobbles never run in step: the second is 100 s ahead.
    EXPECT_EQ(swing.SecondWobble().Time().x() - swing.FirstWobble().Time().x(), 100.0f);
    EXPECT_EQ(swing.FirstWobble().WaveCount(), 9u);
    EXPECT_EQ(swing.FirstWobble().Scale().x(), d.frequency);
    // Shutting down takes both out of the world.
    GameObject::FromHandle(cockpit_)->Kill(0);
    PassUntil([&] { return Ship().removed.size() == 2; });
    EXPECT_EQ(Ship().removed, queued);
    objects_.clear();
    PassUntil([] { return false; }, 3);
  }
}

// The shake: dt x strength x (speed / top speed) x {w1, w2, w2} on the
// body's rows, added to its spin; nothing at a standstill, without a top
// speed (which would scale without bound) or while the ship is held docked.
TEST_F(SwingingBodyTest, TheShakeFollowsTheShipsShareOfItsTopSpeed) {
  const struct {
    const char* what;
    float speed;
    float maxSpeed;
    bool docked;
    bool shakes;
  } cases[] = {
      {"half the top speed", 100.0f, 200.0f, false, true},
      {"a standstill", 0.0f, 200.0f, false, false},
      {"no top speed", 100.0f, 0.0f, false, false},
      {"held docked", 100.0f, 200.0f, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Definition d;
    MakeObjects(d, true, oVector4(0, 1, 0, 1));
    Ship().maxSpeed = c.maxSpeed;
    Cockpit().ready = Cockpit().hasNode = true;
    ASSERT_TRUE(Live(cockpit_));
    SwingingBodyComponent& swing = Swing();
    ASSERT_TRUE(swing.IsLive());
    Ship().velocity = oVector4(0, 0, c.speed, 0);
    Ship().landed = Ship().docked = c.docked;
    // The body turned a quarter about y: its rows are -z, y, x... in world.
    oPhysics::RigidBody& body = Cockpit().body;
    body.transform.rows[0] = oVector4(0, 0, -1, 0);
    body.transform.rows[2] = oVector4(1, 0, 0, 0);
    body.angularVelocity = oVector4(0.5f, 0, 0, 0);
    SineWobble w1, w2;
    w1.Set(SwingingBodyComponent::kFrequencies, SwingingBodyComponent::kAmplitudes, 9, oVector4::Splat(d.frequency));
    w2.Set(SwingingBodyComponent::kFrequencies, SwingingBodyComponent::kAmplitudes, 9, oVector4::Splat(d.frequency));
    w2.Advance(100.0f);
    const float dt = 0.25f;
    w1.Advance(dt);
    w2.Advance(dt);
    Frame(dt);
    oVector4 want = oVector4(0.5f, 0, 0, 0);
    if (c.shakes) {
      const float k = dt * d.strength * (c.speed / c.maxSpeed);
      const float a = w1.EvaluateFirstLane().x(), b = w2.EvaluateFirstLane().x();
      want = want + oVector4(k * b, k * b, -k * a, 0.0f);
      EXPECT_GT(std::fabs(k * a) + std::fabs(k * b), 1e-4f);
      EXPECT_TRUE(body.IsAwake());
    }
    ExpectNear3(body.angularVelocity, want);
    // A held ship's wobbles stand still.
    EXPECT_EQ(swing.FirstWobble().Time().x(), c.docked ? 0.0f : dt);
    objects_.clear();
    PassUntil([] { return false; }, 3);
  }
}

// The pose is kept in the ship body's frame; when the frame turns, the
// body's velocities turn with it and its pose follows the ship's body.
TEST_F(SwingingBodyTest, ATurnOfTheFrameCarriesTheBodyWithTheShip) {
  SwingingBodyComponent& swing = MakeLive();
  oPhysics::RigidBody& body = Cockpit().body;
  body.transform = At(0.0f, 1.0f, 2.0f);
  Ship().body.transform = At(10.0f, 0.0f, 0.0f);
  Frame(0.016f);
  ExpectNear3(swing.RelativePose().translation, oVector4(-10, 1, 2, 0));
  // A shift of the frame of reference that turns it a quarter about y
  // (x -> -z, z -> x) and moves it; the ship's body moved with it. Only
  // the turn reaches the velocities.
  ForShiftMatrix shift = At(5.0f, 5.0f, 5.0f);
  shift.rows[0] = oVector4(0, 0, -1, 0);
  shift.rows[2] = oVector4(1, 0, 0, 0);
  oMatrix44 shipPose = At(0.0f, 0.0f, -10.0f);
  static_cast<oMatrix33&>(shipPose) = shift;
  Ship().body.transform = shipPose;
  body.linearVelocity = oVector4(3, 0, 0, 0);
  body.angularVelocity = oVector4(0, 0, 2, 0);
  shiftHub_.Run(&shift);
  ExpectNear3(body.linearVelocity, oVector4(0, 0, -3, 0));
  ExpectNear3(body.angularVelocity, oVector4(2, 0, 0, 0));
  // The body keeps its place on the ship: (-10, 1, 2) in the ship's frame.
  ExpectNear3(body.transform.translation, oVector4(2, 1, 0, 1));
  ExpectNear3(body.transform.rows[0], oVector4(0, 0, -1, 0));
}

// Held docked, both ship bodies take the docking target's pose and the
// carrier body's motion at the target; a target that is not finite, or a
// ship that is not held, changes nothing.
TEST_F(SwingingBodyTest, DockedBothShipBodiesRestOnTheTargetsMotion) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    bool landed, docked;
    float targetX;
    bool holds;
  } cases[] = {
      {"held", true, true, 5.0f, true},
      {"landed but not docked", true, false, 5.0f, false},
      {"a target that is not finite", true, true, nan, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeLive();
    const GameObjectHandle carrier = Make({Carrier::kClassName}, {});
    ASSERT_TRUE(Live(carrier));
    auto& carrierBody = static_cast<Carrier*>(carrier.GetInterfacePlain<IKinematicRig>())->body;
    carrierBody.linearVelocity = oVector4(1, 0, 0, 0);
    carrierBody.angularVelocity = oVector4(0, 0.5f, 0, 0);
    Ship().station = carrier;
    Ship().landed = c.landed;
    Ship().docked = c.docked;
    Ship().target = At(c.targetX, 0.0f, 2.0f);
    Frame(0.016f);
    for (const oPhysics::RigidBody* body : {&Ship().body, &Ship().rigBody}) {
      if (c.holds) {
        ExpectNear3(body->transform.translation, oVector4(5, 0, 2, 1));
        // v + w x r at the target: (1, 0, 0) + (0, 0.5, 0) x (5, 0, 2).
        ExpectNear3(body->linearVelocity, oVector4(2, 0, -2.5f, 0));
        ExpectNear3(body->angularVelocity, oVector4(0, 0.5f, 0, 0));
      } else {
        ExpectNear3(body->transform.translation, oVector4(0, 0, 0, 1), 0.0f);
        ExpectNear3(body->linearVelocity, oVector4::Zero(), 0.0f);
      }
    }
    objects_.clear();
    PassUntil([] { return false; }, 3);
  }
}

}  // namespace swinging_body_test
