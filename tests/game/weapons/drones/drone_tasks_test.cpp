/*
 * Drives single drone tasks by hand, outside the drone's own task list. The DroneTasks fixture
 * launches a drone whose own job never finishes; a test builds a task, ties it to that drone
 * through Task(), calls Update with chosen time steps, mostly after Enter, and then reads the
 * task's finished and failed flags, the drone's location and what the target ship recorded. The
 * rows of a table share drone and target, so a row resets what the one before it changed. The
 * turning rule is tested without a world.
 */
#include "game/weapons/drones/drone_tasks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "galaxy/systems/game_services.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cargo_hatch.h"
#include "tests/game/weapons/drones/drone_test_world.h"

namespace drone_test {
namespace {

// The target's module rack: only "CargoHatch", which records the units it
// is told to eject.
class TestHatch final : public ComponentBase, public IModuleProvider, public ICargoHatch {
 public:
  static constexpr const char* kClassName = "TestDroneHatch";
  TestHatch(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Serves both for adding the two interfaces and for taking them out, depending on clearing.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModuleProvider>(registry, static_cast<IModuleProvider*>(this), clearing);
    RegisterInterface<ICargoHatch>(registry, static_cast<ICargoHatch*>(this), clearing);
  }
  int32_t GetModuleIndex(const char* name) const override { return std::string(name) == "CargoHatch" ? 0 : -1; }
  int32_t GetLastModuleIndex() const override { return 0; }
  // The rack and its hatch are the same object, so the index is ignored. A test has to fill self
  // after creating the object, or the lookup gives an empty handle.
  GameObjectHandle GetModuleHandle(int32_t) const override { return self; }
  void EjectUnit(const CargoEntry&, uint8_t) override {}
  bool IsOperational() const override { return true; }
  bool TestCondition(float) const override { return true; }
  int32_t GetPendingEjectCount() const override { return pending; }
  void SetPendingEjectCount(int32_t count) override { pending = count; }
  void RequestState(int32_t) override {}
  void ClearStateRequest() override {}
  bool AreDoorsOpen() const override { return false; }
  void QueueEject(float, uint32_t, uint32_t, const CargoEntry&, uint8_t, uint32_t) override {}
  void EjectRandomCargo(int32_t value) override { asked.push_back(value); }
  GameObjectHandle self;
  // Starts at -1, which a test can tell from a count of 0 being set.
  int32_t pending = -1;
  std::vector<int32_t> asked;  // each random ejection asked for
};

class DroneTasks : public DroneWorld {
 protected:
  void SetUp() override {
    // A fatal failure in the base SetUp returns from that function alone. Without this macro the
    // launch below would go on in a world that is half built.
    ASSERT_NO_FATAL_FAILURE(DroneWorld::SetUp());
    // A drone whose own job never ends, so that the test drives the task.
    drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "job")); });
    place = PlaceOf(drone);
  }
  template <class T>
  std::unique_ptr<T> Task(std::unique_ptr<T> task) {
    // A task reaches its target and location through its drone, so this has to come before Enter
    // and Update.
    task->SetDrone(drone);
    return task;
  }
  std::vector<std::string> log;
  GameObjectHandle drone;
  DronePlace* place = nullptr;
  // Members are built before SetUp runs, so the type is known by the time a test makes an object
  // with a hatch.
  ComponentType<TestHatch> hatchType_{TestHatch::kClassName, 2};
};

float Length(oVector4 v) { return std::sqrt(Dot3f(v, v)); }

TEST(DroneTurning, TheTurningRule) {
  // A quarter turn, pi / 2 in radians, which is exactly the angle between the Z and X directions
  // used in the rows.
  const float quarter = 1.5707963f;
  const struct {
    const char* name;
    oVector4 a, b;
    float r;
    oVector4 expected;
  } cases[] = {
      {"within the limit", V(0, 0, 1), V(1, 0, 0), quarter, V(1, 0, 0)},
      {"half way", V(0, 0, 1), V(1, 0, 0), quarter / 2, V(0.70710678f, 0, 0.70710678f)},
      {"no turn", V(0, 0, 1), V(1, 0, 0), 0.0f, V(0, 0, 1)},
      {"opposite: no way to say", V(0, 0, 1), V(0, 0, -1), 0.1f, V(0, 0, -1)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The third argument is the largest turn allowed, in radians. Half of a quarter turn from Z
    // toward X ends at 45 degrees, hence 0.7071 on both axes. For opposite directions no plane of
    // turning is given, so the wanted direction comes back at once, even with a limit of 0.1.
    const oVector4 got = TurnDirectionToward(c.a, c.b, c.r);
    EXPECT_NEAR(got.x(), c.expected.x(), 1e-5f);
    EXPECT_NEAR(got.y(), c.expected.y(), 1e-5f);
    EXPECT_NEAR(got.z(), c.expected.z(), 1e-5f);
  }
  // The drone faces along its negative Y axis.
  const oMatrix44 m = DroneFacing(V(0, 0, 1), P(1, 2, 3));
  EXPECT_NEAR(m.rows[1].z(), -1.0f, 1e-6f);
  EXPECT_EQ(m.translation.x(), 1.0f);
}

TEST_F(DroneTasks, PursuitMatchesItsSpeedAtTenMetresPerSecondSquared) {
  // The wanted speed is 50 and one update of 1 s may change the speed by at most 10. So 100 drops
  // to 90 and 0 rises to 10, while 55 and 45 stop at 50 instead of overshooting it.
  const struct {
    float start, expected;
  } cases[] = {{100.0f, 90.0f}, {55.0f, 50.0f}, {0.0f, 10.0f}, {45.0f, 50.0f}, {50.0f, 50.0f}};
  // Far away and straight ahead, so the drone neither turns nor arrives during the update.
  ShipOf(target_)->world.translation = P(0.0f, 0.0f, 10000.0f);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    place->transform = oMatrix44::Identity();
    place->velocity = V(0.0f, 0.0f, c.start);
    auto task = Task(std::make_unique<DronePursueTask>(LimpetParams{50.0f, 90.0f, 0.0f, 0, 0}));
    task->Enter();
    task->Update(1.0f);
    EXPECT_NEAR(Length(place->velocity), c.expected, 1e-4f);
    // One second from the origin at the new speed: the speed is changed first and the move uses
    // the result.
    EXPECT_NEAR(place->transform.translation.z(), c.expected, 1e-3f);
    EXPECT_NEAR(place->transform.rows[1].z(), -1.0f, 1e-5f) << "faces its heading";
    EXPECT_FALSE(task->IsFinished());
  }
  EXPECT_EQ(Of(drone)->EffectsMode(), 2);
}

TEST_F(DroneTasks, PursuitFinishesFortyMetresOutsideTheTargetAndFailsWithoutIt) {
  ShipOf(target_)->radius = 10.0f;
  ShipOf(target_)->world.translation = P(0.0f, 0.0f, 100.0f);
  place->velocity = V(0.0f, 0.0f, 50.0f);
  auto task = Task(std::make_unique<DronePursueTask>(LimpetParams{50.0f, 90.0f, 0.0f, 0, 0}));
  task->Enter();
  // Radius 10 plus 40 gives 50 m, squared 2500. From 100 m at 50 m/s, half a second leaves 75 m,
  // and another 0.6 s leaves 45 m, which is inside.
  EXPECT_FLOAT_EQ(task->FinishDistanceSquared(), 2500.0f);
  const size_t placed = place->placed.size();
  task->Update(0.0f);
  EXPECT_EQ(place->placed.size(), placed) << "nothing with dt 0";
  task->Update(0.5f);  // 75 m from the target
  EXPECT_FALSE(task->IsFinished());
  task->Update(0.6f);  // 45 m
  EXPECT_TRUE(task->IsFinished());
  // The target is taken from the shared drone, so a new task is needed to see the failure; the
  // first has already finished.
  Of(drone)->SetTarget(GameObjectHandle());
  auto lost = Task(std::make_unique<DronePursueTask>(LimpetParams{50.0f, 90.0f, 0.0f, 0, 0}));
  lost->Enter();
  lost->Update(0.1f);
  EXPECT_TRUE(lost->HasFailed());
}

TEST_F(DroneTasks, ApproachClaimsAPointSwingsOntoItsAxisAndClampsOn) {
  // A quarter turn about Z: the ship's Y axis points along world -X.
  oMatrix44 turned = oMatrix44::Identity();
  turned.rows[0] = V(0.0f, 1.0f, 0.0f);
  turned.rows[1] = V(-1.0f, 0.0f, 0.0f);
  turned.translation = P(1000.0f, 0.0f, 500.0f);
  // Declared outside the loop because the target's attach point keeps a pointer to it while the
  // task runs.
  const oMatrix44 rootPart = oMatrix44::Identity();
  const struct {
    const char* name;
    oMatrix44 ship;
    bool onRig;  // the part is placed relative to the rig's root, the ship
    // In each row the start is 30 m from the attach point and square to the ship's Y axis, so the
    // drone has to swing round. For the turned ship the point is 5 along world -X from 1000, which
    // is 995, whether the part is given in the world or relative to the rig's root.
    oVector4 attach, start;
  } cases[] = {
      {"ship at the origin", oMatrix44::Identity(), false, P(0.0f, 5.0f, 0.0f), P(30.0f, 5.0f, 0.0f)},
      {"part in the world, ship turned and away", turned, false, P(995.0f, 0.0f, 500.0f), P(995.0f, 30.0f, 500.0f)},
      {"part on a rig turned and away", turned, true, P(995.0f, 0.0f, 500.0f), P(995.0f, 30.0f, 500.0f)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TestShip* target = ShipOf(target_);
    target->world = c.ship;
    // The row before claimed the only point, and a claimed one cannot be taken again.
    target->claimed[0] = false;
    target->points[0].local = oMatrix44::Identity();
    target->points[0].local.translation = P(0.0f, 5.0f, 0.0f);
    target->points[0].partWorld = c.onRig ? &rootPart : &target->world;
    target->points[0].rigRoot = c.onRig ? &target->world : nullptr;
    Of(drone)->SetAttachIndex(-1);
    Of(drone)->SetAttached(false);
    place->transform = oMatrix44::Identity();
    place->transform.translation = c.start;
    place->velocity = oVector4::Zero();
    auto task = Task(std::make_unique<DroneApproachTask>(LimpetParams{40.0f, 180.0f, 0.0f, 0, 0}));
    task->Enter();
    EXPECT_EQ(Of(drone)->GetAttachIndex(), 0);
    EXPECT_TRUE(target->claimed[0]);
    bool sawPhase1 = false;
    // The bound of 2000 steps, 100 s of flight, keeps a task that never ends from hanging the
    // test.
    for (int i = 0; i < 2000 && !task->IsFinished() && !task->HasFailed(); ++i) {
      task->Update(0.05f);
      const oVector4 at = place->transform.translation;
      if (task->Phase() == 0) {
        // Circling the attach point at constant distance.
        EXPECT_NEAR(Length(at - c.attach), 30.0f, 1e-2f);
      }
      if (task->Phase() == 1 && !sawPhase1) {
        // Swung onto the axis through the point along the ship's negative Y.
        sawPhase1 = true;
        const oVector4 out = (at - c.attach) * oVector4::Splat(1.0f / Length(at - c.attach));
        // A cosine above 0.99 means within about 8 degrees of the axis.
        EXPECT_GT(-Dot3f(out, c.ship.rows[1]), 0.99f) << at.x() << " " << at.y() << " " << at.z();
      }
    }
    // The loop also ends on a failure or at its bound, so finishing has to be checked by itself.
    ASSERT_TRUE(task->IsFinished());
    EXPECT_TRUE(sawPhase1);
    EXPECT_TRUE(Of(drone)->IsAttached());
    EXPECT_NEAR(Length(place->transform.translation - c.attach), 0.0f, 1e-3f);
  }
}

TEST_F(DroneTasks, ApproachFailsWithoutAFreeAttachPoint) {
  ShipOf(target_)->count = 0;
  auto task = Task(std::make_unique<DroneApproachTask>(LimpetParams{40.0f, 180.0f, 0.0f, 0, 0}));
  task->Enter();
  // Enter finds no point but does not fail the task; the failure comes with the first update that
  // has time in it.
  task->Update(0.0f);
  EXPECT_FALSE(task->HasFailed()) << "dt 0 does nothing";
  task->Update(0.1f);
  EXPECT_TRUE(task->HasFailed());
  EXPECT_EQ(Of(drone)->GetAttachIndex(), -1);
}

TEST_F(DroneTasks, ARaisedShieldDestroysTheApproachingDrone) {
  for (bool broken : {false, true}) {
    SCOPED_TRACE(broken);
    GameObjectHandle shield = Live("Shield", {TestShield::kClassName});
    auto* shieldPart = static_cast<TestShield*>(shield.GetInterfacePlain<IShipShield>());
    shieldPart->broken = broken;
    TestShip* target = ShipOf(target_);
    target->shield = shield;
    target->radius = 20.0f;
    target->claimed[0] = false;
    target->points[0].local.translation = P(0.0f, 5.0f, 0.0f);
    Of(drone)->SetAttachIndex(-1);
    // The row with the working shield leaves end reason 1 behind.
    Of(drone)->SetEndReason(0);
    // (15, 5, 0) is about 15.8 m from the origin, less than the ship's radius of 20 set above.
    place->transform.translation = P(15.0f, 5.0f, 0.0f);
    auto task = Task(std::make_unique<DroneApproachTask>(LimpetParams{40.0f, 180.0f, 0.0f, 0, 0}));
    task->Enter();
    task->Update(0.1f);
    EXPECT_EQ(task->HasFailed(), !broken);
    if (!broken) {
      EXPECT_EQ(shieldPart->doses, (std::vector<float>{0.01f}));
      EXPECT_EQ(shieldPart->modes, (std::vector<uint32_t>{1u}));
      EXPECT_EQ(Of(drone)->EndReason(), 1);
    } else {
      EXPECT_TRUE(shieldPart->doses.empty());
    }
  }
}

TEST_F(DroneTasks, TheHoldLastsTheBaseTimeTimesTheTargetsHealth) {
  TestShip* target = ShipOf(target_);
  target->points[0].local.translation = P(0.0f, 5.0f, 0.0f);
  target->world.translation = P(100.0f, 0.0f, 0.0f);
  Of(drone)->SetAttachIndex(0);
  // The base time is 10 s and an update 0.5 s: health 1 holds for 10 s or 20 updates, health 0.4
  // for 4 s or 8 updates.
  const struct {
    float health;
    int updates;
  } cases[] = {{1.0f, 20}, {0.4f, 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.health);
    target->messages.clear();
    target->integrity = c.health;
    auto task = Task(std::make_unique<DroneHoldTask>(LimpetParams{40.0f, 180.0f, 10.0f, 0, 0}));
    task->Enter();
    int updates = 0;
    while (!task->IsFinished() && updates < 100) {
      task->Update(0.5f);
      ++updates;
    }
    EXPECT_EQ(updates, c.updates);
    EXPECT_EQ(target->messages, (std::vector<std::string>{"1 $DroneAttachedWarning;"}));
    EXPECT_FLOAT_EQ(place->transform.translation.x(), 100.0f);
    EXPECT_FLOAT_EQ(place->transform.translation.y(), 5.0f);
    // Y and Z are both reversed against the ship's axes, which is a half turn about X, so the
    // result is still a pure rotation.
    EXPECT_FLOAT_EQ(place->transform.rows[1].y(), -1.0f);
    EXPECT_FLOAT_EQ(place->transform.rows[2].z(), -1.0f);
  }
  EXPECT_EQ(Of(drone)->EffectsMode(), 3);
  Of(drone)->SetAttachIndex(1);  // past the ship's count
  auto lost = Task(std::make_unique<DroneHoldTask>(LimpetParams{40.0f, 180.0f, 10.0f, 0, 0}));
  lost->Enter();
  lost->Update(0.5f);
  EXPECT_TRUE(lost->HasFailed());
}

TEST_F(DroneTasks, TheSiphonEjectsBetweenTheLimitsAndFreesThePointFirst) {
  std::set<int> seen;
  // Units are drawn when the task is built. If the three values are equally likely, 300 draws all
  // but rule out missing one, and comparing whole sets also shows that nothing falls outside 2 to
  // 4.
  for (int i = 0; i < 300; ++i) {
    DroneSiphonTask task(LimpetParams{0.0f, 0.0f, 0.0f, 2, 4});
    seen.insert(task.Units());
  }
  EXPECT_EQ(seen, (std::set<int>{2, 3, 4}));

  GameObjectHandle target = Live("HatchedTarget", {TestShip::kClassName, TestHatch::kClassName});
  auto* hatch = static_cast<TestHatch*>(target.GetInterfacePlain<ICargoHatch>());
  hatch->self = target;
  Of(drone)->SetTarget(target);
  Of(drone)->SetAttachIndex(0);
  Of(drone)->SetAttached(true);
  // Equal limits fix the count at 3, so the ejection and the text can be compared exactly.
  auto task = Task(std::make_unique<DroneSiphonTask>(LimpetParams{0.0f, 0.0f, 0.0f, 3, 3}));
  task->Update(0.1f);
  EXPECT_TRUE(task->IsFinished());
  EXPECT_FALSE(task->HasFailed());
  // The hatch is asked to throw the count out; nothing is only left
  // pending for an ejection that never starts.
  EXPECT_EQ(hatch->asked, std::vector<int32_t>{3});
  EXPECT_EQ(hatch->pending, -1);
  EXPECT_EQ(ShipOf(target)->log.back(), "release 0");
  EXPECT_EQ(Of(drone)->GetAttachIndex(), -1);
  EXPECT_FALSE(Of(drone)->IsAttached());
  EXPECT_EQ(ShipOf(ship_)->messages, (std::vector<std::string>{"3 $DroneSiphonResourceComplete;"}));

  // The first siphon gave the point back, so the same drone now has index -1 and the second one
  // fails.
  auto again = Task(std::make_unique<DroneSiphonTask>(LimpetParams{0.0f, 0.0f, 0.0f, 3, 3}));
  again->Update(0.1f);
  EXPECT_TRUE(again->HasFailed()) << "no attach point held";
}

TEST_F(DroneTasks, DetachBacksAwayAlongTheShipsNegativeYForFiveSeconds) {
  // A quarter turn about X: the ship's Y axis points along world Z, so backing away means moving
  // toward -Z. At 2 m/s for 5 s that ends at -10.
  ShipOf(target_)->world.rows[1] = V(0.0f, 0.0f, 1.0f);
  ShipOf(target_)->world.rows[2] = V(0.0f, -1.0f, 0.0f);
  auto task = Task(std::make_unique<DroneDetachTask>());
  task->Enter();
  EXPECT_EQ(Of(drone)->EffectsMode(), 4);
  EXPECT_FLOAT_EQ(place->velocity.z(), -2.0f);
  int updates = 0;
  while (!task->IsFinished() && updates < 20) {
    task->Update(1.0f);
    ++updates;
  }
  EXPECT_EQ(updates, 5);
  EXPECT_FLOAT_EQ(place->transform.translation.z(), -10.0f);
  Of(drone)->SetTarget(GameObjectHandle());
  auto lost = Task(std::make_unique<DroneDetachTask>());
  // This task already fails in Enter when the target is gone, without waiting for an update.
  lost->Enter();
  EXPECT_TRUE(lost->HasFailed());
}

TEST_F(DroneTasks, DriftCoastsForThreeSeconds) {
  place->velocity = V(1.0f, 0.0f, 0.0f);
  auto task = Task(std::make_unique<DroneDriftTask>());
  int updates = 0;
  while (!task->IsFinished() && updates < 20) {
    task->Update(0.5f);
    ++updates;
  }
  // Six updates of 0.5 s make the 3 s, and at 1 m/s the drone coasts 3 m.
  EXPECT_EQ(updates, 6);
  EXPECT_FLOAT_EQ(place->transform.translation.x(), 3.0f);
  EXPECT_FLOAT_EQ(place->placed.back().frameTime, 0.5f) << "the real time step";
  // Built without Task(), so it has no drone, and its first update must fail instead of reaching
  // for a location.
  auto orphan = std::make_unique<DroneDriftTask>();
  orphan->Update(0.5f);
  EXPECT_TRUE(orphan->HasFailed());
}

}  // namespace
}  // namespace drone_test
