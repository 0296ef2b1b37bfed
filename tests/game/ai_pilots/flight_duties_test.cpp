#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace flight_duties_test {

constexpr float kDegree = 0.017453292f;

class Unit final : public IUnitController {
 public:
  void SetState(const char* name) override { states.push_back(name); }
  bool IsInState(const char* name) const override { return !states.empty() && states.back() == name; }
  void AddMotivation(Duty* duty) override { choice.offered.Append(duty); }
  void RemoveMotivation(Duty* duty) override {
    ++removes;
    choice.Remove(duty);
  }
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return choice.previousName; }
  Duty* GetActiveMotivation() const override { return choice.running; }
  DutyChoice choice;
  std::vector<std::string> states;
  int removes = 0;
};

// A ship at the origin, its nose along +z, with a drive of top speed 200
// m/s (the nominal characteristics' top speed is told apart: 300 m/s).
struct Ship {
  Ship() {
    for (float& w : nominal.scalars) w = 0.0f;
    nominal.scalars[FlightWords::kMaxSpeed] = 300.0f;
  }
  DutyShip Services() {
    DutyShip s;
    s.location = &steering.location;
    s.control = &steering.control;
    s.drive = &drive;
    s.navigation = &target;
    s.blackboard = &blackboard;
    return s;
  }
  // The nose turned about the ship's up axis by that many degrees.
  void Yaw(float degrees) {
    static_cast<oMatrix33&>(steering.location.transform) =
        steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), degrees * kDegree);
  }
  void MoveTo(oVector4 p) { steering.location.transform.translation = SetW(p, 1.0f); }
  float Demand(int channel) const { return steering.Demand(channel); }
  oVector4 TargetPoint() const { return target.transform.translation; }

  class Drive final : public DrivePropertiesStub {
   public:
    explicit Drive(const FlightCharacteristics* n) : nominal(n) {
      for (float& w : flight.scalars) w = 0.0f;
      flight.scalars[FlightWords::kMaxSpeed] = 200.0f;
    }
    const FlightCharacteristics* GetCharacteristics() const override { return &flight; }
    const FlightCharacteristics* GetNominalCharacteristics() const override { return nominal; }
    FlightCharacteristics flight;
    const FlightCharacteristics* nominal;
  };

  steering_test::Ship steering;
  FlightCharacteristics nominal;
  Drive drive{&nominal};
  steering_test::Target target;
  GenericParamTable blackboard;
};

void ExpectNear3(oVector4 a, oVector4 b, float tolerance) {
  EXPECT_NEAR(a.x(), b.x(), tolerance);
  EXPECT_NEAR(a.y(), b.y(), tolerance);
  EXPECT_NEAR(a.z(), b.z(), tolerance);
}

TEST(FleeDutyUpdate, WeavesAtAForwardDemandOfAtLeastHalfAndBoostsOnlyWhenPointedAway) {
  struct Case {
    const char* what;
    float yaw;  // degrees of the nose off the flee direction (0, 0, 1)
    bool avoidanceClearsBoost;
    float forward;
    bool boost;
  };
  const Case cases[] = {
      {"nose along the flee direction", 0.0f, false, 1.0f, true},
      {"the avoidance clears the boost", 0.0f, true, 1.0f, false},
      {"nose at right angles", 90.0f, false, 0.5f, false},
      {"nose 60 degrees off: exactly the floor", 60.0f, false, 0.5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit;
    Ship ship;
    ai_test::FakeAvoidance avoidance;
    avoidance.clearsBoost = c.avoidanceClearsBoost;
    DutyShip services = ship.Services();
    services.avoidance = &avoidance;
    FleeDuty flee(&unit, nullptr);
    flee.BindShip(services);
    ship.Yaw(c.yaw);
    ship.MoveTo(oVector4(10.0f, 20.0f, 30.0f, 0.0f));
    flee.Start();
    flee.Update(0.0f);
    EXPECT_NEAR(ship.Demand(IShipControl::kDemandForward), c.forward, 1e-5f);
    // At time 0 the sideways weave is at its full 1 and the vertical at 0.
    EXPECT_NEAR(ship.Demand(IShipControl::kDemandRight), 1.0f, 1e-5f);
    EXPECT_NEAR(ship.Demand(IShipControl::kDemandUp), 0.0f, 1e-5f);
    EXPECT_EQ(ship.steering.control.boostInput, c.boost);
    EXPECT_EQ(avoidance.blends, 1);
    // The target is a fixed point 1000 m along the flee direction.
    ExpectNear3(ship.TargetPoint(), oVector4(10.0f, 20.0f, 1030.0f, 0.0f), 1e-3f);
    EXPECT_FALSE(ship.target.object.IsSet());
    ExpectNear3(ship.target.transform.rows[2], oVector4(0.0f, 0.0f, 1.0f, 0.0f), 1e-5f);
  }
}

TEST(FleeDutyUpdate, TheWeaveFollowsTheTimerAndTheStopClearsTheDemands) {
  Unit unit;
  Ship ship;
  FleeDuty flee(&unit, nullptr);
  flee.BindShip(ship.Services());
  flee.Start();
  // Without avoidance the thrust goes unblended. pi seconds on: the sideways
  // demand is cos(pi/2) = 0 and the vertical sin(pi/4).
  flee.Update(3.14159265f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandRight), 0.0f, 1e-5f);
  EXPECT_NEAR(ship.Demand(IShipControl::kDemandUp), std::sin(3.14159265f / 4.0f), 1e-5f);
  flee.Stop();
  EXPECT_EQ(ship.Demand(IShipControl::kDemandForward), 0.0f);
  EXPECT_EQ(ship.Demand(IShipControl::kDemandUp), 0.0f);
  EXPECT_FALSE(ship.steering.control.boostInput);
  // A new start begins the weave again.
  flee.Start();
  EXPECT_EQ(flee.Timer(), 0.0f);
}

TEST(FlybyDutyUpdate, ThrottlesByTheNoseAngleHoldsBothTriggersAndWrapsOnArrival) {
  struct Case {
    const char* what;
    float yaw;
    float forwardPerThrottle;
  };
  const Case cases[] = {
      {"nose on the point", 0.0f, 1.0f},
      {"nose 30 degrees off", 30.0f, (std::cos(30.0f * kDegree) - 0.8f) / 0.19999999f},
      {"nose 40 degrees off", 40.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit;
    Ship ship;
    FlybyDuty flyby(&unit);
    flyby.BindShip(ship.Services());
    flyby.throttle = 0.6f;
    PatrolPoint point;
    point.position = oVector4(0.0f, 0.0f, 5000.0f, 0.0f);
    SetPointValues(&point, 50.0f, 0.0f);
    flyby.points.Append(point);
    ship.Yaw(c.yaw);
    EXPECT_FALSE(flyby.Update(0.1f));
    EXPECT_NEAR(ship.Demand(IShipControl::kDemandForward), 0.6f * c.forwardPerThrottle, 1e-4f);
    EXPECT_TRUE(ship.steering.control.firePrimary);
    EXPECT_TRUE(ship.steering.control.fireSecondary);
    ExpectNear3(ship.TargetPoint(), point.position, 1e-3f);
  }
  // Reaching the only point wraps the index to 0 and changes nothing else
  // that frame.
  Unit unit;
  Ship ship;
  FlybyDuty flyby(&unit);
  flyby.BindShip(ship.Services());
  PatrolPoint point;
  point.position = oVector4(0.0f, 0.0f, 40.0f, 0.0f);
  SetPointValues(&point, 50.0f, 0.0f);
  flyby.points.Append(point);
  EXPECT_FALSE(flyby.Update(0.1f));
  EXPECT_EQ(flyby.PointIndex(), 0);
  EXPECT_EQ(ship.target.worldTargets, 0);
  EXPECT_FALSE(ship.steering.control.firePrimary);
}

TEST(PatrolDutyUpdate, AnOrbitOfRadius1000AtRate1And100MetresASecondTakes62Point8Seconds) {
  Unit unit;
  Ship ship;
  ship.drive.flight.scalars[FlightWords::kMaxSpeed] = 100.0f;
  PatrolDuty patrol(&unit);
  patrol.BindShip(ship.Services());
  patrol.radii[0] = 1000.0f;
  patrol.radii[1] = 0.0f;
  patrol.rate = 1.0f;
  patrol.Start();
  // 0.1 rad/s: a quarter turn after 15.7 s, the start again after 62.8 s.
  struct Step {
    int frames;  // of 0.1 s, counted from the start
    oVector4 point;
  };
  const float quarter = 0.1f * 15.7f;
  const float full = 0.1f * 62.8f - 6.2831855f;
  const Step steps[] = {
      {157, oVector4(1000.0f * std::sin(quarter), 0.0f, 1000.0f * std::cos(quarter), 0.0f)},
      {628, oVector4(1000.0f * std::sin(full), 0.0f, 1000.0f * std::cos(full), 0.0f)},
  };
  int done = 0;
  for (const Step& step : steps) {
    for (; done < step.frames; ++done) EXPECT_FALSE(patrol.Update(0.1f));
    SCOPED_TRACE(step.frames);
    ExpectNear3(ship.TargetPoint(), step.point, 2.0f);
  }
  // Back where it began (to within the last frame's 10 m of travel).
  ExpectNear3(ship.TargetPoint(), oVector4(0.0f, 0.0f, 1000.0f, 0.0f), 10.0f);
  // The ship's right axis lies along the frame's up axis and its up axis
  // away from the centre.
  ExpectNear3(ship.target.transform.rows[0], oVector4(0.0f, 1.0f, 0.0f, 0.0f), 1e-4f);
  const oVector4 out = ship.TargetPoint() * (1.0f / Length3f(ship.TargetPoint()));
  ExpectNear3(ship.target.transform.rows[1], out, 1e-3f);
  // Without a roaming vector the centre never moves, even with the ship on
  // the point.
  EXPECT_EQ(Length3f(patrol.OrbitCentre()), 0.0f);
}

TEST(PatrolDutyUpdate, AZeroRadiusLeavesTheTargetAloneAndTheOrbitResumesOnceItIsSet) {
  Unit unit;
  Ship ship;
  PatrolDuty patrol(&unit);
  patrol.BindShip(ship.Services());
  patrol.radii[0] = 0.0f;
  patrol.rate = 1.0f;
  patrol.Start();
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(patrol.Update(0.1f));
  EXPECT_EQ(ship.target.worldTargets, 0);
  patrol.radii[0] = 1000.0f;
  patrol.Update(0.1f);
  ASSERT_EQ(ship.target.worldTargets, 1);
  // 200 m/s at radius 1000: 0.02 rad in the first frame that counts, on
  // both phases (the second radius is 1000 m too).
  const float step = 1000.0f * std::sin(0.02f);
  ExpectNear3(ship.TargetPoint(), oVector4(step, step, 1000.0f * std::cos(0.02f), 0.0f), 1e-2f);
}

TEST(PatrolDutyUpdate, TheCentreRoamsOnlyWhileTheShipIsOnThePointAndTheVectorIsSet) {
  struct Case {
    const char* what;
    oVector4 vector;
    bool moves;
  };
  const Case cases[] = {
      {"no x: the centre stays", oVector4(0.0f, 3000.0f, 5.0f, 0.0f), false},
      {"x and z set", oVector4(1.0f, 3000.0f, 5.0f, 0.0f), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit;
    Ship ship;
    PatrolDuty patrol(&unit);
    patrol.BindShip(ship.Services());
    patrol.radii[0] = 1000.0f;
    patrol.radii[1] = 0.0f;
    patrol.rate = 0.0f;  // the point holds still at (0, 0, 1000)
    patrol.patrolVector = c.vector;
    patrol.Start();
    ship.MoveTo(oVector4(0.0f, 0.0f, 1000.0f, 0.0f));
    for (int i = 0; i < 3; ++i) patrol.Update(0.1f);
    EXPECT_EQ(Length3f(patrol.OrbitCentre()) > 0.0f, c.moves);
  }
}

TEST(PatrolDutyUpdate, ThreePointsWithATenSecondDwellAreVisitedInTurn) {
  Unit unit;
  Ship ship;
  PatrolDuty patrol(&unit);
  patrol.BindShip(ship.Services());
  const oVector4 at[] = {oVector4(0.0f, 0.0f, 100.0f, 0.0f), oVector4(500.0f, 0.0f, 0.0f, 0.0f),
                         oVector4(0.0f, 500.0f, 0.0f, 0.0f)};
  for (const oVector4& p : at) {
    PatrolPoint point;
    point.position = p;
    SetPointValues(&point, 50.0f, 10.0f);
    patrol.points.Append(point);
  }
  patrol.Start();
  const int first = patrol.PointIndex();
  ASSERT_GE(first, 0);
  ASSERT_LT(first, 3);
  // Far from every point: the current one is targeted.
  patrol.Update(0.5f);
  ExpectNear3(ship.TargetPoint(), at[first], 1e-3f);
  // Inside its radius the target stays for the dwell.
  ship.MoveTo(at[first] + oVector4(10.0f, 0.0f, 0.0f, 0.0f));
  for (int i = 0; i < 19; ++i) patrol.Update(0.5f);
  EXPECT_EQ(patrol.PointIndex(), first);
  EXPECT_NEAR(patrol.DwellTimer(), 9.5f, 1e-4f);
  // Drifting out during the dwell does not abandon it.
  ship.MoveTo(at[first] + oVector4(80.0f, 0.0f, 0.0f, 0.0f));
  patrol.Update(0.5f);
  EXPECT_EQ(patrol.PointIndex(), first);
  ExpectNear3(ship.TargetPoint(), at[first], 1e-3f);
  // Back inside: once more than 10 s have passed the index moves on, and
  // the next frame targets the next point.
  ship.MoveTo(at[first]);
  patrol.Update(0.5f);
  patrol.Update(0.5f);
  const int next = (first + 1) % 3;
  EXPECT_EQ(patrol.PointIndex(), next);
  EXPECT_EQ(patrol.DwellTimer(), 0.0f);
  ExpectNear3(ship.TargetPoint(), at[first], 1e-3f);
  patrol.Update(0.5f);
  ExpectNear3(ship.TargetPoint(), at[next], 1e-3f);
}

TEST(PatrolDutyUpdate, AFrameShiftMovesAPatrolFrameOfTheSceneThroughItsList) {
  Unit unit;
  Ship ship;
  SubscriberHub updates, shifts;
  DutyShip services = ship.Services();
  services.updateHub = &updates;
  services.shiftHub = &shifts;
  PatrolDuty patrol(&unit);
  patrol.BindShip(services);
  PatrolPoint point;
  point.position = oVector4(0.0f, 0.0f, 1000.0f, 0.0f);
  patrol.points.Append(point);
  // Scoring joins the shift list, starting the update list.
  patrol.SetWeight(1.0f);
  patrol.Evaluate(0.1f);
  patrol.Start();
  oMatrix44 shift = oMatrix44::Identity();
  shift.translation = oVector4(0.0f, 0.0f, -200.0f, 1.0f);
  shifts.Run(&shift);
  float dt = 0.1f;
  updates.Run(&dt);
  ExpectNear3(ship.TargetPoint(), oVector4(0.0f, 0.0f, 800.0f, 0.0f), 1e-3f);
  // Stopped, the update list no longer runs it; the shift list still does.
  patrol.Stop();
  shifts.Run(&shift);
  ship.target.worldTargets = 0;
  updates.Run(&dt);
  updates.Run(&dt);
  EXPECT_EQ(ship.target.worldTargets, 0);
  ExpectNear3(patrol.offset.translation, oVector4(0.0f, 0.0f, -400.0f, 0.0f), 1e-3f);
  updates.ReleaseLists();
  shifts.ReleaseLists();
}

// The distributor of a ship's power: channel 1's half-pips, raised one at a
// time up to a cap.
class Distributor final : public ComponentBase, public IPowerDistributor {
 public:
  Distributor(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPowerDistributor>(registry, this, clearing);
  }
  bool CanPay(int32_t, float) const override { return true; }
  float GetShare(int32_t) const override { return 1.0f / 3.0f; }
  uint32_t HalfPips(int32_t channel) const override { return channel == 1 ? engines : 4; }
  void PipUp(int32_t channel) override {
    ++raises;
    if (channel == 1 && engines < cap) engines += 2;
  }
  void ResetPips() override {
    ++resets;
    engines = 4;
  }
  uint32_t engines = 4;
  uint32_t cap = 8;
  int raises = 0;
  int resets = 0;
};

class Plant final : public IPowerPlant {
 public:
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return 1; }
  GameObjectHandle GetDistributorModule() const override { return module; }
  GameObjectHandle module;
};

// A leader: a location whose transform the test sets.
class Leader final : public ComponentBase, public ILocation {
 public:
  Leader(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

class FormationSpeedTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ObjectPrototype& prototype = Prototype("Distributor", {});
    ASSERT_TRUE(prototype.AddComponent("FlightDutiesDistributor"));
    plant_.module = Create(prototype);
    GameObject::FromHandle(plant_.module)->GoLive();
    PassUntil([&] { return plant_.module.IsLive(); });
    ASSERT_TRUE(plant_.module.IsLive());
    distributor_ = static_cast<Distributor*>(plant_.module.GetInterface<IPowerDistributor>());
    ASSERT_NE(distributor_, nullptr);
  }

  void TearDown() override {
    ObjectWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }

  ComponentType<Distributor> type_{"FlightDutiesDistributor", 2};
  ComponentType<Leader> leaderType_{"FlightDutiesLeader", 2};
  Plant plant_;
  Distributor* distributor_ = nullptr;
};

TEST_F(FormationSpeedTest, TheHoldSpeedFactorFollowsTheFormationSpeedAndTheEngines) {
  struct Case {
    const char* what;
    float speed;
    uint32_t engines, cap;
    float factor;
    uint32_t enginesAfter;
    int resets;
  };
  // Top speed 200 m/s, the drive's nominal speed 300 m/s.
  const Case cases[] = {
      {"no speed", -1.0f, 6, 8, 0.5f, 6, 0},
      {"slow with strong engines: reset", 5.0f, 6, 8, 5.0f / 200.0f, 4, 1},
      {"slow with weak engines: kept", 5.0f, 4, 8, 5.0f / 200.0f, 4, 0},
      {"below top speed", 100.0f, 6, 8, 0.5f, 6, 0},
      {"above top speed: engines to 8", 250.0f, 4, 8, 250.0f / 300.0f, 8, 0},
      {"far above: at most 1", 600.0f, 4, 8, 1.0f, 8, 0},
      {"engines that give no more: the raise ends", 250.0f, 4, 6, 250.0f / 300.0f, 6, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit;
    Ship ship;
    DutyShip services = ship.Services();
    services.power = &plant_;
    distributor_->engines = c.engines;
    distributor_->cap = c.cap;
    distributor_->resets = 0;
    FormationDuty formation(&unit);
    formation.BindShip(services);
    formation.speed = c.speed;
    formation.Start();
    const float* factor = PayloadOf<ParamFloat>(ship.blackboard.Get("HoldAtTarget:SpeedFactor").Get());
    ASSERT_NE(factor, nullptr);
    EXPECT_NEAR(*factor, c.factor, 1e-6f);
    EXPECT_EQ(distributor_->engines, c.enginesAfter);
    EXPECT_EQ(distributor_->resets, c.resets);
    ASSERT_FALSE(unit.states.empty());
    EXPECT_EQ(unit.states.back(), "HoldAtTarget");
  }
}

TEST_F(FormationSpeedTest, TheFormationTargetFollowsItsReferenceOrWithdrawsWhenItNeverCame) {
  Unit unit;
  Ship ship;
  FormationDuty formation(&unit);
  formation.BindShip(ship.Services());
  formation.offset.translation = oVector4(30.0f, 0.0f, -50.0f, 1.0f);
  // No reference: the slot is a fixed point of the scene.
  EXPECT_FALSE(formation.Update(0.1f));
  ExpectNear3(ship.TargetPoint(), oVector4(30.0f, 0.0f, -50.0f, 0.0f), 1e-5f);
  EXPECT_FALSE(ship.target.object.IsSet());
  // Holding a distance from no reference places nothing.
  formation.holdDistance = true;
  ship.target.worldTargets = 0;
  formation.Update(0.1f);
  EXPECT_EQ(ship.target.worldTargets, 0);
  formation.Start();
  EXPECT_EQ(unit.states.back(), "HoldDistanceFromTarget");
  // A reference that is live is followed itself while holding a distance.
  formation.SetReferenceObject(plant_.module, false);
  ASSERT_TRUE(formation.IsRegistered());
  EXPECT_FALSE(formation.Update(0.1f));
  EXPECT_EQ(ship.target.object, plant_.module);
  // A reference that never started going live withdraws the duty.
  const GameObjectHandle waiting = Create(Prototype("Waiting", {}));
  formation.reference = waiting;
  EXPECT_TRUE(formation.Update(0.1f));
  EXPECT_FALSE(formation.IsRegistered());
  EXPECT_EQ(unit.removes, 1);
}

TEST_F(FormationSpeedTest, AnAlignedSlotFollowsTheLeadersHeadingButNotItsRoll) {
  ObjectPrototype& prototype = Prototype("Leader", {});
  ASSERT_TRUE(prototype.AddComponent("FlightDutiesLeader"));
  const GameObjectHandle leader = Create(prototype);
  GameObject::FromHandle(leader)->GoLive();
  PassUntil([&] { return leader.IsLive(); });
  ASSERT_TRUE(leader.IsLive());
  auto* location = static_cast<Leader*>(leader.GetInterface<ILocation>());
  ASSERT_NE(location, nullptr);
  // Heading 90 degrees (its nose along +x), then rolled 30 degrees.
  const oMatrix33 heading = steering_test::Turned(oVector4(0.0f, 1.0f, 0.0f, 0.0f), 90.0f * kDegree);
  const oMatrix33 roll = steering_test::Turned(oVector4(0.0f, 0.0f, 1.0f, 0.0f), 30.0f * kDegree);
  static_cast<oMatrix33&>(location->transform) = RowProduct(roll, heading);
  location->transform.translation = oVector4(100.0f, 0.0f, 0.0f, 1.0f);
  struct Case {
    const char* what;
    bool align;
    oVector4 up;  // the slot's up row
  };
  const Case cases[] = {
      {"aligned: heading and pitch only", true, oVector4(0.0f, 1.0f, 0.0f, 0.0f)},
      {"rigid: the roll too", false, location->transform.rows[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Unit unit;
    Ship ship;
    FormationDuty formation(&unit);
    formation.BindShip(ship.Services());
    formation.offset.translation = oVector4(0.0f, 0.0f, -50.0f, 1.0f);
    formation.alignToTarget = c.align;
    formation.SetReferenceObject(leader, false);
    EXPECT_FALSE(formation.Update(0.1f));
    EXPECT_EQ(ship.target.object, leader);
    // 50 m behind the leader's nose, which points along +x.
    ExpectNear3(ship.TargetPoint(), oVector4(50.0f, 0.0f, 0.0f, 0.0f), 1e-3f);
    ExpectNear3(ship.target.transform.rows[1], c.up, 1e-4f);
    ExpectNear3(ship.target.transform.rows[2], oVector4(1.0f, 0.0f, 0.0f, 0.0f), 1e-4f);
  }
}

}  // namespace flight_duties_test
