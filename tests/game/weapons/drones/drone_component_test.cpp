/*
 * Runs whole drones inside the DroneWorld fixture and checks how a run starts, is carried on and
 * ends. Most tests launch a drone with counted tasks, step the world by frames or passes, then
 * read the drone's run state and what the fakes recorded: messages on the owner's ship, calls on
 * the controller, debris on the frame, requests on the effects machines. Others work on a copy
 * without authority or call the authority hooks by hand. A kill takes effect over later passes, so
 * passes are run after it.
 */
#include "game/weapons/drones/drone_component.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/interfaces/signature.h"
#include "game/physics/loose_octree_interface.h"
#include "tests/game/weapons/drones/drone_test_world.h"

namespace drone_test {
namespace {

using Drones = DroneWorld;

// The cast holds only for handles whose ISpaceShip is a TestShip. The list is copied, so the
// result does not change when the ship gets more messages.
std::vector<std::string> OwnerPilotMessages(const GameObjectHandle& ship) {
  return static_cast<TestShip*>(ship.GetInterfacePlain<ISpaceShip>())->messages;
}

TEST_F(Drones, AnEmptyJobAbortsExplodesTellsTheOwnersPilotOnceAndGoes) {
  // No callback means no tasks, and a run with nothing to do is aborted by the time Launched
  // returns.
  GameObjectHandle drone = Launched();
  EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kAborted);
  // Fetched while the drone exists; after RunUntilGone the pointer is compared with null and not
  // followed.
  DroneMachines* machines = MachinesOf(drone);
  ASSERT_TRUE(RunUntilGone(drone));
  EXPECT_EQ(OwnerPilotMessages(ship_), (std::vector<std::string>{"1 $DroneSiphonResourceFailed;"}));
  // A fatal check, because front() on an empty vector is undefined.
  ASSERT_FALSE(ControllerOf(controller_)->calls.empty());
  EXPECT_EQ(ControllerOf(controller_)->calls.front(), "finished");
  ASSERT_FALSE(machines == nullptr);
  ASSERT_EQ(audio_.played.size(), 1u);
}

// The first argument of CountedTask is the number of updates it takes to finish. 2 + 1 updates
// fill exactly three frames, so moving on from "a" to "b" costs no frame of its own.
TEST_F(Drones, TheTasksRunInOrderAndAFinishedRunSendsNoText) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) {
    d.AddTask(new CountedTask(2, false, &log, "a"));
    d.AddTask(new CountedTask(1, false, &log, "b"));
  });
  EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kRunning);
  Frames(3);
  EXPECT_EQ(log, (std::vector<std::string>{"enter a", "update a", "update a", "enter b", "update b"}));
  EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kFinished);
  ASSERT_TRUE(RunUntilGone(drone));
  EXPECT_TRUE(OwnerPilotMessages(ship_).empty());
  EXPECT_EQ(FrameOf(frame_)->spawned.size(), 0u);  // no debris name
}

// How a run ends, and what the owner's pilot is told.
TEST_F(Drones, AbortsAndTheirTexts) {
  struct Case {
    const char* name;
    float range;
    float lifetime;
    oVector4 at;
    bool damage;
    bool failingTask;
    const char* text;  // null: still running after 20 frames
  };
  // A negative range or lifetime is no limit, but 0 means different things for the two. Range 0 is
  // a real limit: one metre from the owner is beyond it, a place on the owner is not. Lifetime 0
  // is no limit at all. The rows at 99 and 101 lie on either side of the range of 100.
  const Case cases[] = {
      {"no limits", -1.0f, -1.0f, P(5000.0f, 0.0f, 0.0f), false, false, nullptr},
      {"range 0 at one metre", 0.0f, -1.0f, P(1.0f, 0.0f, 0.0f), false, false, "1 $DroneSiphonResourceFailed;"},
      {"range 0 on the owner", 0.0f, -1.0f, P(0.0f, 0.0f, 0.0f), false, false, nullptr},
      {"inside the range", 100.0f, -1.0f, P(99.0f, 0.0f, 0.0f), false, false, nullptr},
      {"past the range", 100.0f, -1.0f, P(101.0f, 0.0f, 0.0f), false, false, "1 $DroneSiphonResourceFailed;"},
      {"lifetime reached", -1.0f, 0.5f, P(0.0f, 0.0f, 0.0f), false, false, "1 $DroneSiphonResourceFailed;"},
      {"lifetime 0 is none", -1.0f, 0.0f, P(0.0f, 0.0f, 0.0f), false, false, nullptr},
      {"a failing task", -1.0f, -1.0f, P(0.0f, 0.0f, 0.0f), false, true, "1 $DroneSiphonResourceFailed;"},
      {"damage", -1.0f, -1.0f, P(0.0f, 0.0f, 0.0f), true, false, "1 $DroneSiphonResourceDestroyed;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The owner's ship is shared by the rows, so a text from the row before would be counted
    // again.
    ShipOf(ship_)->messages.clear();
    std::vector<std::string> log;
    GameObjectHandle drone = Made();
    // Placed before the drone goes live, so that the first range check already sees the row's
    // distance.
    PlaceOf(drone)->transform.translation = c.at;
    IDrone* d = drone.GetInterfacePlain<IDrone>();
    d->Launch(controller_, c.range, c.lifetime);
    // With a count of -1 the task never finishes, which leaves the row's limit or damage to end
    // the run. The failing row counts one update and then fails.
    d->AddTask(new CountedTask(c.failingTask ? 1 : -1, c.failingTask, &log, "t"));
    GoLive(drone);
    if (c.damage) {
      // Continuous damage comes first and gets a frame to take effect. The run must go on, so that
      // the end that follows can be put down to ApplyDamage.
      Of(drone)->ApplyContinuousDamage(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), DamageInfo(),
                                       DamageAmounts());
      Frames(1);
      EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kRunning) << "continuous damage leaves the drone";
      Of(drone)->ApplyDamage(oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), DamageInfo(), DamageAmounts(),
                             oStringA(), 0);
    }
    Frames(20);
    if (c.text == nullptr) {
      EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kRunning);
      EXPECT_TRUE(OwnerPilotMessages(ship_).empty());
      // A drone that is still running has to be removed by hand before the next row makes its own
      // in the same world.
      drone.KillObject(0);
      system_->RunPass(0.016f);
      continue;
    }
    ASSERT_TRUE(RunUntilGone(drone));
    // Comparing the whole list also shows that the text was sent just once.
    EXPECT_EQ(OwnerPilotMessages(ship_), (std::vector<std::string>{c.text}));
  }
}

TEST_F(Drones, AnOwnerThatIsGoneAbortsTheRun) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  controller_.KillObject(0);
  // The kill may need some passes; the loop stops early when the controller is gone and gives up
  // after six.
  for (int i = 0; i < 6 && controller_.IsGoingLiveOrLater(); ++i) system_->RunPass(0.016f);
  Frames(1);
  // The passes in the loop add up to at most 0.096 s, short of the half second the timer runs, so
  // the -1 comes from the missing owner and not from time running out.
  EXPECT_EQ(Of(drone)->CollisionTimer(), -1.0f);
  EXPECT_TRUE(RunUntilGone(drone));
}

TEST_F(Drones, ReadinessWaitsForTheLocationAndTheRigThenIgnoresTheOwnersShip) {
  // This flag and DroneRig::ready are static and outlive the test. The checks made while one of
  // them is false are EXPECTs, which go on after a failure, so the flags are still set back to
  // true.
  DronePlace::valid = false;
  GameObjectHandle drone = Made();
  drone.GetInterfacePlain<IDrone>()->Launch(controller_, -1.0f, -1.0f);
  GameObject::FromHandle(drone)->GoLive();
  // Waiting long enough is no substitute for being ready: 300 s of passes leave the drone not
  // live.
  for (int i = 0; i < 3; ++i) system_->RunPass(100.0f);
  EXPECT_FALSE(drone.IsLive());
  EXPECT_NE(std::string(GameObject::FromHandle(drone)->ReadinessText().Text()).find("m_locationIF is not ready"),
            std::string::npos);
  DronePlace::valid = true;
  DroneRig::ready = false;
  for (int i = 0; i < 3; ++i) system_->RunPass(100.0f);
  EXPECT_NE(std::string(GameObject::FromHandle(drone)->ReadinessText().Text()).find("Drone KRig is not ready yet"),
            std::string::npos);
  DroneRig::ready = true;
  for (int i = 0; i < 20 && !drone.IsLive(); ++i) system_->RunPass(0.016f);
  ASSERT_TRUE(drone.IsLive());
  EXPECT_EQ(ShipOf(ship_)->log, (std::vector<std::string>{"exclude"}));
  // Still the full time, so nothing has been taken off by the end of the pass in which the drone
  // goes live.
  EXPECT_EQ(Of(drone)->CollisionTimer(), DroneComponent::kCollisionSeconds);
}

TEST_F(Drones, TheOwnersShipCollidesAgainAfterHalfASecond) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  // 0.125 is exact in binary, so no rounding blurs the limit: three frames make 0.375 s with the
  // ship still excluded, and the fourth makes 0.5 s and restores it.
  Frames(3, 0.125f);
  EXPECT_EQ(ShipOf(ship_)->log, (std::vector<std::string>{"exclude"}));
  Frames(1, 0.125f);
  EXPECT_EQ(ShipOf(ship_)->log, (std::vector<std::string>{"exclude", "restore"}));
  // Further frames must not restore a second time.
  Frames(5, 0.125f);
  EXPECT_EQ(ShipOf(ship_)->log.size(), 2u);
  (void)drone;
}

TEST_F(Drones, EffectsModesChooseTheirStatesAndModesAboveFourRequestNothing) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  const struct {
    uint8_t mode;
    const char* state;
  } cases[] = {{2, "ForwardThrust"}, {3, "ClampToTargetShip"}, {4, "Detach"},
               {0, "AllOff"},        {1, "exploding"},         {5, nullptr},
               {255, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    // Drops the previous row's request, so that the comparison sees this mode's alone.
    MachinesOf(drone)->requested.clear();
    Of(drone)->SetEffectsMode(c.mode);
    Frames(1);
    if (c.state != nullptr) {
      EXPECT_EQ(MachinesOf(drone)->requested, (std::vector<std::string>{c.state}));
    } else {
      EXPECT_TRUE(MachinesOf(drone)->requested.empty());
    }
    if (c.mode == 1) {
      // Back to running effects for the next rows.
      MachinesOf(drone)->current = "AllOff";
    }
  }
}

TEST_F(Drones, AKillRequestWaitsUntilTheDroneHasExploded) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  // Event 4 is answered with 1. A kill gets 3 while the drone still has to explode, and 1 once its
  // effects are exploding.
  EXPECT_EQ(Of(drone)->OnObjectEvent(4), 1);
  // Keeps the fake machines from taking up the requested state, so the test can look at the time
  // between the request and the explosion, and end it by setting current itself.
  MachinesOf(drone)->held = true;
  EXPECT_EQ(Of(drone)->OnObjectEvent(DroneComponent::kKillEvent), 3);
  EXPECT_TRUE(Of(drone)->Dying());
  Frames(2);
  EXPECT_TRUE(Of(drone)->Exploded());
  EXPECT_TRUE(drone.IsLive()) << "not killed before the effects are exploding";
  EXPECT_EQ(MachinesOf(drone)->requested.back(), "exploding");
  EXPECT_EQ(audio_.played.size(), 1u);
  MachinesOf(drone)->current = "Exploding";  // names compare without case
  EXPECT_EQ(Of(drone)->OnObjectEvent(DroneComponent::kKillEvent), 1);
  EXPECT_TRUE(RunUntilGone(drone));
  EXPECT_EQ(audio_.played.size(), 1u) << "the destruction runs once";
}

// Debris: where it is left and that it is left once.
TEST_F(Drones, AnAttachedDroneLeavesItsDebrisTwoMetresOffTheAttachPointMovingAwayFromTheHull) {
  TestShip* target = ShipOf(target_);
  // In the world the attach point lies at (100, 0, 0) + (0, 5, 0) = (100, 5, 0).
  target->world.translation = P(100.0f, 0.0f, 0.0f);
  target->points[0].local.translation = P(0.0f, 5.0f, 0.0f);  // on top of the hull
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) {
    d.SetDebris(ItemHandle(), oStringA("DroneChunk"));
    d.AddTask(new CountedTask(-1, false, &log, "t"));
  });
  // Four metres from the attach point, so the expected y of 3 cannot come from the drone's own
  // place.
  PlaceOf(drone)->transform.translation = P(100.0f, 9.0f, 0.0f);
  PlaceOf(drone)->velocity = V(0.0f, 0.0f, 3.0f);
  Of(drone)->SetAttachIndex(0);
  Of(drone)->SetAttached(true);
  Of(drone)->Explode();
  // The second call must add neither a chunk nor a sound.
  Of(drone)->Explode();
  ASSERT_EQ(FrameOf(frame_)->spawned.size(), 1u);
  const DebrisChunkSpawn& d = FrameOf(frame_)->spawned[0];
  EXPECT_FLOAT_EQ(d.position.x(), 100.0f);
  EXPECT_FLOAT_EQ(d.position.y(), 3.0f);  // 5 - 2 along -Y
  // A push of 1 along -Y is added to the drone's own velocity of 3 along Z.
  EXPECT_FLOAT_EQ(d.velocity.y(), -1.0f);
  EXPECT_FLOAT_EQ(d.velocity.z(), 3.0f);
  EXPECT_STREQ(d.name.Text(), "debris_destroyed");
  ASSERT_EQ(d.parts.size(), 1u);
  float value = 0.0f;
  // The part holds its value as raw bytes; copying four of them reads the float without breaking
  // the aliasing rules.
  std::memcpy(&value, &d.parts[0].value, 4);
  EXPECT_EQ(value, 500.0f);
  EXPECT_EQ(d.kind, oSymbol(oStringA("DroneChunk")));
  EXPECT_EQ(audio_.played.size(), 1u);
}

TEST_F(Drones, AFreeDroneLeavesItsDebrisWhereItIs) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) {
    d.SetDebris(ItemHandle(), oStringA("DroneChunk"));
    d.AddTask(new CountedTask(-1, false, &log, "t"));
  });
  PlaceOf(drone)->transform.translation = P(7.0f, 8.0f, 9.0f);
  PlaceOf(drone)->velocity = V(1.0f, 0.0f, 0.0f);
  Of(drone)->Abort(false);
  ASSERT_TRUE(RunUntilGone(drone));
  ASSERT_EQ(FrameOf(frame_)->spawned.size(), 1u);
  // The drone moves along x and may have left 7 before it goes, so the position is checked on z,
  // which that motion leaves alone.
  EXPECT_FLOAT_EQ(FrameOf(frame_)->spawned[0].position.z(), 9.0f);
  EXPECT_FLOAT_EQ(FrameOf(frame_)->spawned[0].velocity.x(), 1.0f);
}

TEST_F(Drones, AbortWithReleaseLetsGoOfTheTarget) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  Of(drone)->SetAttachIndex(0);
  Of(drone)->SetAttached(true);
  // ECM leads to an abort with release: the run state changes, and the attach index and attached
  // flag are cleared in the same call, with no frame in between.
  Of(drone)->OnEcm(true);
  EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kAborted);
  EXPECT_EQ(Of(drone)->GetAttachIndex(), -1);
  EXPECT_FALSE(Of(drone)->IsAttached());
}

TEST_F(Drones, AtStopTheAuthorityGivesTheAttachPointBack) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  Of(drone)->SetAttachIndex(0);
  drone.KillObject(0);
  // No Abort or Explode is called here; stopping the killed drone is enough to make the target log
  // the release of point 0.
  for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(ShipOf(target_)->log.back(), "release 0");
}

// A copy without authority follows the replicated pose.
TEST_F(Drones, ACopyClampedOnFollowsTheAttachPointAndAFreeOneIsExtrapolated) {
  // Gives a copy without authority, as the check below confirms. There is no Launch call, and the
  // run state turns to running through OnAuthorityChecked.
  GameObjectHandle drone = Made(true);
  Of(drone)->SetTarget(target_);
  GoLive(drone);
  ASSERT_FALSE(Of(drone)->HasAuthorityFlag());
  Of(drone)->OnAuthorityChecked();  // the run state follows the authority's
  ASSERT_EQ(Of(drone)->RunStateValue(), DroneComponent::kRunning);
  DronePlace* place = PlaceOf(drone);
  // With this off, the fake's transform stays where the test puts it and placements are just
  // listed in placed. The second update therefore sees an unchanged location and extrapolates: 1 +
  // 10 * 0.5 = 6.
  place->follows = false;
  place->velocity = V(10.0f, 0.0f, 0.0f);
  place->transform.translation = P(1.0f, 0.0f, 0.0f);
  RunDroneUpdates(0.5f);  // the location moved: copied
  EXPECT_FLOAT_EQ(place->placed.back().transform.translation.x(), 1.0f);
  EXPECT_EQ(place->placed.back().smoothing, 0);
  RunDroneUpdates(0.5f);  // unchanged: extrapolated by 10 m/s
  EXPECT_FLOAT_EQ(place->placed.back().transform.translation.x(), 6.0f);

  TestShip* target = ShipOf(target_);
  target->points[0].local.translation = P(0.0f, 5.0f, 0.0f);
  // The ship's Y axis now points along world -X, so the local point (0, 5, 0) turns into (-5, 0,
  // 0), and adding the ship's 50 gives the expected x of 45.
  target->world.rows[0] = V(0.0f, 1.0f, 0.0f);  // the target turns
  target->world.rows[1] = V(-1.0f, 0.0f, 0.0f);
  target->world.translation = P(50.0f, 0.0f, 0.0f);
  Of(drone)->SetAttachIndex(0);
  Of(drone)->SetAttached(true);
  RunDroneUpdates(0.1f);
  EXPECT_FLOAT_EQ(place->placed.back().transform.translation.x(), 45.0f);
  EXPECT_FLOAT_EQ(place->placed.back().transform.translation.y(), 0.0f);
  EXPECT_EQ(place->placed.back().smoothing, 1);
}

TEST_F(Drones, AReplicatedAttachIndexTheTargetCannotHaveReadsAsNone) {
  for (int32_t index : {-1, 0, 1, 2, -7}) {
    SCOPED_TRACE(index);
    GameObjectHandle drone = Made(true);
    Of(drone)->SetTarget(target_);
    Of(drone)->SetAttachIndex(index);
    // The index is checked against the target's attach points here, so the target has to be set
    // first. The target has one point: 0 is kept, while 1, 2 and -7 turn into -1.
    Of(drone)->OnVariablesReceived();
    EXPECT_EQ(Of(drone)->GetAttachIndex(), index == 0 ? 0 : -1);
  }
}

TEST_F(Drones, AnAbortOnACopyIsSentToTheAuthorityWhichCountsItAsDestroyed) {
  GameObjectHandle drone = Made(true);
  Of(drone)->SetTarget(target_);
  GoLive(drone);
  Of(drone)->Abort(false);
  // The authority runs it; here nothing changes.
  EXPECT_EQ(Of(drone)->RunStateValue(), DroneComponent::kNotStarted);
  EXPECT_EQ(Of(drone)->EndReason(), 0);
  Of(drone)->SetEffectsMode(3);
  EXPECT_EQ(Of(drone)->EffectsMode(), 0) << "only the authority sets the effects mode";
}

TEST_F(Drones, ANewAuthorityRebuildsTheTasksAndResumesAtTheReplicatedTask) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) {
    d.AddTask(new CountedTask(1, false, &log, "a"));
    d.AddTask(new CountedTask(-1, false, &log, "b"));
  });
  // One frame finishes "a", so the current task is index 1 when the authority changes.
  Frames(1);
  ASSERT_EQ(Of(drone)->CurrentTask(), 1u);
  ControllerOf(controller_)->reconfigure = [&](const GameObjectHandle& h) {
    IDrone* d = h.GetInterfacePlain<IDrone>();
    d->AddTask(new CountedTask(1, false, &log, "a2"));
    d->AddTask(new CountedTask(-1, false, &log, "b2"));
  };
  log.clear();
  // Losing authority drops the tasks but not the index. Gaining it has the controller add them
  // again and enters at that index, so "a2" is built but skipped and the log holds "enter b2"
  // alone.
  Of(drone)->OnAuthorityLost();
  EXPECT_EQ(Of(drone)->TaskCount(), 0u);
  Of(drone)->OnAuthorityGained();
  EXPECT_EQ(log, (std::vector<std::string>{"enter b2"}));
  Of(drone)->SetReleased(true);
  Of(drone)->OnAuthorityLost();
  Of(drone)->OnAuthorityGained();
  EXPECT_EQ(Of(drone)->TaskCount(), 0u) << "a released drone is not rebuilt";
  EXPECT_EQ(Of(drone)->CurrentTask(), 0u);
}

TEST_F(Drones, ElapsedTimeIsSentOnlyInStepsOfFiveSeconds) {
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  const struct {
    int frames;  // of 0.5 s, run before the resend hook
    float sent;
  } steps[] = {{1, 0.0f}, {8, 0.0f}, {1, 5.0f}, {9, 5.0f}, {1, 10.0f}};
  // The frames add up over the rows to 0.5, 4.5, 5, 9.5 and 10 s. The sent value moves when a full
  // five seconds is reached, and as 0.5 is exact in binary the sums hit 5 and 10 without rounding.
  for (const auto& step : steps) {
    Frames(step.frames, 0.5f);
    Of(drone)->GatherChangesAsAuthority();
    EXPECT_FLOAT_EQ(Of(drone)->LastSentElapsed(), step.sent) << "at " << Of(drone)->Elapsed();
  }
}

// The radar's view of the drone: a spatial item of kind 2 and a signature
// provider of ones while it runs, both gone at stop.
class DroneIndex final : public ILooseOctree {
 public:
  ~DroneIndex() override { entries.Free(); }
  int32_t GetInterfaceId() const override { return InterfaceIdFor<ILooseOctree>(); }
  OctreeSceneItem* CreateItem(oVector4 position, oVector4 radius, OctreeItemArgs& args) override {
    auto* item = new OctreeSceneItem();
    item->position = position;
    item->handles[0] = args.handle;
    // Let go only after the item has taken the handle; the other way round there would be nothing
    // left to store.
    args.handle.Release();
    // The fake has no call to remove an item, so this link is how the item's end can reach the
    // list, which the test expects to be empty after the drone stops.
    item->list = &entries;
    entries.Append(item);
    kind = args.userWord;
    size = radius.x();
    return item;
  }
  void QuerySphere(oVector4, oVector4, IOctreeSceneVisitor*) override {}
  oArray<OctreeSceneItem*> entries;
  uint32_t kind = 0;
  float size = 0.0f;
};

class DroneSignature final : public ISignature {
 public:
  float GetChannel0() const override { return 0.0f; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel1() const override { return 0.0f; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel2() const override { return 0.0f; }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource* source) override { providers.push_back(source); }
  // Erases each entry equal to source; a source that is not listed changes nothing.
  void RemoveProvider(ISignatureSource* source) override {
    providers.erase(std::remove(providers.begin(), providers.end(), source), providers.end());
  }
  std::vector<ISignatureSource*> providers;
};

TEST_F(Drones, WhileItRunsTheDroneHasASpatialItemOfKindTwoAndASignatureOfOnes) {
  DroneIndex index;
  DroneSignature signature;
  // Both fakes are registered before the launch, so that the drone finds them when it goes live.
  global_.Register(InterfaceIdFor<ILooseOctree>(), static_cast<ILooseOctree*>(&index));
  global_.Register(InterfaceIdFor<ISignature>(), static_cast<ISignature*>(&signature));
  std::vector<std::string> log;
  GameObjectHandle drone = Launched([&](IDrone& d) { d.AddTask(new CountedTask(-1, false, &log, "t")); });
  EXPECT_EQ(index.entries.Count(), 1u);
  EXPECT_EQ(index.kind, DroneComponent::kSpatialItemKind);
  EXPECT_EQ(index.size, 1.0f);
  ASSERT_EQ(signature.providers.size(), 1u);
  const ISignatureSource* provider = signature.providers[0];
  EXPECT_EQ(provider->GetChannel0(), 1.0f);
  EXPECT_EQ(provider->GetChannel1(), 1.0f);
  EXPECT_EQ(provider->GetChannel2(), 1.0f);
  // The drone must stop while both fakes are still registered, as it takes its item and its
  // provider back at that point.
  drone.KillObject(0);
  for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
  EXPECT_EQ(index.entries.Count(), 0u);
  EXPECT_TRUE(signature.providers.empty());
  // The fakes are locals of this test. Without clearing the registrations, global_ would keep
  // pointers to them after they are destroyed.
  global_.Register(InterfaceIdFor<ILooseOctree>(), nullptr);
  global_.Register(InterfaceIdFor<ISignature>(), nullptr);
}

TEST_F(Drones, TheModuleRegistersTheDroneUnderItsKeyWithAPoolOfTwenty) {
  std::vector<GameObjectHandle> made;
  for (int i = 0; i < 20; ++i) {
    GameObjectHandle object = factory_->CreateFromPrototype(*drone_, true, GameObjectHandle());
    ASSERT_NE(object.GetInterfacePlain<IDrone>(), nullptr) << i;
    made.push_back(object);
  }
  GameObjectHandle extra = factory_->CreateFromPrototype(*drone_, true, GameObjectHandle());
  // With the pool used up, creation may give no object, or an object without the drone; either is
  // accepted.
  EXPECT_TRUE(!extra.IsSet() || extra.GetInterfacePlain<IDrone>() == nullptr);
  for (GameObjectHandle& object : made) object.KillObject(0);
  if (extra.IsSet()) extra.KillObject(0);
  for (int i = 0; i < 6; ++i) system_->RunPass(0.016f);
}

}  // namespace
}  // namespace drone_test
