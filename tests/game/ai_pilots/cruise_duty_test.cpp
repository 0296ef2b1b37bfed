#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/ai_pilots/ai_pilot.h"
#include "game/ai_pilots/cruise_duty.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/parent_link.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/serialisation/random.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace cruise_duty_test {

constexpr float kDegree = 0.017453292f;
constexpr uint64_t kFrameKey = 0x1234;

class Unit final : public IUnitController {
 public:
  void SetState(const char* name) override { states.push_back(name); }
  bool IsInState(const char* name) const override { return !states.empty() && states.back() == name; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(""); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  std::vector<std::string> states;
  IAIPilot* pilot = nullptr;
};

// The ship's supercruise: its top speed, the speed it measured, the flag
// the pilot keeps there and what it was asked.
class Supercruise final : public ISupercruise {
 public:
  bool IsSupercruising() const override { return true; }
  float GetTopSpeed() const override { return topSpeed; }
  const DropConditions* GetDropConditions() const override { return &conditions; }
  void RequestExitAt(const BodyFrameLocation& location) override {
    exit = location;
    ++exits;
  }
  void RequestDrop() override { ++drops; }
  void SetLastTarget(const BodyFrameLocation& location) override { target = location; }
  void SetFreeFlag(bool value) override { flag = value; }
  bool GetFreeFlag() const override { return flag; }
  float topSpeed = 1000.0f;
  DropConditions conditions;
  BodyFrameLocation exit;
  BodyFrameLocation target;
  int exits = 0;
  int drops = 0;
  bool flag = true;
};

// The destination's place in the scene, the distance to it and the bodies
// of the ship's system.
class Frames final : public IFrameService {
 public:
  double DistanceBetween(const BodyFrameLocation&, const BodyFrameLocation&) const override { return distance; }
  bool PositionInScene(const BodyFrameLocation&, oVector4* out) const override {
    *out = place;
    return true;
  }
  void GetSystemBodies(uint64_t frameKey, std::vector<FrameBody>* out) const override {
    EXPECT_EQ(frameKey, kFrameKey);
    *out = bodies;
  }
  double distance = 1.0e9;
  oVector4 place = oVector4(0.0f, 0.0f, 1.0e6f, 0.0f);
  std::vector<FrameBody> bodies;
};

class Interdiction final : public IInterdiction {
 public:
  bool IsInterdictionActive() const override { return partner.IsSet(); }
  oVector4 GetLine() const override { return line; }
  GameObjectHandle GetPartner() const override { return partner; }
  GameObjectHandle partner;
  oVector4 line = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
};

class Radar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  RadarContactMap contacts;
};

// The ship: a location with its place in the frame as well as in the scene.
class ShipLocation final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override { return frame; }
  oMatrix44 transform = oMatrix44::Identity();
  BodyFrameLocation frame;
};

// Another object in space: a ship (with physics), a station part (also a
// parent link) or an object without a location.
template <int kKind>
class Body final : public ComponentBase, public ILocation, public IShipPhysics, public IParentLink {
 public:
  Body(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    if (kKind == 2) return;
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipPhysics>(registry, this, clearing);
    if (kKind == 1) RegisterInterface<IParentLink>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = velocity; }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  GameObjectHandle GetParent() const override { return GameObjectHandle(); }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};
using ShipBody = Body<0>;
using PartBody = Body<1>;
using BareBody = Body<2>;

// What one duty flies with; Reset makes them anew.
struct Rig {
  Unit unit;
  steering_test::Control control;
  ShipLocation location;
  steering_test::Drive drive;
  Supercruise supercruise;
  Frames frames;
  Interdiction interdiction;
  Radar radar;
  BodyFrameLocation destination;
};

class CruiseDutyTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    Reset();
  }
  void TearDown() override {
    duty_.reset();
    rig_.reset();
    ObjectWorld::TearDown();
  }
  void Reset() {
    duty_.reset();
    rig_ = std::make_unique<Rig>();
    duty_ = std::make_unique<CruiseDuty>(&rig_->unit);
    rig_->destination.bodyAddress = kFrameKey;
    for (double& v : rig_->destination.position) v = 0.0;
    duty_->destination = rig_->destination;
    rig_->location.frame.bodyAddress = kFrameKey;
    for (double& v : rig_->location.frame.position) v = 0.0;
    DutyShip services;
    services.location = &rig_->location;
    services.control = &rig_->control;
    services.drive = &rig_->drive;
    CruiseShip cruise;
    cruise.supercruise = &rig_->supercruise;
    cruise.interdiction = &rig_->interdiction;
    cruise.frames = &rig_->frames;
    cruise.radar = &rig_->radar;
    cruise.physicsFrame = 1.0f / 60.0f;
    duty_->BindShip(services, cruise);
  }
  template <class T>
  GameObjectHandle Spawn(const char* className, oVector4 at) {
    ObjectPrototype*& prototype = prototypes_[className];
    if (prototype == nullptr) {
      prototype = &Prototype(className, {});
      EXPECT_TRUE(prototype->AddComponent(className));
    }
    const GameObjectHandle object = Create(*prototype);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    if (ILocation* location = object.GetInterface<ILocation>()) {
      static_cast<T*>(location)->transform.translation = SetW(at, 1.0f);
    }
    return object;
  }
  static ShipBody* BodyOf(const GameObjectHandle& object) {
    return static_cast<ShipBody*>(object.GetInterface<ILocation>());
  }
  void MoveTo(oVector4 p) { rig_->location.transform.translation = SetW(p, 1.0f); }
  void Yaw(float degrees) {
    static_cast<oMatrix33&>(rig_->location.transform) =
        steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), degrees * kDegree);
  }
  float Forward() const { return rig_->control.controls[IShipControl::kDemandForward].x(); }

  ComponentType<ShipBody> shipType_{"CruiseShipBody", 16};
  ComponentType<PartBody> partType_{"CruisePartBody", 8};
  ComponentType<BareBody> bareType_{"CruiseBareBody", 8};
  std::map<std::string, ObjectPrototype*> prototypes_;
  std::unique_ptr<Rig> rig_;
  std::unique_ptr<CruiseDuty> duty_;
};

void ExpectNear3(oVector4 a, oVector4 b, float tolerance) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
}

TEST_F(CruiseDutyTest, TheStartHandsOverTheDestinationAndPicksTheMode) {
  AIPilot pilot(nullptr);
  pilot.SetSkill(0.75f);
  rig_->unit.pilot = &pilot;
  duty_->Start();
  EXPECT_EQ(rig_->unit.states, std::vector<std::string>{"CruiseToTarget"});
  EXPECT_TRUE(rig_->supercruise.target.Equals(rig_->destination));
  EXPECT_FALSE(rig_->supercruise.flag);
  EXPECT_EQ(duty_->Mode(), 0u);
  EXPECT_EQ(duty_->WeaveFactor(), 0.75f);
  EXPECT_EQ(duty_->CruiseTimer(), 60.0f);

  duty_->destinationObject = Spawn<ShipBody>("CruiseShipBody", oVector4::Zero());
  duty_->Start();
  EXPECT_EQ(duty_->Mode(), 1u);

  // Without a pilot the weave factor stays at its half.
  CruiseDuty plain(nullptr);
  EXPECT_EQ(plain.WeaveFactor(), 0.5f);
  // An unknown mode ends the update.
  duty_->SetMode(2);
  EXPECT_TRUE(duty_->Update(0.1f));
}

TEST_F(CruiseDutyTest, ThePointSpeedFollowsTheDistanceTheNoseAndTheCruiseTimer) {
  // Top speed B 1000 m/s; the destination lies along +z from the ship.
  struct Case {
    const char* what;
    float distance;  // m
    float yaw;       // degrees of the nose off the destination
    float stillFor;  // s the ship stood still before (timer 60 - that)
    float measured;  // the speed the supercruise measured, c
    float forward;   // s / B
    float gain;      // max(0.1, 1 - a)
  };
  const Case cases[] = {
      {"far, nose on, timer 30: full speed", 1.0e6f, 0.0f, 30.0f, 100.0f, 1.0f, 0.1f},
      {"far, nose on, full timer: 30 percent lower", 1.0e6f, 0.0f, 0.0f, 100.0f, 0.7f, 0.1f},
      {"half the ramp, full timer: I + (0.7B - I) / 2", 3000.0f, 0.0f, 0.0f, 100.0f, 0.55f, 0.1f},
      {"far, nose 60 degrees off: I + (0.7B - I) / 2", 1.0e6f, 60.0f, 0.0f, 100.0f, 0.45f, 0.5f},
      {"far, nose at right angles: nothing", 1.0e6f, 90.0f, 0.0f, 100.0f, 0.0f, 1.0f},
      {"fast already: I is capped at B", 3000.0f, 0.0f, 0.0f, 1.0e6f, 0.85f, 0.1f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    rig_->supercruise.conditions.relativeSpeed = c.measured;
    // A ship that stands still at the origin (where the start puts the last
    // position) loses timer; one elsewhere does not.
    MoveTo(c.stillFor > 0.0f ? oVector4::Zero() : oVector4(10.0f, 0.0f, 0.0f, 0.0f));
    rig_->frames.place = rig_->location.transform.translation + oVector4(0.0f, 0.0f, c.distance, 0.0f);
    Yaw(c.yaw);
    duty_->Start();
    if (c.stillFor > 0.0f) {
      for (int i = 0; i + 1 < static_cast<int>(c.stillFor); ++i) duty_->Update(1.0f);
    }
    EXPECT_FALSE(duty_->Update(c.stillFor > 0.0f ? 1.0f : 0.1f));
    EXPECT_EQ(duty_->CruiseTimer(), 60.0f - c.stillFor);
    EXPECT_NEAR(Forward(), c.forward, 1e-4f);
    EXPECT_NEAR(duty_->Gains()[AttitudeController::kYawGain], c.gain, 1e-4f);
    ExpectNear3(duty_->AimPoint(), rig_->frames.place, 1e-2f);
    EXPECT_EQ(rig_->supercruise.exits, 0);
  }
}

TEST_F(CruiseDutyTest, AShipThatStandsStillForAMinuteAsksToLeaveAndMovingEarnsTheTimeBack) {
  duty_->exitFlag = true;
  rig_->location.frame.position[0] = 3.0;
  rig_->location.frame.position[2] = 4.0;
  rig_->destination.orientation[0][0] = 0.0;
  rig_->destination.orientation[0][1] = 1.0;
  rig_->destination.orientation[1][0] = 1.0;
  rig_->destination.orientation[1][1] = 0.0;
  duty_->destination = rig_->destination;
  duty_->Start();
  for (int second = 1; second <= 60; ++second) {
    duty_->Update(1.0f);
    ASSERT_EQ(rig_->supercruise.drops, 0) << second;
  }
  EXPECT_EQ(duty_->CruiseTimer(), 0.0f);
  EXPECT_FALSE(rig_->supercruise.flag);
  duty_->Update(1.0f);
  // The flag went up and the exit followed: 20 km out from the frame's
  // origin towards the ship, with the destination's key and rows.
  EXPECT_EQ(rig_->supercruise.drops, 1);
  EXPECT_EQ(rig_->supercruise.exits, 1);
  EXPECT_FALSE(rig_->supercruise.flag);
  EXPECT_EQ(rig_->supercruise.exit.bodyAddress, kFrameKey);
  EXPECT_NEAR(rig_->supercruise.exit.position[0], 12000.0, 1e-6);
  EXPECT_NEAR(rig_->supercruise.exit.position[1], 0.0, 1e-6);
  EXPECT_NEAR(rig_->supercruise.exit.position[2], 16000.0, 1e-6);
  EXPECT_EQ(rig_->supercruise.exit.orientation[0][1], 1.0);
  EXPECT_EQ(rig_->supercruise.exit.orientation[1][0], 1.0);

  // Moving wins back twice the time it takes, up to the full minute.
  MoveTo(oVector4(1.0f, 0.0f, 0.0f, 0.0f));
  duty_->Update(10.0f);
  EXPECT_EQ(duty_->CruiseTimer(), 19.0f);
  MoveTo(oVector4(2.0f, 0.0f, 0.0f, 0.0f));
  duty_->Update(100.0f);
  EXPECT_EQ(duty_->CruiseTimer(), 60.0f);

  // Without the exit flag a stuck ship only raises the flag.
  Reset();
  duty_->Start();
  for (int second = 0; second < 61; ++second) duty_->Update(1.0f);
  EXPECT_TRUE(rig_->supercruise.flag);
  EXPECT_EQ(rig_->supercruise.exits, 0);
}

TEST_F(CruiseDutyTest, ArrivalLeavesSupercruiseOnlyWhenAskedTo) {
  for (const bool exitFlag : {false, true}) {
    SCOPED_TRACE(exitFlag ? "exit flag set" : "exit flag clear");
    Reset();
    rig_->supercruise.flag = false;
    duty_->exitFlag = exitFlag;
    duty_->cruiseDistance = 5000.0;
    rig_->frames.distance = 4000.0;  // inside the arrival distance
    MoveTo(oVector4(10.0f, 0.0f, 0.0f, 0.0f));
    rig_->frames.place = oVector4(10.0f, 0.0f, 3000.0f, 0.0f);
    duty_->Start();
    duty_->Update(0.1f);
    EXPECT_EQ(rig_->supercruise.exits, exitFlag ? 1 : 0);
    EXPECT_EQ(rig_->supercruise.drops, exitFlag ? 1 : 0);
    // The ship keeps cruising on the distance-ramped speed either way.
    EXPECT_NEAR(Forward(), 0.35f, 1e-4f);
    if (exitFlag) {
      // The ship sits at the frame's origin: the exit goes out along +z.
      EXPECT_NEAR(rig_->supercruise.exit.position[2], 20000.0, 1e-6);
    }
  }
}

TEST_F(CruiseDutyTest, WithoutADestinationPointNothingIsWritten) {
  struct Case {
    const char* what;
    uint64_t key;
    double x;
  };
  const Case cases[] = {{"frame key 0", 0, 0.0}, {"position not finite", kFrameKey, std::nan("")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    duty_->destination.bodyAddress = c.key;
    duty_->destination.position[0] = c.x;
    duty_->Start();
    EXPECT_FALSE(duty_->Update(0.1f));
    EXPECT_EQ(rig_->control.activity, 0.0f);
    EXPECT_EQ(duty_->CruiseTimer(), 60.0f);
  }
}

TEST_F(CruiseDutyTest, AnObjectIsApproachedFromBehindUntilItLiesAheadOfTheNose) {
  struct Case {
    const char* what;
    float z;        // the object's place along the ship's nose
    float heading;  // degrees the object is turned from the ship's heading
    bool close;
    float aimZ;
  };
  const Case cases[] = {
      {"1000 km ahead, coming head on: aim at it", 1.0e6f, 180.0f, true, 1.0e6f},
      {"1000 km behind, same heading: aim 2000 km behind it", -1.0e6f, 0.0f, false, -3.0e6f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    const GameObjectHandle object = Spawn<ShipBody>("CruiseShipBody", oVector4(0.0f, 0.0f, c.z, 0.0f));
    BodyOf(object)->velocity = oVector4(0.0f, 300.0f, 0.0f, 0.0f);
    static_cast<oMatrix33&>(BodyOf(object)->transform) =
        steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), c.heading * kDegree);
    duty_->destinationObject = object;
    duty_->Start();
    EXPECT_FALSE(duty_->Update(0.1f));
    EXPECT_EQ(duty_->CloseFlag(), c.close);
    ExpectNear3(duty_->AimPoint(), oVector4(0.0f, 0.0f, c.aimZ, 0.0f), 1.0f);
    // s = B H A + |v| A, measured to the point behind the object: head on
    // it lies 3000 km ahead (A = 1, H = 1); the other way it lies behind.
    EXPECT_NEAR(duty_->WantedSpeed(), c.close ? 1300.0f : 0.0f, 1e-2f);
  }
  // An object without a location ends the update; one not live yet waits.
  Reset();
  duty_->destinationObject = Spawn<BareBody>("CruiseBareBody", oVector4::Zero());
  duty_->Start();
  EXPECT_TRUE(duty_->Update(0.1f));
}

TEST_F(CruiseDutyTest, TheAimPointGoesRoundABodyBetweenTheShipAndTheDestination) {
  const oVector4 aim(0.0f, 0.0f, 10000.0f, 0.0f);
  struct Case {
    const char* what;
    FrameBody body;
    bool moved;
  };
  const Case cases[] = {
      {"a planet across the way, 4 radii off", {1, oVector4(100.0f, 0.0f, 5000.0f, 0.0f), 1000.0f}, true},
      {"a star across the way", {2, oVector4(100.0f, 0.0f, 5000.0f, 0.0f), 1000.0f}, true},
      {"another kind of body", {3, oVector4(100.0f, 0.0f, 5000.0f, 0.0f), 1000.0f}, false},
      {"6 radii or more from the ship", {1, oVector4(10.0f, 0.0f, 5000.0f, 0.0f), 714.0f}, false},
      {"the aim point lies inside it", {1, oVector4(0.0f, 0.0f, 9500.0f, 0.0f), 1000.0f}, false},
      {"the aim point on the ship's side", {1, oVector4(100.0f, 0.0f, 12000.0f, 0.0f), 1000.0f}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig_->frames.bodies = {c.body};
    const oVector4 moved = duty_->AvoidObstructions(aim, 1000.0f);
    if (!c.moved) {
      ExpectNear3(moved, aim, 1e-3f);
      continue;
    }
    // Onto the sphere of twice the radius, on the side the ship passes.
    EXPECT_NEAR(Length3f(moved - c.body.centre), 2.0f * c.body.radius, 0.5f);
    EXPECT_LT(moved.x(), 0.0f);
  }
  // Of two bodies the nearer surface counts.
  rig_->frames.bodies = {{1, oVector4(0.0f, 0.0f, 1.0e7f, 0.0f), 1000.0f},
                         {1, oVector4(100.0f, 0.0f, 5000.0f, 0.0f), 1000.0f}};
  EXPECT_GT(Length3f(duty_->AvoidObstructions(aim, 1000.0f) - aim), 100.0f);
}

TEST_F(CruiseDutyTest, AShipAheadPushesTheAimPointAwayFromItself) {
  // s = 1000 m/s: ships are looked for 4000 m ahead and kept 125 m away.
  const oVector4 far(0.0f, 0.0f, 1.0e6f, 0.0f);
  const GameObjectHandle ahead = Spawn<ShipBody>("CruiseShipBody", oVector4(0.0f, 100.0f, 2000.0f, 0.0f));
  rig_->radar.contacts.FindOrInsert(ahead);
  const oVector4 moved = duty_->AvoidObstructions(far, 1000.0f);
  EXPECT_NEAR(Length3f(moved - oVector4(0.0f, 100.0f, 2000.0f, 0.0f)), 125.0f, 0.01f);
  EXPECT_LT(moved.y(), 100.0f);

  // Beyond the reach, outside the cone, a station part or the destination
  // itself: ignored.
  struct Case {
    const char* what;
    const char* className;
    oVector4 at;
    bool destination;
  };
  const Case cases[] = {
      {"beyond four seconds", "CruiseShipBody", oVector4(0.0f, 0.0f, 4100.0f, 0.0f), false},
      {"outside the cone", "CruiseShipBody", oVector4(0.0f, 1500.0f, 2000.0f, 0.0f), false},
      {"a station part", "CruisePartBody", oVector4(0.0f, 100.0f, 2000.0f, 0.0f), false},
      {"the destination object", "CruiseShipBody", oVector4(0.0f, 100.0f, 2000.0f, 0.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    rig_->radar.contacts.ClearReleasingKeys();
    const GameObjectHandle other = std::string(c.className) == "CruisePartBody" ? Spawn<PartBody>(c.className, c.at)
                                                                                : Spawn<ShipBody>(c.className, c.at);
    rig_->radar.contacts.FindOrInsert(other);
    duty_->destinationObject = c.destination ? other : GameObjectHandle();
    ExpectNear3(duty_->AvoidObstructions(far, 1000.0f), far, 1e-3f);
  }
  rig_->radar.contacts.ClearReleasingKeys();
}

TEST_F(CruiseDutyTest, AnInterdictedShipWeavesAlongTheEscapeLineByItsSkill) {
  // Each decision holds: 1 s along the line or 0.5 s in the present
  // attitude.
  duty_->Start();
  Yaw(30.0f);
  SeedGlobalRandom(7);
  duty_->EvadeInterdiction(0.0f);
  const bool first = duty_->WeaveFlag();
  EXPECT_EQ(duty_->WeaveTimer(), first ? 1.0f : 0.5f);
  const oMatrix33 rows = duty_->EvadeInterdiction(0.25f);
  EXPECT_EQ(duty_->WeaveFlag(), first);
  if (first) {
    ExpectNear3(rows.rows[2], rig_->interdiction.line, 1e-5f);
  } else {
    ExpectNear3(rows.rows[2], rig_->location.transform.rows[2], 1e-5f);
  }

  // Skill 1 follows the line in 80 percent of its decisions, skill 0 in 20.
  struct Case {
    float skill;
    float share;
  };
  for (const Case c : {Case{1.0f, 0.8f}, Case{0.0f, 0.2f}}) {
    SCOPED_TRACE(c.skill);
    AIPilot pilot(nullptr);
    pilot.SetSkill(c.skill);
    rig_->unit.pilot = &pilot;
    duty_->Start();
    int follows = 0;
    constexpr int kDecisions = 4000;
    for (int i = 0; i < kDecisions; ++i) {
      duty_->EvadeInterdiction(1.5f);  // longer than either hold
      follows += duty_->WeaveFlag() ? 1 : 0;
    }
    EXPECT_NEAR(static_cast<float>(follows) / kDecisions, c.share, 0.03f);
    rig_->unit.pilot = nullptr;
  }

  // The update weaves only while there is an interdiction partner.
  Reset();
  duty_->Start();
  duty_->Update(0.1f);
  EXPECT_EQ(duty_->WeaveTimer(), -1.0f);
  rig_->interdiction.partner = Spawn<ShipBody>("CruiseShipBody", oVector4(0.0f, 0.0f, -5000.0f, 0.0f));
  duty_->Update(0.1f);
  EXPECT_GT(duty_->WeaveTimer(), 0.0f);
}

TEST_F(CruiseDutyTest, AFrameShiftCarriesTheLastPositionAlong) {
  // A ship that stands still while the scene's origin moves is still
  // standing still.
  MoveTo(oVector4(10.0f, 0.0f, 0.0f, 0.0f));
  duty_->Start();
  duty_->Update(1.0f);
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(-500.0f, 20.0f, 0.0f, 1.0f);
  duty_->FrameShift(shift);
  MoveTo(oVector4(-490.0f, 20.0f, 0.0f, 0.0f));
  duty_->Update(1.0f);
  EXPECT_EQ(duty_->CruiseTimer(), 59.0f);
}

}  // namespace cruise_duty_test
