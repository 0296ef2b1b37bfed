// The supercruise component on a live ship of a small world: the drop at
// the selected location, the too-fast warning and its confirmation, the
// interdiction that holds a request back, failed modules, the fuel check,
// the exit timer and the speed limit the drive is handed.
#include "game/travel/supercruise/supercruise_component.h"

#include <gtest/gtest.h>

#include "game/travel/supercruise/interdiction_component.h"
#include "game/travel/supercruise/orbit_display_component.h"
#include "game/travel/supercruise/supercruise_event_spawner.h"
#include "game/travel/supercruise/system_locations_component.h"
#include "tests/game/travel/supercruise/supercruise_ship_fixture.h"

namespace {

using namespace supercruise_test;

// Each test makes a ship, writes its inputs straight into the test ship (velocity, flags,
// navigation target) and runs Frame to let the component act. A drop request only leaves a mark;
// the next Frame measures the drop conditions and decides between a notice, an exit or nothing, so
// inputs must be set before that call. Outcomes are read from what the component passed on, such
// as posts, flow events and the speed factor, and from its Exit record. The fuel check, the sweeps
// and the hook for received variables are called directly, without a frame.
TEST_F(SupercruiseComponentTest, ARequestInTheBandSlowAndAlignedDropsAtTheLocationAndTheExitRunsItsCourse) {
  MakeShip();
  SelectStation();
  ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
  EXPECT_EQ(cruise_->GetExitProgress(), 0.0f);
  EXPECT_FLOAT_EQ(ship()->parameter, 0.5f) << "the drive record's supercruise parameter at attach";
  Frame();
  const DropConditions* conditions = cruise_->GetDropConditions();
  EXPECT_NEAR(conditions->targetDistance, 1.0e6f, 1.0f);
  EXPECT_FLOAT_EQ(conditions->relativeSpeed, 500.0f);
  EXPECT_NEAR(conditions->angleToTarget, 0.0f, 1e-4f);
  EXPECT_FLOAT_EQ(conditions->maxDropAngle, 30.0f * 0.017453292f);
  EXPECT_TRUE(conditions->inDropRange && conditions->slowEnough && conditions->aligned);
  EXPECT_FALSE(cruise_->IsExiting()) << "no request yet";

  RequestDrop();
  Frame();
  EXPECT_FALSE(ship()->exitRequest) << "the request flag is cleared every frame";
  // The digit in front of a post is 0 for the drop notices in these tests and 2 for the too-fast
  // warning, a failed module and lost fuel.
  EXPECT_EQ(ship()->posts, std::vector<std::string>{"0 $CruiseTargetDropOut;"});
  EXPECT_EQ(ship()->droppedAt, std::vector<uint32_t>{12005});
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_EQ(cruise_->Exit().location.position[2], 1.0e6);
  EXPECT_EQ(cruise_->Exit().offset, 5000.0) << "the record's capture radius";
  EXPECT_TRUE(cruise_->Exit().useOffset);
  EXPECT_FALSE(cruise_->Exit().emergency);

  // 0.75 s exactly is not yet past the exit; the next frame is.
  Frame();
  Frame();
  Frame();
  // Progress is already full at the limit, while the flow event waits until the timer is strictly
  // past it. That takes one more frame.
  EXPECT_FLOAT_EQ(cruise_->GetExitProgress(), 1.0f);
  EXPECT_TRUE(flow_.events.empty());
  Frame();
  EXPECT_EQ(flow_.events, std::vector<std::string>{"PrepareForCruiseOutro"});
  Frame();
  EXPECT_EQ(flow_.events.size(), 1u) << "the update has left its list";
  EXPECT_LE(cruise_->GetExitProgress(), 1.0f);
}

// At 5000 m/s the ship is too fast to drop, so the first request only posts the warning and opens
// a window. A second request inside it confirms the emergency stop; once it has run out, the
// request counts as a first one again and earns another warning.
TEST_F(SupercruiseComponentTest, TooFastWarnsFirstAndASecondRequestInTheWindowIsTheEmergencyStop) {
  const struct {
    const char* name;
    float gap;  // seconds between the two requests
    bool emergency;
  } cases[] = {{"inside the window", 2.0f, true}, {"after the window ran out", 3.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip();
    SelectStation();
    ship()->velocity = oVector4(0.0f, 0.0f, 5000.0f, 0.0f);
    RequestDrop();
    Frame();
    EXPECT_EQ(ship()->posts, std::vector<std::string>{"2 $CruiseEmergencyStopFastWarning;"});
    EXPECT_FALSE(cruise_->IsExiting());
    // The gap passes in a single frame without a request. The 0.01 s frame after the second
    // request keeps the timing close to the table: about 2.01 s and 3.51 s after the warning.
    Frame(c.gap);
    RequestDrop();
    Frame(0.01f);
    EXPECT_EQ(cruise_->IsExiting(), c.emergency);
    if (c.emergency) {
      EXPECT_TRUE(cruise_->Exit().emergency);
      // The station is selected at z = 1e6, but an emergency stop does not use it: the exit lies
      // at the ship's own z = 0.
      EXPECT_EQ(cruise_->Exit().location.position[2], 0.0) << "where the ship is";
      EXPECT_EQ(ship()->posts.size(), 1u);
    } else {
      EXPECT_EQ(ship()->posts,
                (std::vector<std::string>{"2 $CruiseEmergencyStopFastWarning;", "2 $CruiseEmergencyStopFastWarning;"}));
    }
  }
}

TEST_F(SupercruiseComponentTest, ARequestDuringAnInterdictionIsIgnoredAndOutOfTheBandDropsWhereTheShipIs) {
  MakeShip();
  SelectStation();
  ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
  ship()->interdicted = true;
  RequestDrop();
  Frame();
  // The flag is cleared although nothing else happens, so the request has to be made again once
  // the interdiction is over.
  EXPECT_FALSE(ship()->exitRequest);
  EXPECT_TRUE(ship()->posts.empty());
  EXPECT_FALSE(cruise_->IsExiting());

  // Behind the ship: slow enough but not aligned, a plain drop.
  ship()->interdicted = false;
  SelectStation(-1.0e6);
  RequestDrop();
  Frame();
  // A location straight behind is at an angle near pi, far beyond the limit of 30 degrees (about
  // 0.52). Missing the alignment does not refuse the drop: the ship leaves supercruise where it
  // is, with no capture offset.
  EXPECT_GT(cruise_->GetDropConditions()->angleToTarget, 3.1f);
  EXPECT_EQ(ship()->posts, std::vector<std::string>{"0 $CruiseDropOut;"});
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_FALSE(cruise_->Exit().emergency);
  EXPECT_EQ(cruise_->Exit().offset, 0.0);
}

// The space mist goes off when supercruise starts on a ship and stays off
// when it ends: the component switches it off on both.
TEST_F(SupercruiseComponentTest, TheSpaceMistIsSwitchedOffWhenTheComponentComesAndWhenItGoes) {
  // A fatal failure inside MakeShip returns from that helper only. The wrapper ends this test too,
  // before it uses a component that was not made.
  ASSERT_NO_FATAL_FAILURE(MakeShip());
  EXPECT_EQ(graphics_.mistCalls, std::vector<bool>{false});
  GameObject::FromHandle(cruiseObject_)->Kill(0);
  // The object may outlive the Kill call, so passes are run until its handle no longer resolves.
  PassUntil([&] { return GameObject::FromHandle(cruiseObject_) == nullptr; });
  // The component went with its object, so the raw pointer is cleared before anything can follow
  // it.
  cruise_ = nullptr;
  EXPECT_EQ(graphics_.mistCalls, (std::vector<bool>{false, false}));
}

// The machine is told of changes, not of the state in each frame: \"Effects\" at the start,
// \"Effects_Interdictee\" when the interdiction begins and \"Effects\" again when it ends. Each
// phase after the start runs two frames, so a state sent every frame would show up as a duplicate.
TEST_F(SupercruiseComponentTest, TheEffectsMachineShowsTheStartAndAnInterdictionOnOtherPilotsShips) {
  struct Case {
    const char* name;
    bool hasMachine;
    bool localPilot;
    bool interdictor;
    std::vector<std::string> states;
  };
  const std::vector<std::string> both = {"Effects", "Effects_Interdictee", "Effects"};
  const Case cases[] = {
      {"another pilot's ship, interdicted", true, false, false, both},
      {"the local player's ship", true, true, false, {}},
      {"a ship without the machine", false, false, false, {}},
      {"the interdictor itself", true, false, true, {"Effects"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // These two flags are static and are set before MakeShip, so they already hold when the
    // component first looks at the new ship. The interdictor flag belongs to the one ship and can
    // only be set afterwards.
    Ship::hasEffects = c.hasMachine;
    Ship::localPilot = c.localPilot;
    MakeShip({0.0, 0.0, 0.0}, false);
    ship()->interdictor = c.interdictor;
    Frame();
    ship()->interdicted = true;
    Frame();
    Frame();  // shown once
    ship()->interdicted = false;
    Frame();
    Frame();
    EXPECT_EQ(ship()->effectStates, c.states);
    ship_.KillObject(0);
    PassUntil([&] { return GameObject::FromHandle(ship_) == nullptr; });
  }
}

// A failed module asks for the exit by itself, without a request from the pilot. The notice
// repeats in each frame until an exit is under way: twice while the exit cannot start, and a third
// time in the frame that starts it.
TEST_F(SupercruiseComponentTest, AFailedModulePostsEveryFrameUntilTheEmergencyExitCanStart) {
  MakeShip();
  static_cast<Module*>(Get<IModuleStatus>(fsd_))->working = false;
  flow_.inGame = false;  // the exit cannot start yet
  Frame();
  Frame();
  EXPECT_EQ(ship()->posts, (std::vector<std::string>{"2 $CruiseModeModuleFailed;", "2 $CruiseModeModuleFailed;"}));
  EXPECT_FALSE(cruise_->IsExiting());
  flow_.inGame = true;
  Frame();
  EXPECT_EQ(ship()->posts.size(), 3u);
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_TRUE(cruise_->Exit().emergency);
  Frame();
  EXPECT_EQ(ship()->posts.size(), 3u) << "nothing more once exiting";
}

TEST_F(SupercruiseComponentTest, TheFuelCheckTakesTheDrivesShareAndRunningOutDropsTheShip) {
  MakeShip();
  ASSERT_EQ(ship()->consumers.size(), 1u);
  IFuelConsumer* fuel = ship()->consumers[0];
  EXPECT_EQ(fuel->CheckFuel(10.0f, 0.0f), 0.0f) << "no drive definition: nothing taken";
  EXPECT_TRUE(cruise_->DropFlags().hasFuel);
  // The frame shift drive's definition, read at each check: a refit counts
  // at once.
  Module* drive = static_cast<Module*>(Get<IModuleStatus>(fsd_));
  drive->hasDrive = true;
  drive->drive.fuelRate = 0.5f;
  // The need is amount * 0.5, and it is taken whole or not at all. 10 needs 5: with 5 available it
  // is met, with 4 nothing is taken and the loss is posted. 10 with 1 fails again without a second
  // post. 2 needs 1, which is met and restores hasFuel, so the failure of 4 with 1 counts as a new
  // loss and posts again.
  const struct {
    float amount, available, taken;
    bool hasFuel;
    size_t posts;
  } steps[] = {
      {10, 5, 5, true, 0}, {10, 4, 0, false, 1}, {10, 1, 0, false, 1}, {2, 1, 1, true, 1}, {4, 1, 0, false, 2}};
  for (const auto& s : steps) {
    SCOPED_TRACE(testing::Message() << s.amount << " with " << s.available);
    EXPECT_EQ(fuel->CheckFuel(s.amount, s.available), s.taken);
    EXPECT_EQ(cruise_->DropFlags().hasFuel, s.hasFuel);
    EXPECT_EQ(ship()->posts.size(), s.posts) << "the notice once per loss";
  }
  EXPECT_EQ(ship()->posts.back(), "2 $CruiseModeNoFuel;");
  // The last check left hasFuel false. The next frame turns that into a plain exit, not an
  // emergency one.
  Frame();
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_FALSE(cruise_->Exit().emergency);
  // Killing the ship's cruise object takes the check back.
  GameObject::FromHandle(cruiseObject_)->Kill(0);
  PassUntil([&] { return ship()->consumers.empty(); });
  EXPECT_TRUE(ship()->consumers.empty());
}

TEST_F(SupercruiseComponentTest, AGivenExitLocationAndTheRequestsOfOtherComponents) {
  MakeShip();
  ship()->velocity = oVector4(0.0f, 3.0f, 4.0f, 0.0f);
  ship()->currentSpeed = 600000.0f;
  EXPECT_FLOAT_EQ(cruise_->GetReferenceSpeed(2.0f), 1200000.0f) << "the drive's speed beats the floor";
  ship()->currentSpeed = 0.0f;
  // With the drive at rest the floor of 500000 is what remains. Above, 600000 * 2 = 1200000
  // exceeded it.
  EXPECT_FLOAT_EQ(cruise_->GetReferenceSpeed(1.0f), 500000.0f);
  EXPECT_FLOAT_EQ(cruise_->GetStarMinimumSpeed(), 100000.0f);
  cruise_->SetFreeFlag(true);
  EXPECT_TRUE(cruise_->GetFreeFlag());
  // The swept test of the ship's system: the star (radius 7e8 m) first.
  const SystemBody* body = nullptr;
  oVector3d point{0.0, 0.0, 0.0};
  ASSERT_TRUE(cruise_->RayTestBodies({1.0e9, 0.0, 0.0}, {-1.0e9, 0.0, 0.0}, 0.0, &body, &point, true));
  EXPECT_EQ(body, star_);
  EXPECT_NEAR(point.x, 7.0e8, 1.0);
  EXPECT_FALSE(cruise_->RayTestBodies({1.0e9, 0.0, 0.0}, {1.0e9, 0.0, 0.005}, 0.0, &body, &point, true))
      << "too short a segment";

  // The pointer is taken before the frame and read after it, so the component has to keep updating
  // one record in place.
  const DropConditions* none = cruise_->GetDropConditions();
  Frame();
  EXPECT_FLOAT_EQ(none->relativeSpeed, 5.0f) << "no target: the ship's own speed";
  // The largest f32 marks an angle that was not measured. It lies above any drop limit, so a ship
  // without a target cannot pass as aligned by accident.
  EXPECT_EQ(none->angleToTarget, 3.4028235e38f);
  EXPECT_FALSE(cruise_->IsExiting()) << "nothing asked";

  // The two requests complement each other in the same frame: the first gives the place, the
  // second the kind of exit. Without a given place, an emergency exit would lie where the ship is.
  cruise_->RequestExitAt(Place({0.0, 0.0, 777.0}));
  cruise_->RequestEmergencyDrop();
  Frame();
  ASSERT_TRUE(cruise_->IsExiting());
  EXPECT_EQ(cruise_->Exit().location.position[2], 777.0);
  EXPECT_TRUE(cruise_->Exit().emergency);
  // With an exit under way, HandleExit turns a further one down by returning false.
  EXPECT_FALSE(cruise_->HandleExit(SupercruiseExit())) << "a second exit does nothing";
}

// This request is made on the component itself, not through the ship's flag, which is cleared
// every frame. A refused exit must leave it standing, or the pilot would have to ask again once
// the block is lifted.
TEST_F(SupercruiseComponentTest, AnExitIsRefusedWhileBlockedAndLeavesTheComponentUntouched) {
  MakeShip();
  ship()->exitBlocked = true;
  cruise_->RequestDrop();
  Frame();
  EXPECT_FALSE(cruise_->IsExiting());
  ship()->exitBlocked = false;
  Frame();
  EXPECT_TRUE(cruise_->IsExiting()) << "the request stays and the next frame exits";
}

TEST_F(SupercruiseComponentTest, TheSpeedLimitReachesTheDriveAndTheTopSpeed) {
  // At the centre of a massless planet (its term reaches 20 AU): the top
  // speed is exactly the minimum near massive bodies, the planet beating the
  // star before it in the table.
  MakeShip();
  Frame();
  EXPECT_EQ(cruise_->GetSlowdownBody(), planet_);
  EXPECT_STREQ(cruise_->Slowdown().name.Text(), "Earth");
  // The term is an f32 near 1: one step of it is some 36 m/s of Vmax.
  EXPECT_NEAR(cruise_->GetTopSpeed(), 30000.0f, 40.0f);
  EXPECT_NEAR(ship()->speedFactor, 30000.0 / kMaxSpeed, 1e-7);
  EXPECT_EQ(ship()->speedReason, 2);

  // Far from everything: no slowdown.
  ship()->place = Place({0.0, 0.0, 1.0e6 * 149598000000.0});
  Frame();
  EXPECT_EQ(ship()->speedFactor, 1.0);
  EXPECT_FLOAT_EQ(cruise_->GetTopSpeed(), kMaxSpeed);

  // A selected location 20 AU away: (1 - 0.5)^2.
  SelectStation(20.0 * 149598000000.0);
  ship()->place = Place({1.0e6 * 149598000000.0, 0.0, 0.0});
  // The location's frame moves along x with the ship. The station therefore stays exactly 20 AU
  // away along z, while the star and the planet are too far off to slow the ship.
  record_.frame.rows[3][0] = 1.0e6 * 149598000000.0;
  Frame();
  EXPECT_STREQ(cruise_->Slowdown().name.Text(), "Target - Virtual Object");
  // The factor is what the term leaves over: 1 - 0.25 = 0.75.
  EXPECT_NEAR(ship()->speedFactor, 0.75, 1e-6);
}

// The location's velocity follows from its place in the planet's frame and the planet's period:
// 7e6 * 2 pi / 86400 is about 509 m/s. A zero, negative or NaN period must give no motion, because
// dividing by it would yield an infinite, reversed or NaN velocity that spreads into the relative
// speed.
TEST_F(SupercruiseComponentTest, ALocationAtAPlanetMovesWithItsOrbitAndOneThatDoesNotOrbitStaysPut) {
  MakeShip();
  SelectStation();
  EXPECT_EQ(std::hypot(cruise_->GetTargetOrbitVelocity().x, cruise_->GetTargetOrbitVelocity().y,
                       cruise_->GetTargetOrbitVelocity().z),
            0.0)
      << "a location of no body";
  record_.body = planet_;
  record_.frame.rows[3][0] = 7.0e6;
  record_.frame.rows[3][2] = 0.0;
  const struct {
    const char* name;
    double period;
    oVector3d expected;
  } cases[] = {
      // |p| 2 pi / T along axis x p: (0, 1, 0) x (7e6, 0, 0) = (0, 0, -7e6).
      {"a day's orbit", 86400.0, {0.0, 0.0, -7.0e6 * 2.0 * 3.14159265358979 / 86400.0}},
      {"no period", 0.0, {0.0, 0.0, 0.0}},
      {"a negative period", -5.0, {0.0, 0.0, 0.0}},
      {"a period not a number", std::nan(""), {0.0, 0.0, 0.0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The orbit is copied, changed and set again, so only the period differs from case to case.
    Orbit orbit = planet_->GetOrbit();
    orbit.period = c.period;
    planet_->SetOrbit(orbit);
    const oVector3d v = cruise_->GetTargetOrbitVelocity();
    EXPECT_NEAR(v.x, c.expected.x, 1e-6);
    EXPECT_NEAR(v.y, c.expected.y, 1e-6);
    EXPECT_NEAR(v.z, c.expected.z, 1e-3);
  }
  // The drop measures the ship against the moving location.
  Orbit orbit = planet_->GetOrbit();
  orbit.period = 86400.0;
  planet_->SetOrbit(orbit);
  // With the ship at rest, the whole relative speed of about 509 m/s comes from the moving
  // location.
  ship()->velocity = oVector4::Zero();
  Frame();
  EXPECT_NEAR(cruise_->GetDropConditions()->relativeSpeed, 7.0e6 * 2.0 * 3.14159265358979 / 86400.0, 0.01);
}

TEST_F(SupercruiseComponentTest, ADropAtAPlanetsLocationExitsWhereTheWayMeetsTheRaisedSurface) {
  struct Case {
    const char* name;
    double shipZ;    // the ship, facing +z, on the planet's z axis
    double recordX;  // the location on the surface (radius 6000 km), at z -6000 km
    double exitZ;
  };
  // The drive's clearance is 2000 m: the way meets the sphere of 6002 km.
  const Case cases[] = {
      {"straight down onto it", -9.0e6, 0.0, -6.002e6},
      {"a way that misses the raised surface keeps the location", -9.0e6, 1.0e6, -6.0e6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip({0.0, 0.0, c.shipZ});
    SelectStation();
    record_.body = planet_;
    record_.frame.rows[3][0] = c.recordX;
    record_.frame.rows[3][2] = -6.0e6;
    ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
    RequestDrop();
    Frame();
    ASSERT_TRUE(cruise_->IsExiting());
    const SupercruiseExit& exit = cruise_->Exit();
    // At a body's location the capture radius is still recorded as the offset, but useOffset is
    // off, unlike at a station in free space.
    EXPECT_FALSE(exit.useOffset);
    EXPECT_EQ(exit.location.bodyAddress, planet_->Address().Value());
    EXPECT_NEAR(exit.location.position[2], c.exitZ, 1.0);
    EXPECT_EQ(exit.offset, 5000.0);
    // The ship of one case has to be gone before the next MakeShip, since all cases share the
    // fixture.
    ship_.KillObject(0);
    PassUntil([&] { return GameObject::FromHandle(ship_) == nullptr; });
  }
}

TEST_F(SupercruiseComponentTest, ASweptMoveStopsWhereItMeetsABodyInTheShipsSceneTerms) {
  // The ship, shown at the scene's origin, stands 9000 km below the planet's
  // centre (radius 6000 km) on its y axis, clear of the ring's plane; moves
  // are given in scene terms. The star (at the same centre) is made small
  // enough to stay out of the way.
  struct Case {
    const char* name;
    float fromY, toY, radius;
    bool hit;
    float stopY;      // scene
    double surfaceY;  // in the planet's frame
  };
  // Scene y = 0 is y = -9e6 in the planet's frame, so the surface at -6e6 is met at scene 3e6. A
  // radius of 1e6 moves the contact out to -7e6, which is scene 2e6. The last move ends at -7e6
  // with no radius, 1000 km short of the surface.
  const Case cases[] = {
      {"onto the surface", 0.0f, 4.0e6f, 0.0f, true, 3.0e6f, -6.0e6},
      {"grown by the ship's size", 0.0f, 4.0e6f, 1.0e6f, true, 2.0e6f, -7.0e6},
      {"a move that ends short of it", 1.0e6f, 2.0e6f, 0.0f, false, 0.0f, 0.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    star_->radius = 1.0f;
    MakeShip({0.0, -9.0e6, 0.0});
    const SystemBody* body = nullptr;
    oVector4 stop = oVector4::Zero();
    BodyFrameLocation onBody;
    const bool hit = cruise_->SweepMove(oVector4(0.0f, c.fromY, 0.0f, 1.0f), oVector4(0.0f, c.toY, 0.0f, 1.0f),
                                        c.radius, &body, &stop, &onBody);
    ASSERT_EQ(hit, c.hit);
    // On a miss the outputs are not looked at; only a hit gives them a meaning here.
    if (!c.hit) continue;
    EXPECT_EQ(body, planet_);
    EXPECT_NEAR(stop.y(), c.stopY, 1.0f);
    EXPECT_EQ(stop.x(), 0.0f);
    EXPECT_EQ(stop.z(), 0.0f);
    EXPECT_EQ(onBody.bodyAddress, planet_->Address().Value());
    EXPECT_NEAR(onBody.position[1], c.surfaceY, 1.0);
    EXPECT_NEAR(onBody.position[0], 0.0, 1e-6);
  }
}

// The cloud's wake decides what the exit carries. A destination id goes into the exit by itself;
// with id 0 and a second word that is not 0, the linked object is handed over as the thing dropped
// at. A hidden cloud counts as no target although it has both, so the ship makes a plain drop
// where it is.
TEST_F(SupercruiseComponentTest, AVisibleCloudAheadIsDroppedAtThroughItsWake) {
  const struct {
    const char* name;
    bool hidden;
    uint64_t id;
    uint32_t secondWord;
    const char* post;
    uint64_t exitId;
    bool droppedAtLinked;
  } cases[] = {
      {"a wake with a destination id", false, 77, 0, "0 $CruiseTargetDropOut;", 77, false},
      {"a wake holding a ship value", false, 0, 9, "0 $CruiseTargetDropOut;", 0, true},
      {"a hidden cloud is no target", true, 77, 9, "0 $CruiseDropOut;", 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MakeShip();
    ship()->velocity = oVector4(0.0f, 0.0f, 500.0f, 0.0f);
    const GameObjectHandle linked = Make("Transition", "Module");
    const GameObjectHandle target = Make("FSDCloud", "Cloud");
    auto* cloud = static_cast<Cloud*>(Get<IHyperspaceCloud>(target));
    cloud->hidden = c.hidden;
    cloud->place = Place({0.0, 0.0, 2.0e6});
    cloud->place.orientation[0][0] = 0.0;  // its own rotation: kept in the exit
    cloud->place.orientation[0][1] = 1.0;
    cloud->id = c.id;
    cloud->value[1] = c.secondWord;
    // The link is set in every case, so the test also shows that an id, or a hidden cloud, keeps
    // it out of the exit.
    cloud->linked = linked;
    ship()->navigation = target;
    RequestDrop();
    Frame();
    EXPECT_EQ(ship()->posts, std::vector<std::string>{c.post});
    ASSERT_TRUE(cruise_->IsExiting());
    EXPECT_EQ(cruise_->Exit().id, c.exitId);
    EXPECT_EQ(cruise_->Exit().droppedAt == linked, c.droppedAtLinked);
    EXPECT_TRUE(ship()->droppedAt.empty()) << "no location record was dropped at";
    if (!c.hidden) {
      EXPECT_NEAR(cruise_->GetDropConditions()->targetDistance, 2.0e6f, 1.0f);
      EXPECT_EQ(cruise_->Exit().location.position[2], 2.0e6);
      // This entry was set to 1 on the cloud, so finding it here shows that the exit took over the
      // cloud's rotation and not the ship's.
      EXPECT_EQ(cruise_->Exit().location.orientation[0][1], 1.0);
      EXPECT_FALSE(cruise_->Exit().useOffset);
    } else {
      EXPECT_EQ(cruise_->GetDropConditions()->angleToTarget, 3.4028235e38f) << "nothing measured";
    }
  }
}

// Registration counts its users: two calls need two matching calls to undo, and the keys leave the
// registry with the last one. The test relies on nobody else being registered while it runs, since
// one remaining user would keep the keys findable at the end.
TEST(SupercruiseComponentTypesTest, TheModuleRegistersTheKeysUntilItsLastShutdown) {
  const uint32_t keys[] = {SupercruiseComponent::kClassKey,   SupercruiseProximityWarnings::kClassKey,
                           NearbyBodyList::kClassKey,         SystemLocationsComponent::kClassKey,
                           InterdictionComponent::kClassKey,  SupercruiseEventSpawner::kClassKey,
                           SupercruiseOrbitDisplay::kClassKey};
  RegisterSupercruiseComponents();
  RegisterSupercruiseComponents();
  for (const uint32_t key : keys) EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  UnregisterSupercruiseComponents();
  EXPECT_TRUE(SupercruiseComponentsRegistered()) << "one user left";
  UnregisterSupercruiseComponents();
  EXPECT_FALSE(SupercruiseComponentsRegistered());
  for (const uint32_t key : keys) EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
}

}  // namespace

namespace {

// The slowdown's variable among the component's object's variables.
int32_t SlowdownIndex(GameObject* object, const SupercruiseComponent* cruise) {
  // A variable gives only the address of its value. The one whose address falls inside the
  // component's own bytes is taken, which finds the slowdown only as long as no other replicated
  // value in the component comes before it. The result is -1 if none lies there, and the caller
  // has to check for that.
  const auto* first = reinterpret_cast<const uint8_t*>(cruise);
  const std::vector<ReplRef<ReplicatedVariable>>& variables = object->Variables();
  for (size_t i = 0; i < variables.size(); ++i) {
    const auto* at = static_cast<const uint8_t*>(variables[i]->Address());
    if (at >= first && at < first + sizeof(SupercruiseComponent)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool InState(const ChangeState& state, int32_t index) {
  // The mask is stored in words of 32 bits: index 37 is bit 5 of word 1.
  return (state.mask.Words()[index / 32] >> (index % 32) & 1u) != 0;
}

}  // namespace

// The first half covers sending: a change shows up in the state gathered by the next
// StartChangeState, so one gathering before the frame and one after it tell the two apart. The
// second half covers receiving, where the value comes from outside and must be checked before the
// top speed is derived from it.
TEST_F(SupercruiseComponentTest, TheSlowdownGoesOutWithTheNextGatheringAndAReceivedOneOutOfRangeReadsZero) {
  MakeShip();
  GameObject* object = GameObject::FromHandle(cruiseObject_);
  const int32_t index = SlowdownIndex(object, cruise_);
  ASSERT_GE(index, 0);
  object->StartChangeState();
  EXPECT_FALSE(InState(*object->CurrentState(), index)) << "nothing changed yet";
  Frame();  // near the planet: slowed
  object->StartChangeState();
  EXPECT_TRUE(InState(*object->CurrentState(), index)) << "the changed slowdown is in the gathered state";

  // Writing through the variable's address puts the raw value in place without the component
  // noticing, as if it had just been received. OnVariablesReceived must follow before the result
  // is read.
  auto* slowdown = static_cast<double*>(const_cast<void*>(object->Variables()[index]->Address()));
  const struct {
    double received;
    float topSpeed;
  } cases[] = {{NAN, kMaxSpeed}, {1.0, kMaxSpeed}, {-0.5, kMaxSpeed}, {INFINITY, kMaxSpeed}, {0.5, 0.5f * kMaxSpeed}};
  // A received slowdown counts from 0 up to but not including 1, and the top speed is (1 -
  // slowdown) * kMaxSpeed, so 0.5 halves it. NaN, infinity, -0.5 and 1.0 itself are replaced by 0,
  // which gives full speed; 1.0 would otherwise leave a top speed of 0.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    *slowdown = c.received;
    cruise_->OnVariablesReceived();
    EXPECT_FLOAT_EQ(cruise_->GetTopSpeed(), c.topSpeed);
  }
}
