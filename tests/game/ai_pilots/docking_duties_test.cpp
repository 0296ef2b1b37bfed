/*
 * Flies DockingDuty and LaunchDuty frame by frame against hand-written fakes of the station, the
 * ship's docking and physics, and the unit controller. No physics runs: a duty writes its wish
 * into the shared navigation target, and the test moves the ship there itself. The station fake
 * answers ticket and clearance requests straight through the ship's clearance fake, while docking
 * states such as granted, landed or leaving are set by hand between updates. What the duties did
 * is then read from recorded calls, state names and counters, so the expected lists depend on the
 * order of the calls.
 */
#include "game/ai_pilots/docking_duties.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/launch_bay.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_physics.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/ai_fakes.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace docking_duties_test {

// One frame at 60 Hz, so a limit of 300 frames in Fly is 5 s of duty time and one of 1500 is 25 s.
constexpr float kDt = 1.0f / 60.0f;
constexpr float kShipSize = 20.0f;
// With the two lengths below this puts the marks on the z axis at 0 (pad), 400 (route's end,
// lane's inner end), 700 (lane's outer end) and 900 (start node).
constexpr float kRoute = 400.0f;  // the pad's route, along +z from the pad
constexpr float kLane = 300.0f;   // the approach lane, on from the route's end
constexpr float kSpan = 200.0f;   // from the lane's start node to its first waypoint

// The rotation stays the identity, so the up axis at any sampled point is +y and a climb target
// over the pad differs from it in y alone.
oMatrix44 At(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// A station at the origin whose one pad (0) sits at the origin, up +y.
// Its route runs from the pad (0) out along +z to 400 m, the lane from
// there (0) on to 700 m, and the lane's start node is at 900 m.
class Bay final : public ComponentBase, public ILaunchBay, public ILocation {
 public:
  Bay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchBay>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  // With the station at the origin and unrotated, local and world coordinates are the same, which
  // is why the Local samplers can share the world formulas.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

  void RegisterDockingRequest(const GameObjectHandle&, uint32_t) override {}
  oMatrix44 GetPadWorldTransform(uint8_t) const override { return At(0.0f, 0.0f, 0.0f); }
  bool HasOwnRoute(uint8_t) const override { return route; }
  // Without its own route the length reads 0, so the two route answers agree with each other.
  float GetRouteLength(uint8_t) const override { return route ? routeLength : 0.0f; }
  oMatrix44 SampleRoute(float d, uint8_t) const override { return At(0.0f, 0.0f, d); }
  // Measured back from the route's end: with 400 m, d = 325 gives z = 75. It uses routeLength,
  // while the lane samplers use kRoute, so shortening the route in a test leaves the lane starting
  // at z = 400.
  oMatrix44 SampleRouteReverse(float d, uint8_t) const override { return At(0.0f, 0.0f, routeLength - d); }
  oMatrix44 SampleRouteReverseLocal(float d, uint8_t pad) const override { return SampleRouteReverse(d, pad); }
  float GetLaneLength(uint8_t) const override { return kLane; }
  oMatrix44 SampleLane(float d, uint8_t) const override { return At(0.0f, 0.0f, kRoute + d); }
  oMatrix44 SampleLaneLocal(float d, uint8_t pad) const override { return SampleLane(d, pad); }
  // Runs from the outer end inwards: d = 0 is z = 700 and d = 300 is z = 400, where the route
  // begins.
  oMatrix44 SampleLaneReverseLocal(float d, uint8_t) const override { return At(0.0f, 0.0f, kRoute + kLane - d); }
  float GetLaneStartSpan(uint8_t) const override { return kSpan; }
  // Starts at the node, z = 900, and reaches the lane's first waypoint, z = 700, at d = 200.
  oMatrix44 PointFromLaneStartLocal(float d, uint8_t) const override {
    return At(0.0f, 0.0f, kRoute + kLane + kSpan - d);
  }
  // The opposite sense of the sampler above: d = 0 is the waypoint at z = 700 and d = 200 the node
  // at z = 900.
  oMatrix44 PointTowardLaneStartLocal(float d, uint8_t) const override { return At(0.0f, 0.0f, kRoute + kLane + d); }
  // The duties read 4 as a passage they may fly through; with 1 a docking ship waits in the lane.
  uint8_t GetLaneDoorState(uint8_t) const override { return doorOpen ? 4 : 1; }
  bool HasEntrance() const override { return entrance; }
  bool IsFullyReady() const override { return true; }
  uint8_t FirstAvailablePad() const override { return 0; }
  uint8_t NearestPad(const oMatrix44&) const override { return 0; }

  // The ticket is handed over inside the call, so a duty can find it set as soon as the request
  // returns. The number 7 is arbitrary, but RequestClearance checks for the same one.
  void RequestTicket(const GameObjectHandle&, bool docking, bool) override {
    calls.push_back(docking ? "ticket in" : "ticket out");
    if (client != nullptr) client->SetEntranceTicket(7);
  }
  void RequestClearance(const GameObjectHandle&, uint32_t ticket, bool docking, bool) override {
    EXPECT_EQ(ticket, 7u);
    // Counts refused asks too, which lets a test show that a held ship keeps asking.
    ++clearanceAsks;
    // Clearance is granted here but not withdrawn: a later false has to come from the duty itself.
    if (client != nullptr && clears) client->SetCleared(true);
    (void)docking;
  }
  void ReleaseTicket(const GameObjectHandle&, uint32_t, bool docking) override {
    calls.push_back(docking ? "release in" : "release out");
    // Puts the client back to -1, the value that stands for no ticket.
    if (client != nullptr) client->SetEntranceTicket(-1);
  }
  void EnterEntrance(uint32_t, bool docking) override {
    // Repeats of the same entry in a row are folded into one, so the recorded list does not depend
    // on how many frames the duty reports it. An entry after some other call is recorded again.
    if (calls.empty() || calls.back() != (docking ? "enter in" : "enter out")) {
      calls.push_back(docking ? "enter in" : "enter out");
    }
  }
  void SchedulePurge(uint32_t) override { calls.push_back("purge"); }
  void CancelPurge(uint32_t) override { calls.push_back("keep"); }

  bool route = true;
  // Changed on its own by the short-path test; kRoute stays the fixed start of the lane.
  float routeLength = kRoute;  // the route's length as the launch reads it
  bool entrance = true;
  bool doorOpen = true;
  bool clears = true;
  int clearanceAsks = 0;
  // Null until SetUp connects the ship's clearance fake; the calls are recorded either way, but
  // tickets and clearance reach the ship through this pointer.
  ILaunchBayClient* client = nullptr;
  std::vector<std::string> calls;
};

// The ship's side of the ticket exchange: the station fake writes it and the duties read it. The
// pad reservation calls do nothing, since the tests grant a pad by setting ShipDocking's fields.
class Clearance final : public ILaunchBayClient {
 public:
  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback*, const GameObjectHandle&) override {
    return nullptr;
  }
  void SetEntranceTicket(int32_t value) override { ticket = value; }
  int32_t GetEntranceTicket() const override { return ticket; }
  void SetCleared(bool value) override { cleared = value; }
  bool IsCleared() const override { return cleared; }
  void GrantRequest(uint32_t, const std::shared_ptr<IPadReservation>&) override {}
  void RefuseRequest(uint32_t) override {}
  int32_t ticket = -1;
  bool cleared = false;
};

class ShipDocking final : public IShipDocking {
 public:
  // Of the states the tests set, 5 counts as landed, while 2 (awaiting a reply), 3 (granted) and 9
  // (leaving) do not.
  bool IsLanded() const override { return state >= 4 && state <= 8; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  int32_t GetDockingState() const override { return state; }
  bool HasPadAssignment() const override { return pad != 0xFF; }
  uint8_t GetAssignedPadIndex() const override { return pad; }
  GameObjectHandle GetStation() const override { return station; }
  // Counts the request whether it is accepted or not, and leaves the state alone; a test that
  // wants the permission granted sets state itself.
  bool RequestDockingAt(const GameObjectHandle&) override {
    ++requests;
    return accepts;
  }
  bool PrepareLaunchFrom(const GameObjectHandle&) override {
    ++launches;
    return true;
  }
  void ClearDockingState() override { ++clears; }
  void SetInteriorFlight(bool inside) override { interior = inside; }
  // Passes on the steering fixture's location, so MoveTo also moves the ship's docking reference
  // point. SetUp must have set the pointer first.
  void GetReferenceTransform(oMatrix44* out) const override { location->GetTransform(out); }
  void GetMaxRequestDistance(oVector4* out) const override { *out = oVector4(range, 0.0f, 0.0f, 0.0f); }

  int32_t state = 0;
  // 0xFF means no pad is assigned; 0 is a real pad, the one the station fake has.
  uint8_t pad = 0xFF;
  GameObjectHandle station;
  bool accepts = true;
  bool interior = false;
  float range = 1200.0f;
  int requests = 0;
  int launches = 0;
  int clears = 0;
  const ILocation* location = nullptr;
};

class Physics final : public IShipPhysics {
 public:
  float GetMass() const override { return 50.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // The same size in all components; the duty's waiting distance of 4 x size comes to 80 m with
  // it.
  oVector4 GetBoundingRadius() const override { return oVector4::Splat(kShipSize); }
  void SetSpeedCapHint(oVector4 cap) override { capHint = cap.x(); }
  float capHint = 0.0f;
};

class Unit final : public IUnitController {
 public:
  // The machine enters a state on its next pass.
  void SetState(const char* name) override { states.push_back(name); }
  // Compares with the state taken over by the last Pass, not with the last one requested, so a
  // duty that waits for a state sees it one frame later at the earliest.
  bool IsInState(const char* name) const override { return current == name; }
  // Takes over the newest request; older ones from the same frame are skipped here but stay in the
  // recorded list.
  void Pass() { current = states.empty() ? std::string() : states.back(); }
  void AddMotivation(Duty*) override { ++adds; }
  void RemoveMotivation(Duty*) override { ++removes; }
  IAIPilot* GetPilot() const override { return pilot; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  std::vector<std::string> states;
  std::string current;
  IAIPilot* pilot = nullptr;
  int adds = 0;
  int removes = 0;
};

class DockingDutiesTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Holds the global symbol table for the length of the test; BeforeArenaStops gives it back.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ship_ = Live("Ship", nullptr);
    station_ = Live("Station", "Bay");
    // The station is created before the fakes point at it, because Station() looks up the live
    // component through the handle.
    Station()->client = &clearance_;
    docking_.station = station_;
    docking_.location = &steering_.location;
    pilot_.pilotObject = ship_;
    unit_.pilot = &pilot_;
  }
  // Drops the handles held by the fixture and its fakes, and the blackboard, while the object
  // world is still running, and releases the symbol table after them.
  void BeforeArenaStops() override {
    docking_.station.Reset();
    pilot_.pilotObject.Reset();
    pilot_.ship.Reset();
    ship_.Reset();
    station_.Reset();
    blackboard_.reset();
    oSymbolTable::ReleaseGlobal();
  }
  GameObjectHandle Live(const char* name, const char* component) {
    ObjectPrototype& prototype = Prototype(name, {});
    if (component != nullptr) {
      EXPECT_TRUE(prototype.AddComponent(component));
    }
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    // GoLive need not take effect at once, so passes are run until the handle reports the object
    // live; the duties' scores depend on a live station.
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  // The handle yields the interface; the cast back to the fake gives access to its switches and
  // recorded calls.
  Bay* Station() const { return dynamic_cast<Bay*>(station_.GetInterface<ILaunchBay>()); }
  // Hands the duty pointers to the fixture's own fakes, so a change a test makes afterwards is
  // seen at the next update without binding again.
  template <class D>
  void Bind(D& duty) {
    DutyShip ship;
    ship.location = &steering_.location;
    ship.control = &steering_.control;
    ship.drive = &steering_.drive;
    ship.navigation = &target_;
    ship.blackboard = blackboard_.get();
    ship.avoidance = &avoidance_;
    ship.owner = ship_;
    DockingShip dock;
    dock.docking = &docking_;
    dock.clearance = &clearance_;
    dock.physics = &physics_;
    dock.tactics = &tactics_;
    dock.markDirty = [this] { ++dirtyMarks_; };
    duty.BindShip(ship, dock);
  }
  void MoveTo(oVector4 p) { steering_.location.transform.translation = SetW(p, 1.0f); }
  oVector4 Target() const { return ClearW(target_.transform.translation); }
  // Creates the entry if no duty has written it yet, so reading it does not fail on an empty
  // blackboard.
  float SpeedFactor() const { return *blackboard_->GetOrInsertFloat("Docking:ApproachSpeedFactor"); }
  // The ship flies onto its target each frame; the states the duty passed.
  template <class D>
  std::vector<int32_t> Fly(D& duty, int frames) {
    // Begins with the state the duty is in already. Later entries are added on a change between
    // frames, so a state entered and left within one update does not show up.
    std::vector<int32_t> seen{duty.GetState()};
    for (int i = 0; i < frames; ++i) {
      const bool done = duty.Update(kDt);
      unit_.Pass();
      // Done after the update, so each frame starts with the ship on the target of the frame
      // before; that is what lets a path distance advance.
      MoveTo(Target());
      // Recorded before the loop can break, so the state in which the duty reports itself done is
      // the last entry.
      if (seen.back() != duty.GetState()) seen.push_back(duty.GetState());
      if (done) break;
    }
    return seen;
  }
  // Builds a fresh duty and destroys the one before, so a reference from an earlier call must not
  // be used after the next. The target station is set last, when ship and member are known.
  DockingDuty& Docking(float weight) {
    docking_duty_ = std::make_unique<DockingDuty>(&unit_);
    Bind(*docking_duty_);
    docking_duty_->SetWeight(weight);
    docking_duty_->SetMember(ship_, false);
    docking_duty_->SetDockTarget(station_, false);
    return *docking_duty_;
  }
  LaunchDuty& Launch(int32_t state) {
    launch_duty_ = std::make_unique<LaunchDuty>(&unit_);
    Bind(*launch_duty_);
    launch_duty_->SetWeight(1.0f);
    launch_duty_->SetMember(ship_, false);
    launch_duty_->SetLaunchTarget(station_, false);
    // Set last, after the station, so the duty takes up the given state with its target already in
    // place.
    launch_duty_->SetLaunchState(state, false);
    return *launch_duty_;
  }

  // Makes the component known under the name "Bay", which SetUp's call of Live needs in order to
  // add it to the station's prototype.
  ComponentType<Bay> bayType_{"Bay", 4};
  GameObjectHandle ship_;
  GameObjectHandle station_;
  steering_test::Ship steering_;
  steering_test::Target target_;
  std::unique_ptr<GenericParamTable> blackboard_ = std::make_unique<GenericParamTable>();
  ai_test::FakeAvoidance avoidance_;
  Clearance clearance_;
  ShipDocking docking_;
  Physics physics_;
  ai_test::RecordingTactics tactics_;
  ai_test::RecordingPilot pilot_;
  Unit unit_;
  int dirtyMarks_ = 0;
  std::unique_ptr<DockingDuty> docking_duty_;
  std::unique_ptr<LaunchDuty> launch_duty_;
};

TEST_F(DockingDutiesTest, TheScoreNeedsALiveStationAndAStateShortOfFinished) {
  DockingDuty& duty = Docking(2.5f);
  EXPECT_EQ(duty.GetState(), DockingDuty::kApproachStation);
  // An eligible duty scores exactly its weight; a finished one scores 0 although the weight is
  // unchanged.
  EXPECT_EQ(duty.Evaluate(kDt).x(), 2.5f);
  EXPECT_EQ(unit_.adds, 1);
  duty.SetDockingState(DockingDuty::kFinished, false);
  EXPECT_EQ(duty.Evaluate(kDt).x(), 0.0f);
  // A stored inside-path state is flown as the direct approach.
  duty.SetDockingState(DockingDuty::kInsidePath, false);
  EXPECT_EQ(duty.GetState(), DockingDuty::kDirectToPad);
  LaunchDuty& launch = Launch(LaunchDuty::kInsidePath);
  EXPECT_EQ(launch.GetState(), LaunchDuty::kClimbToExit);
  EXPECT_EQ(launch.Evaluate(kDt).x(), 1.0f);
  launch.SetLaunchState(LaunchDuty::kFinished, false);
  EXPECT_EQ(launch.Evaluate(kDt).x(), 0.0f);
}

// The limit is 0.75 x 1200 = 900 m and includes its end: 900 m asks, 901 m does not. A refused
// request is counted but leaves the state and the ship's request flag as they were.
TEST_F(DockingDutiesTest, PermissionIsAskedWithinThreeQuartersOfTheRequestRange) {
  struct Case {
    const char* what;
    float distance;
    bool accepts;
    int32_t state;
  };
  const Case cases[] = {
      {"901 m of 1200: too far", 901.0f, true, DockingDuty::kApproachStation},
      {"900 m of 1200: asks", 900.0f, true, DockingDuty::kWaitPermission},
      {"asked and refused: tries again", 500.0f, false, DockingDuty::kApproachStation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    docking_.accepts = c.accepts;
    docking_.requests = 0;
    steering_.control.dockingRequest = false;
    DockingDuty& duty = Docking(1.0f);
    MoveTo(oVector4(0.0f, 0.0f, c.distance));
    // The target is shared by the cases and a duty's update may have moved it, so it is put back
    // to the station first.
    target_.transform = At(0.0f, 0.0f, 0.0f);
    duty.Update(kDt);
    EXPECT_EQ(duty.GetState(), c.state);
    EXPECT_EQ(docking_.requests, c.distance <= 900.0f ? 1 : 0);
    EXPECT_EQ(steering_.control.dockingRequest, c.state == DockingDuty::kWaitPermission);
  }
}

TEST_F(DockingDutiesTest, WithoutAnAnswerForTenSecondsTheDockingIsAbandoned) {
  DockingDuty& duty = Docking(1.0f);
  MoveTo(oVector4(0.0f, 0.0f, 100.0f));
  docking_.state = 2;  // awaiting the station's reply
  int frames = 0;
  // The duty starts in its approach state, so the check for frame 0 is needed to enter the loop at
  // all; the cap below ends it if the duty waits on for ever.
  while (duty.GetState() == DockingDuty::kWaitPermission || frames == 0) {
    duty.Update(0.5f);
    if (++frames > 40) break;
  }
  // The first frame asks and waits its first half second; the frame that
  // takes the 10 s timer below zero gives up.
  EXPECT_EQ(frames, 21);
  EXPECT_EQ(duty.GetState(), DockingDuty::kIdle);
  EXPECT_EQ(duty.Weight(), 0.0f);
  ASSERT_EQ(tactics_.calls.size(), 1u);
  EXPECT_EQ(tactics_.calls[0], "ClearDocking");
}

TEST_F(DockingDutiesTest, AStationWithAHoldingAreaIsDockedAlongItsPathsOntoThePad) {
  docking_.pad = 0;
  docking_.state = 3;  // granted
  DockingDuty& duty = Docking(1.0f);
  // Beyond the 900 m asking distance, so the flight has to begin with the approach.
  MoveTo(oVector4(0.0f, 0.0f, 1100.0f));
  // Held at the holding spot until the station clears the ship.
  Station()->clears = false;
  const std::vector<int32_t> held = Fly(duty, 300);
  EXPECT_EQ(held, (std::vector<int32_t>{1, 3, 4}));
  EXPECT_GE(Station()->clearanceAsks, 3);
  Station()->clears = true;
  // Then down the paths, waiting 4 x size short of the lane's inner end
  // while the pad's passage is shut.
  Station()->doorOpen = false;
  const std::vector<int32_t> tail = Fly(duty, 1500);
  EXPECT_EQ(tail, (std::vector<int32_t>{4, 5, 6, 7}));
  // The ship stops 80 m before the lane's inner end at z = 400, so its target rests at z = 480
  // until the door opens.
  EXPECT_NEAR(duty.PathDistance(), 4.0f * kShipSize, 1e-3f);
  EXPECT_NEAR(Target().z(), kRoute + 4.0f * kShipSize, 1e-3f);
  EXPECT_NEAR(SpeedFactor(), 30.0f / 200.0f, 1e-6f);
  Station()->doorOpen = true;
  const std::vector<int32_t> in = Fly(duty, 1500);
  EXPECT_EQ(in, (std::vector<int32_t>{7, 8, 9, 11}));
  EXPECT_TRUE(docking_.interior);
  EXPECT_TRUE(steering_.control.landingGearDown);
  EXPECT_EQ(unit_.states,
            (std::vector<std::string>{"Dock_GetToHoldingSpot_Complete", "IdleFlight", "Dock_GetToOutsidePath_Complete",
                                      "Dock_FollowOutsidePath", "Dock_FollowOutsidePathTail", "Dock_FollowInsidePath",
                                      "Dock_DescendToPad"}));
  // One ticket serves the whole docking: it is taken, used to enter and given back, without a
  // purge.
  EXPECT_EQ(Station()->calls, (std::vector<std::string>{"ticket in", "enter in", "release in"}));
  EXPECT_GT(duty.TokenCount(), 0u);
  EXPECT_TRUE(avoidance_.lookAhead);
  // The touchdown ends the duty.
  docking_.state = 5;
  EXPECT_TRUE(duty.Update(kDt));
  EXPECT_EQ(duty.GetState(), DockingDuty::kIdle);
  EXPECT_FALSE(docking_.interior);
}

TEST_F(DockingDutiesTest, AnOutpostPadIsApproachedFromAboveAndAStuckShipClimbsHigher) {
  Station()->entrance = false;
  docking_.pad = 0;
  docking_.state = 3;
  DockingDuty& duty = Docking(1.0f);
  MoveTo(oVector4(0.0f, 0.0f, 800.0f));
  duty.Update(kDt);
  // The first update asks for permission, and by the second the granted state has led on to the
  // pad. Having no entrance, the station takes the duty past the holding spot and the lane.
  duty.Update(kDt);
  EXPECT_EQ(duty.GetState(), DockingDuty::kDirectToPad);
  EXPECT_EQ(unit_.states.back(), "Dock_FollowInsidePath");
  // The permission's new state is replicated.
  EXPECT_EQ(dirtyMarks_, 1);
  duty.Start();
  EXPECT_EQ(duty.ClimbHeight(), DockingDuty::kClimbStart);
  // The target hangs 600 m above the pad, facing it from the ship.
  duty.Update(kDt);
  EXPECT_NEAR(Target().y(), 600.0f, 1e-3f);
  // From the ship at (0, 0, 800) to the target at (0, 600, 0) the way is (0, 600, -800), 1000 m
  // long, so the forward axis has z = -0.8.
  EXPECT_NEAR(target_.transform.rows[2].z(), -800.0f / std::sqrt(800.0f * 800.0f + 600.0f * 600.0f), 1e-4f);
  // Ten seconds without moving raise it by 100 m.
  for (int i = 0; i < 21; ++i) duty.Update(0.5f);
  EXPECT_EQ(duty.ClimbHeight(), 700.0f);
  EXPECT_NEAR(Target().y(), 700.0f, 1e-3f);
  // Near the pad the gear goes down and the ship descends.
  MoveTo(oVector4(0.0f, 690.0f, 0.0f));
  duty.Update(kDt);
  EXPECT_TRUE(avoidance_.lookAhead);
  EXPECT_EQ(duty.GetState(), DockingDuty::kDescend);
  EXPECT_TRUE(steering_.control.landingGearDown);
}

TEST_F(DockingDutiesTest, ARestartSendsAHeldShipBackToWaitForClearanceWithANewTicket) {
  docking_.pad = 0;
  DockingDuty& duty = Docking(1.0f);
  // Ticket and clearance are set directly, as if obtained earlier, so the station's list starts
  // without a "ticket in".
  clearance_.ticket = 7;
  clearance_.cleared = true;
  duty.SetDockingState(DockingDuty::kOutsidePath, false);
  duty.Start();
  EXPECT_EQ(duty.GetState(), DockingDuty::kWaitPermission);
  // The station fake resets the ticket when it is released; the clearance flag is reset by the
  // duty.
  EXPECT_EQ(clearance_.ticket, -1);
  EXPECT_FALSE(clearance_.cleared);
  EXPECT_EQ(Station()->calls, (std::vector<std::string>{"release in"}));
  EXPECT_EQ(unit_.states.back(), "Dock_GetToHoldingSpot_Complete");
  // A stop while holding a ticket has it purged later; the next start
  // keeps it and approaches again.
  clearance_.ticket = 7;
  duty.Stop();
  duty.Start();
  EXPECT_EQ(Station()->calls, (std::vector<std::string>{"release in", "purge", "keep"}));
  EXPECT_EQ(duty.GetState(), DockingDuty::kApproachStation);
}

TEST_F(DockingDutiesTest, ALaunchFromAStationWithAnInteriorFollowsItsPathsOut) {
  docking_.pad = 0;
  // The landed state makes the duty go through its start and leave-pad steps, where the request to
  // leave is made; it lifts once the state has moved on to 9.
  docking_.state = 5;  // on the pad
  LaunchDuty& duty = Launch(LaunchDuty::kIdle);
  duty.Start();
  EXPECT_EQ(duty.GetState(), LaunchDuty::kStart);
  EXPECT_EQ(physics_.capHint, 5.0f);
  EXPECT_TRUE(avoidance_.lookAhead);
  duty.Update(kDt);
  EXPECT_EQ(duty.GetState(), LaunchDuty::kLeavePad);
  EXPECT_EQ(docking_.launches, 1);
  EXPECT_EQ(steering_.control.servicesRequest, 2);
  docking_.state = 9;  // leaving
  duty.Update(kDt);
  EXPECT_EQ(duty.GetState(), LaunchDuty::kLift);
  MoveTo(oVector4(0.0f, 31.0f, 0.0f));
  duty.Update(kDt);
  EXPECT_EQ(duty.GetState(), LaunchDuty::kInsidePath);
  // The inside path is counted down to its end: 75 m out from the pad leaves 400 - 75 = 325 m.
  EXPECT_NEAR(duty.PathDistance(), kRoute - 75.0f, 1e-3f);
  EXPECT_TRUE(docking_.interior);
  // The lift left the ship 31 m above the pad; Fly moves it after an update, so it is put on the
  // path before the first one.
  MoveTo(Target());
  const std::vector<int32_t> out = Fly(duty, 4000);
  // The cut-over point (262) finds the passage open in the same frame.
  EXPECT_EQ(out, (std::vector<int32_t>{260, 264, 266, 269, 270, 0}));
  EXPECT_EQ(Station()->calls, (std::vector<std::string>{"ticket out", "enter out", "release out"}));
  EXPECT_EQ(docking_.clears, 1);
  EXPECT_FALSE(docking_.interior);
  // Unlike the station's entrance calls, repeated requests for the same state are all kept here,
  // hence the same name twice.
  EXPECT_EQ(unit_.states, (std::vector<std::string>{"Launch Start", "Launch Lift from Pad", "Launch Lift from Pad",
                                                    "Launch Follow Inner Path", "Launch Follow Outer", "Launch End"}));
  // A finished launch takes itself off the controller and lets go of its station.
  EXPECT_EQ(unit_.removes, 1);
  EXPECT_FALSE(duty.StationHandle().IsSet());
}

// An inside path too short for its cut-over point (its length less 175 m
// is below 0, where the path distance stops) or even for its 75 m start
// still hands the ship on at its end to the passage and out, instead of
// holding it at the path's end for ever.
TEST_F(DockingDutiesTest, ALaunchAlongAShortInsidePathCutsOverAtItsEnd) {
  const struct {
    float length;
    std::vector<int32_t> states;  // from the frame the lift ends
  } cases[] = {
      // The cut-over at the path's end, and the path to its end done in
      // the same frame.
      {131.5f, {260, 264, 269, 270, 0}},
      // Below 0 from the start: the cut-over in the lift's last frame.
      {60.0f, {264, 269, 270, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    Station()->routeLength = c.length;
    // The case before left the ship far out along the lane, so it goes back to the pad, and the
    // docking state back to landed, before the next launch.
    MoveTo(oVector4(0.0f, 0.0f, 0.0f));
    docking_.pad = 0;
    docking_.state = 5;  // on the pad
    LaunchDuty& duty = Launch(LaunchDuty::kIdle);
    duty.Start();
    duty.Update(kDt);
    docking_.state = 9;  // leaving
    duty.Update(kDt);
    MoveTo(oVector4(0.0f, 31.0f, 0.0f));
    duty.Update(kDt);
    MoveTo(Target());
    EXPECT_EQ(Fly(duty, 4000), c.states);
  }
}

TEST_F(DockingDutiesTest, ALaunchFromAnOutpostClimbs500MetresAboveThePadAndEnds) {
  // Without an entrance there is no path to follow and no ticket to take, which is why the
  // station's list must still be empty at the end.
  Station()->entrance = false;
  docking_.pad = 0;
  docking_.state = 0;  // not on a pad: lifts at once from the nearest
  LaunchDuty& duty = Launch(LaunchDuty::kIdle);
  duty.Start();
  MoveTo(oVector4(0.0f, 2.0f, 0.0f));
  duty.Update(kDt);
  EXPECT_EQ(duty.GetState(), LaunchDuty::kLift);
  MoveTo(oVector4(0.0f, 33.0f, 0.0f));
  duty.Update(kDt);
  EXPECT_EQ(duty.GetState(), LaunchDuty::kClimbToExit);
  EXPECT_NEAR(Target().y(), 500.0f, 1e-3f);
  // The speed factor is a share of 200: 90 / 200 = 0.45.
  EXPECT_NEAR(SpeedFactor(), 90.0f / 200.0f, 1e-6f);
  // 10 m short of the 500 m target is near enough to end the climb; the same update clears the
  // docking state and forgets the pad.
  MoveTo(oVector4(0.0f, 490.0f, 0.0f));
  EXPECT_TRUE(duty.Update(kDt));
  EXPECT_EQ(duty.GetState(), LaunchDuty::kIdle);
  EXPECT_EQ(duty.Pad(), 0xFF);
  EXPECT_EQ(docking_.clears, 1);
  EXPECT_TRUE(Station()->calls.empty());
}

}  // namespace docking_duties_test
