// The frame shift drive's state machine against a recording ship: the
// denial order and texts, the mass-lock slowing of a supercruise charge,
// the aborts while charging, the conditions a completed charge waits for,
// the departure and the flow's event, the drop in supercruise, arrivals
// and the cooldown; and the fuel and range of a jump.
#include "game/ship/flight/frame_shift_drive_rules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/systems/body_frame_location.h"

namespace {

using namespace fsd;

// Runs the frame shift drive's state machine and the functions around it without a game. Each
// Update takes one DriveFrame, the ship's condition in that frame, and acts on the ship through
// DriveActions, which this class records. The mass lock is the one answer that flows back from the
// ship. A jump goes from kIdle through kCharging to kDeparting, while an arrival is started by
// BeginArrival and passes through kCooldown back to kIdle. The tests compare the state with the
// recorded texts, events and counts, so both an action too many and one missing show up.
class RecordingShip final : public DriveActions {
 public:
  // The result is the hard lock, which forbids the jump; the factor only slows a charge. The count
  // shows that the drive asks at intervals and not in each frame.
  bool QueryMassLock(float* factor) override {
    ++massLockQueries;
    *factor = slowFactor;
    return hardLock;
  }
  // Puts the channel in front of the text, so one comparison covers both: refusals are expected on
  // channel 1, the notice that the drive is back on channel 0.
  void ShowMessage(int32_t channel, const oStringA& text) override {
    messages.push_back(std::to_string(channel) + " " + text.Text());
  }
  void PrepareLocation(int32_t kind, const char* locationName) override {
    prepared.push_back(std::to_string(kind) + " " + locationName);
  }
  void CancelPreparedLocation() override { ++cancelled; }
  void OnChargeStarted() override { ++chargesStarted; }
  void OnChargeCancelled() override { ++chargesCancelled; }
  // Keeps the flag itself, so the tests can tell a refusal with deployables out from one without,
  // and the list's length gives the number of refusals.
  void OnDenied(bool deployables) override { denials.push_back(deployables); }
  void RequestDrop() override { ++drops; }
  void ReportActivation() override {}
  void AddHeat(float amount) override { heat += amount; }
  void BeginDeparture(int32_t kind, float fuelNeeded) override {
    departures.push_back(kind);
    departureFuel = fuelNeeded;
    departing = true;
  }
  void WhileDeparting(int32_t kind) override { (void)kind; }
  void NotifyFlow(const char* event) override { events.push_back(event); }
  void ClearDeparting() override { departing = false; }
  void ReleaseControls() override { ++releases; }

  float slowFactor = 1.0f;
  bool hardLock = false;
  int massLockQueries = 0;
  std::vector<std::string> messages;
  std::vector<std::string> prepared;
  std::vector<std::string> events;
  std::vector<bool> denials;
  std::vector<int32_t> departures;
  // Starts at -1 because 0 is a real answer: a supercruise departure takes no fuel.
  float departureFuel = -1.0f;
  float heat = 0.0f;
  int cancelled = 0;
  int chargesStarted = 0;
  int chargesCancelled = 0;
  int drops = 0;
  int releases = 0;
  bool departing = false;
};

// The supercruise charge time comes from these settings, while the hyperspace one comes from the
// drive record. Fields not set here keep their defaults.
FrameShiftDriveSettings Settings() {
  FrameShiftDriveSettings s;
  s.cooldown = 10.0f;
  s.supercruiseChargeTime = 5.0f;
  s.speedThreshold = 0.5f;
  s.alignmentConeDegrees = 5.0f;
  return s;
}

// Round numbers that make the fuel sums easy to check by hand: 10 light years at a mass of 100
// cost 0.01 x 10 ^ 2 = 1.
FrameShiftDriveData Drive() {
  FrameShiftDriveData d;
  d.hyperspaceChargeTime = 15.0f;
  d.heatPerSecond = 2.0f;
  d.optimalMass = 100.0f;
  d.fuelMultiplier = 0.01f;
  d.fuelPower = 2.0f;
  d.maxFuelPerJump = 4.0f;
  return d;
}

class DriveCoreTest : public ::testing::Test {
 protected:
  static constexpr float kDt = 0.125f;  // exact in binary: charges end on a frame
  void SetUp() override { core_.SetDriveData(Drive()); }
  // A frame of `dt` seconds with the given frame's fields.
  void Step(DriveFrame frame, float dt = kDt) {
    // Replaces whatever dt the frame carries. The frame is taken by value, so the caller's copy
    // stays as it was.
    frame.dt = dt;
    core_.Update(frame, ship_);
  }
  void Seconds(float seconds, const DriveFrame& frame = Playing()) {
    // Turns seconds into whole frames, 4.875 / 0.125 = 39. Rounding keeps a quotient that falls
    // just short of a whole number from losing a frame.
    const int frames = static_cast<int>(std::lround(seconds / kDt));
    for (int i = 0; i < frames; ++i) Step(frame);
  }
  // A frame in which nothing stands in the way. The alignment and speed fields keep their
  // defaults, which let a completed charge depart; a test spoils just the fields it is about.
  static DriveFrame Playing() {
    DriveFrame f;
    f.inGameState = true;
    f.fuelLevel = 10.0f;
    f.maxFuelPerJump = 4.0f;
    return f;
  }
  // For a single frame only: the same request in the next frame counts as a second press and
  // cancels the charge. Tests step it once and go on with Playing().
  static DriveFrame SupercruiseRequest() {
    DriveFrame f = Playing();
    f.supercruiseRequest = true;
    return f;
  }

  FrameShiftDriveCore core_{Settings()};
  RecordingShip ship_;
};

TEST_F(DriveCoreTest, ASupercruiseRequestChargesDepartsAndTellsTheFlowOnce) {
  Step(SupercruiseRequest());
  ASSERT_EQ(core_.State(), DriveState::kCharging);
  EXPECT_EQ(core_.Kind(), kNormalToSupercruise);
  EXPECT_EQ(core_.ChargeDuration(), 5.0f);
  EXPECT_EQ(ship_.prepared, (std::vector<std::string>{"1 CruiseIntroLocation"}));
  EXPECT_EQ(ship_.chargesStarted, 1);
  Seconds(4.875f);
  EXPECT_EQ(core_.State(), DriveState::kCharging);
  // 39 frames of 0.125 s are 4.875 s, and 4.875 / 5 = 0.975. The frame that accepted the request
  // therefore adds nothing to the charge.
  EXPECT_EQ(core_.ChargeFraction(), 0.975f);
  EXPECT_EQ(core_.ShownState(), kShownCharging);
  Step(Playing());  // 5.0 s: charged, the conditions hold
  ASSERT_EQ(core_.State(), DriveState::kDeparting);
  EXPECT_EQ(ship_.departures, (std::vector<int32_t>{kNormalToSupercruise}));
  EXPECT_EQ(ship_.departureFuel, 0.0f);
  EXPECT_TRUE(ship_.departing);
  // The departure runs its 5 s, then the flow is told, once.
  Seconds(4.875f);
  EXPECT_TRUE(ship_.events.empty());
  // Two frames: the first completes the 5 s of departure, the second runs past them and would show
  // an event sent twice.
  Seconds(0.25f);
  EXPECT_EQ(ship_.events, (std::vector<std::string>{"PrepareForCruiseIntro"}));
  EXPECT_EQ(core_.ShownState(), kShownDeparting);
  EXPECT_EQ(core_.State(), DriveState::kDeparting);
  EXPECT_TRUE(ship_.messages.empty());
}

// Where a case has two faults, the text shows which check comes first: disabled before
// malfunction, malfunction before deployables, and hard mass lock before deployables. Just one
// text and one denial may come out of a request.
TEST_F(DriveCoreTest, TheFirstFailingCheckGivesTheOnlyText) {
  struct Case {
    const char* what;
    void (*set)(DriveFrame&);
    bool hardLock;
    bool hyperspace;
    std::string text;
  };
  const Case cases[] = {
      {"disabled and malfunctioning",
       [](DriveFrame& f) {
         f.moduleEnabled = false;
         f.malfunctioning = true;
       },
       false, false, "1 $INFO_frameshift_denied_disabled;"},
      {"malfunctioning and deployed",
       [](DriveFrame& f) {
         f.malfunctioning = true;
         f.deployables = true;
       },
       false, false, "1 $INFO_frameshift_denied_malfunction;"},
      {"hard mass lock and deployed", [](DriveFrame& f) { f.deployables = true; }, true, false,
       "1 $INFO_frameshift_denied_mass;"},
      {"deployed in normal flight", [](DriveFrame& f) { f.deployables = true; }, false, false,
       "1 $INFO_frameshift_denied_deployables;"},
      {"a body on the jump line", [](DriveFrame& f) { f.pathObstructed = true; }, false, true,
       "1 $INFO_frameshift_denied_clearpath;"},
      {"5.0 fuel over 4.0 a jump", [](DriveFrame& f) { f.hyperspaceFuelNeeded = 5.0f; }, false, true,
       "1 $INFO_frameshift_denied_fuel_too_great:#maxFuel=4.0:#desiredFuel=5.0;"},
      {"more fuel than the tank holds",
       [](DriveFrame& f) {
         // 3.0 passes the limit of 4.0 a jump, so only the 2.5 in the tank can refuse it.
         f.hyperspaceFuelNeeded = 3.0f;
         f.fuelLevel = 2.5f;
       },
       false, true, "1 $INFO_frameshift_denied_insufficient_fuel;"},
      {"no tank: fuel level 0", [](DriveFrame& f) { f.hyperspaceFuelNeeded = 1.0f, f.fuelLevel = 0.0f; }, false, true,
       "1 $INFO_frameshift_denied_insufficient_fuel;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameShiftDriveCore core(Settings());
    core.SetDriveData(Drive());
    RecordingShip ship;
    ship.hardLock = c.hardLock;
    DriveFrame frame = Playing();
    if (c.hardLock) {  // the first query comes after 3 s of Idle
      frame.dt = 3.1f;
      core.Update(frame, ship);
    }
    frame.dt = 0.1f;
    c.set(frame);
    if (c.hyperspace) {
      frame.hyperspaceRequest = true;
      // Without a destination the request would be refused earlier and silently, and the text
      // under test would not appear.
      frame.hyperspaceDestination = true;
    } else {
      frame.supercruiseRequest = true;
    }
    core.Update(frame, ship);
    EXPECT_EQ(core.State(), DriveState::kIdle);
    EXPECT_EQ(ship.messages, (std::vector<std::string>{c.text}));
    EXPECT_EQ(ship.denials.size(), 1u);
    // The location is prepared only once the checks are passed, so a refusal leaves nothing to
    // cancel.
    EXPECT_TRUE(ship.prepared.empty());
  }
}

TEST_F(DriveCoreTest, DeployablesRefuseAJumpFromNormalFlightButNotFromSupercruise) {
  DriveFrame frame = Playing();
  frame.deployables = true;
  frame.hyperspaceRequest = true;
  frame.hyperspaceDestination = true;
  frame.hyperspaceFuelNeeded = 1.0f;
  Step(frame);
  EXPECT_EQ(core_.State(), DriveState::kIdle);
  EXPECT_EQ(ship_.denials, (std::vector<bool>{true}));
  // The one field changed between the two requests, so being in supercruise is what lets the
  // deployables through.
  frame.inSupercruise = true;
  Step(frame);
  EXPECT_EQ(core_.State(), DriveState::kCharging);
  EXPECT_EQ(core_.Kind(), kSupercruiseToHyperspace);
  EXPECT_EQ(core_.ChargeDuration(), 15.0f);
  EXPECT_EQ(ship_.prepared, (std::vector<std::string>{"6 HyperspaceLocation"}));
}

TEST_F(DriveCoreTest, RequestsThatLeadNowhereAreDeniedWithoutText) {
  // A hyperspace request without a destination in another system.
  DriveFrame frame = Playing();
  frame.hyperspaceRequest = true;
  // Deployables are out only to make the recorded flag true. The missing destination is the reason
  // for the refusal, which is why no text appears.
  frame.deployables = true;
  Step(frame);
  EXPECT_EQ(core_.State(), DriveState::kIdle);
  EXPECT_TRUE(ship_.messages.empty());
  EXPECT_EQ(ship_.denials, (std::vector<bool>{true}));
  // A combined request with the destination in this system still enters
  // supercruise.
  frame = Playing();
  // A combined request takes hyperspace only with a destination in another system. This frame has
  // none, so it falls back to supercruise.
  frame.combinedRequest = true;
  Step(frame);
  EXPECT_EQ(core_.Kind(), kNormalToSupercruise);
  // Nothing at all happens while disabled or while the exit is under way.
  for (auto set : {+[](FrameShiftDriveCore&c, DriveFrame&f) { c.SetEnabled(false), (void)f; },
                   +[](FrameShiftDriveCore&c, DriveFrame&f) { (void)c, f.exiting = true; }}) {
    // The plus signs above turn both lambdas into the same function pointer type; without them the
    // braced list would have no common type to loop over. Here the request is ignored outright, so
    // not even a denial is recorded.
    FrameShiftDriveCore core(Settings());
    RecordingShip ship;
    DriveFrame f = SupercruiseRequest();
    set(core, f);
    f.dt = 0.1f;
    core.Update(f, ship);
    EXPECT_EQ(core.State(), DriveState::kIdle);
    EXPECT_TRUE(ship.messages.empty());
    EXPECT_TRUE(ship.denials.empty());
  }
}

TEST_F(DriveCoreTest, ASupercruiseRequestInSupercruiseOnlyAsksForTheDrop) {
  DriveFrame frame = SupercruiseRequest();
  frame.inSupercruise = true;
  Step(frame);
  EXPECT_EQ(ship_.drops, 1);
  EXPECT_EQ(core_.State(), DriveState::kIdle);
  // The drive asks for the drop and starts no jump of its own, so neither state nor kind changes.
  EXPECT_EQ(core_.Kind(), kNoJump);
  EXPECT_TRUE(ship_.denials.empty());
  EXPECT_TRUE(ship_.prepared.empty());
}

TEST_F(DriveCoreTest, ASoftMassLockSlowsOnlyASupercruiseChargeAndIsAnnouncedOnce) {
  ship_.slowFactor = 3.0f;
  // 25 frames of 0.125 s: the query falls due once, after 3 s, and the factor of 3 it brings is
  // kept for the charge that follows.
  Seconds(3.125f);  // Idle: the lock is asked after 3 s
  ASSERT_EQ(ship_.massLockQueries, 1);
  EXPECT_NEAR(core_.ChargeRate(), 1.0f / 3.0f, 1e-6f);
  Step(SupercruiseRequest());
  EXPECT_EQ(ship_.messages, (std::vector<std::string>{"1 $INFO_frameshift_slowed_mass:#factor=3;"}));
  // 5 s of charge at a third take 15 s.
  Seconds(14.75f);
  // 14.75 s at a third are about 4.92 s of charge, just short of 5. The three frames that follow
  // bring it to about 5.04.
  EXPECT_EQ(core_.State(), DriveState::kCharging);
  Seconds(0.375f);
  EXPECT_EQ(core_.State(), DriveState::kDeparting);
  // The same factor is not announced again.
  FrameShiftDriveCore again(Settings());
  RecordingShip ship;
  ship.slowFactor = 3.0f;
  DriveFrame f = Playing();
  f.dt = 3.1f;
  again.Update(f, ship);
  // Runs accept, cancel, accept, cancel. The second acceptance finds the factor already announced
  // and stays silent.
  for (int i = 0; i < 2; ++i) {
    f = SupercruiseRequest();
    f.dt = 0.1f;
    again.Update(f, ship);  // accepted
    again.Update(f, ship);  // pressed again: cancelled
  }
  EXPECT_EQ(ship.messages, (std::vector<std::string>{"1 $INFO_frameshift_slowed_mass:#factor=3;"}));
  // A hyperspace charge is never slowed.
  FrameShiftDriveCore hyper(Settings());
  hyper.SetDriveData(Drive());
  f = Playing();
  // Long enough for the query to come before the request. The hyperspace charge then starts with
  // the factor of 3 known and must ignore it.
  f.dt = 3.1f;
  hyper.Update(f, ship);
  f.hyperspaceRequest = f.hyperspaceDestination = true;
  f.hyperspaceFuelNeeded = 1.0f;
  f.dt = 0.1f;
  hyper.Update(f, ship);
  // Left set, the request would cancel the charge in the next frame.
  f.hyperspaceRequest = false;
  f.dt = kDt;
  // Eight frames of 0.125 s make 1.0 s of charge. Slowed by the factor of 3 it would be about
  // 0.33.
  for (int i = 0; i < 8; ++i) hyper.Update(f, ship);
  EXPECT_EQ(hyper.Charge(), 1.0f);
}

// Each reason must undo the charge completely: the prepared location is cancelled once, the ship
// is told once, and the kind is cleared. Only the module being off and the hard mass lock show a
// text. The first case holds two reasons and stays silent, so the held flow is asked before the
// module.
TEST_F(DriveCoreTest, AChargeIsAbortedByTheFirstReasonWithItsText) {
  struct Case {
    const char* what;
    void (*set)(DriveFrame&);
    bool hardLock;
    const char* text;  // null: no text
  };
  const Case cases[] = {
      {"flow holds the game, module off too",
       [](DriveFrame& f) {
         f.flowHeld = true;
         f.moduleEnabled = false;
       },
       false, nullptr},
      {"module switched off", [](DriveFrame& f) { f.moduleEnabled = false; }, false,
       "1 $INFO_frameshift_denied_disabled;"},
      {"hard mass lock", [](DriveFrame&) {}, true, "1 $INFO_frameshift_denied_mass;"},
      {"cancel request", [](DriveFrame& f) { f.cancelRequest = true; }, false, nullptr},
      {"pressed again", [](DriveFrame& f) { f.supercruiseRequest = true; }, false, nullptr},
      {"malfunction", [](DriveFrame& f) { f.malfunctioning = true; }, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameShiftDriveCore core(Settings());
    RecordingShip ship;
    DriveFrame f = SupercruiseRequest();
    f.dt = 0.1f;
    core.Update(f, ship);
    ASSERT_EQ(core.State(), DriveState::kCharging);
    // Set only after the charge was accepted, so the lock is found by the query made while
    // charging.
    ship.hardLock = c.hardLock;
    f = Playing();
    c.set(f);
    f.dt = c.hardLock ? 0.6f : 0.1f;  // charging asks the lock every 0.5 s
    core.Update(f, ship);
    EXPECT_EQ(core.State(), DriveState::kIdle);
    EXPECT_EQ(core.Kind(), kNoJump);
    // -1 stands for no charge running, which 0 could not, since a charge that has just begun has
    // also lasted 0 s.
    EXPECT_EQ(core.ChargeElapsed(), -1.0f);
    EXPECT_EQ(ship.cancelled, 1);
    EXPECT_EQ(ship.chargesCancelled, 1);
    EXPECT_EQ(ship.messages, c.text != nullptr ? std::vector<std::string>{c.text} : std::vector<std::string>{});
  }
}

// Each of the first four cases fails one condition and those asked after it, so the code reported
// proves the order: alignment, escape alignment, speed, velocity. An unmet condition does not
// abort; the charge stays complete and departs as soon as the condition holds.
TEST_F(DriveCoreTest, ACompletedChargeWaitsForEachConditionInOrder) {
  struct Case {
    void (*set)(DriveFrame&);
    int32_t failure;
  };
  const Case cases[] = {
      {[](DriveFrame& f) { f.aligned = f.escapeAligned = f.speedCondition = f.velocityAligned = false; }, kNotAligned},
      {[](DriveFrame& f) { f.escapeAligned = f.speedCondition = f.velocityAligned = false; }, kNotEscapeAligned},
      {[](DriveFrame& f) { f.speedCondition = f.velocityAligned = false; }, kSpeedNotMet},
      {[](DriveFrame& f) { f.velocityAligned = false; }, kVelocityNotAligned},
      {[](DriveFrame& f) { f.inGameState = false; }, kNoFailure},  // waits for the game state
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failure);
    FrameShiftDriveCore core(Settings());
    RecordingShip ship;
    DriveFrame f = SupercruiseRequest();
    f.dt = 0.1f;
    core.Update(f, ship);
    f = Playing();
    c.set(f);
    f.dt = 0.1f;
    // 80 frames of 0.1 s are 8 s, well past the charge time of 5 s, so only the condition can be
    // holding the departure back.
    for (int i = 0; i < 80; ++i) core.Update(f, ship);
    EXPECT_EQ(core.State(), DriveState::kCharging);
    EXPECT_EQ(core.ChargeFailure(), c.failure);
    EXPECT_TRUE(ship.departures.empty());
    // Once the condition holds it departs in that frame.
    f = Playing();
    f.dt = 0.1f;
    core.Update(f, ship);
    EXPECT_EQ(core.State(), DriveState::kDeparting);
    EXPECT_EQ(core.ChargeFailure(), kNoFailure);
  }
  // A body on the line at the end of the charge aborts with its text.
  FrameShiftDriveCore core(Settings());
  core.SetDriveData(Drive());
  RecordingShip ship;
  DriveFrame f = Playing();
  f.hyperspaceRequest = f.hyperspaceDestination = true;
  f.hyperspaceFuelNeeded = 2.0f;
  f.dt = 0.1f;
  core.Update(f, ship);
  f.hyperspaceRequest = false;
  f.pathObstructed = true;
  // One frame as long as the whole hyperspace charge, which brings the drive to the checks at its
  // end at once.
  f.dt = 15.0f;
  core.Update(f, ship);
  EXPECT_EQ(core.State(), DriveState::kIdle);
  EXPECT_EQ(ship.messages, (std::vector<std::string>{"1 $INFO_frameshift_denied_clearpath;"}));
}

TEST_F(DriveCoreTest, AHyperspaceDepartureTakesItsFuelAndPostsTheJump) {
  DriveFrame f = Playing();
  f.hyperspaceRequest = f.hyperspaceDestination = true;
  // Fits both limits, 4.0 a jump and 10.0 in the tank, so the request is accepted and this amount
  // must reach BeginDeparture unchanged.
  f.hyperspaceFuelNeeded = 3.5f;
  Step(f);
  f.hyperspaceRequest = false;
  // Passes f rather than the default frame, so the destination and the fuel needed are still there
  // when the charge completes.
  Seconds(15.0f, f);
  ASSERT_EQ(core_.State(), DriveState::kDeparting);
  EXPECT_EQ(ship_.departures, (std::vector<int32_t>{kNormalToHyperspace}));
  EXPECT_EQ(ship_.departureFuel, 3.5f);
  // 15 s x 2 = 30 exactly, so the accepting frame adds no heat and neither does a frame after the
  // charge.
  EXPECT_EQ(ship_.heat, 30.0f);  // 2 a second while charging
  Seconds(5.125f, f);
  EXPECT_EQ(ship_.events, (std::vector<std::string>{"PrepareForHyperspaceJump"}));
}

TEST_F(DriveCoreTest, AnArrivalHandsBackTheControlsThenCoolsDown) {
  // A supercruise intro left 2.5 s behind: the next departure still takes
  // its own 5 s.
  core_.BeginArrival(kSupercruiseArrival, 2.5f, 10.0f);
  EXPECT_EQ(core_.Phase(), 1.0f);
  // The phase falls from 1 to 0 over the 2.5 s: 0.875 s in it is 1 - 0.35 = 0.65, still too early
  // for the controls.
  Seconds(0.875f);
  EXPECT_EQ(ship_.releases, 0);
  Seconds(0.25f);  // phase 0.55: the controls come back
  // At least once and not exactly once, since the release may be repeated in later frames of the
  // arrival.
  EXPECT_GE(ship_.releases, 1);
  // 2.625 s in all, just past the 2.5 s, so the cooldown has hardly begun. A frame of it is 0.125
  // / 10 = 0.0125, which the tolerance below allows for.
  Seconds(1.5f);
  ASSERT_EQ(core_.State(), DriveState::kCooldown);
  EXPECT_NEAR(core_.CooldownFraction(), 1.0f, 0.03f);
  Step(SupercruiseRequest());
  EXPECT_EQ(ship_.messages, (std::vector<std::string>{"1 $INFO_frameshift_denied_cooldown;"}));
  // The flag is false because no deployables are out; the cooldown alone refuses.
  EXPECT_EQ(ship_.denials, (std::vector<bool>{false}));
  Seconds(10.0f);
  EXPECT_EQ(core_.State(), DriveState::kIdle);
  EXPECT_EQ(ship_.messages.back(), "0 $INFO_frameshift_back_online;");
  Step(SupercruiseRequest());
  Seconds(5.0f);
  ASSERT_EQ(core_.State(), DriveState::kDeparting);
  // The arrival ran with 2.5 s, and a duration kept from it would cut this departure in half.
  EXPECT_EQ(core_.PhaseDuration(), 5.0f);
}

TEST(DriveFuel, FuelAndRangeFollowTheDriveRecord) {
  const FrameShiftDriveData d = Drive();  // 0.01 x (ly x m / 100) ^ 2
  EXPECT_NEAR(FuelForDistance(d, 10.0f, 100.0f, 1.0f), 1.0f, 1e-5f);
  // 0.01 x (10 x 200 / 100) ^ 2 = 4, times the last argument 1.5 is 6. That is above the 4 allowed
  // for a jump: the function gives the cost and does not cap it.
  EXPECT_NEAR(FuelForDistance(d, 10.0f, 200.0f, 1.5f), 6.0f, 1e-4f);
  EXPECT_EQ(FuelForDistance(d, 0.0f, 100.0f, 1.0f), 0.0f);
  // Range: (usable / 0.01) ^ 0.5 / (m / 100), usable at most 4 a jump and
  // at most the capacity.
  EXPECT_NEAR(JumpRange(d, 100.0f, 1.0f, 32.0f, 1.0f), 10.0f, 1e-4f);
  // Of 16 fuel only 4 count for one jump: the root of 4 / 0.01 is 20, over a mass of 100 / 100
  // leaves 20 light years.
  EXPECT_NEAR(JumpRange(d, 100.0f, 16.0f, 32.0f, 1.0f), 20.0f, 1e-4f);
  // The capacity of 1 is now the smallest limit: the root of 1 / 0.01 is 10, halved by the doubled
  // mass to 5.
  EXPECT_NEAR(JumpRange(d, 200.0f, 16.0f, 1.0f, 1.0f), 5.0f, 1e-4f);
  EXPECT_EQ(JumpRange(d, 100.0f, 16.0f, 0.0f, 1.0f), 0.0f);  // no tank
  EXPECT_EQ(JumpRange(d, 0.0f, 1.0f, 32.0f, 1.0f), 0.0f);    // no mass: no finite range
  // A record that is no drive gives nothing.
  for (float bad : {0.0f, -1.0f, NAN, INFINITY}) {
    // Spoils one of the three fields at a time, so each has to be checked by itself. NAN is the
    // hard one, since an ordinary comparison with it is false.
    for (int field = 0; field < 3; ++field) {
      FrameShiftDriveData broken = Drive();
      (field == 0 ? broken.optimalMass : field == 1 ? broken.fuelMultiplier : broken.fuelPower) = bad;
      EXPECT_FALSE(broken.IsUsable());
      EXPECT_EQ(FuelForDistance(broken, 10.0f, 100.0f, 1.0f), 0.0f);
      EXPECT_EQ(JumpRange(broken, 100.0f, 1.0f, 32.0f, 1.0f), 0.0f);
    }
  }
  EXPECT_NEAR(kLightYearMetres, 299792458.0 * 356.0 * 86400.0, 1.0);
}

TEST(DriveSettings, FieldsBeyondTheRecordAndNonFiniteValuesReadZero) {
  // 16 words of 4 bytes, 64 in all. The last field read here sits in word 15, so the record is
  // just long enough.
  float words[16] = {};
  words[3] = 7.0f;    // cooldown
  words[5] = 5.0f;    // supercruise charge time
  words[9] = NAN;     // cone
  words[15] = 0.25f;  // wear per light year
  FrameShiftDriveSettings s;
  EXPECT_TRUE(FrameShiftDriveSettings::Read(words, sizeof words, &s));
  EXPECT_EQ(s.cooldown, 7.0f);
  EXPECT_EQ(s.supercruiseChargeTime, 5.0f);
  EXPECT_EQ(s.alignmentConeDegrees, 0.0f);
  EXPECT_EQ(s.wearPerLightYear, 0.25f);
  // 24 bytes hold words 0 to 5. The charge time in word 5 is still read, while the wear in word 15
  // lies beyond the end, reads 0 and makes the result false.
  EXPECT_FALSE(FrameShiftDriveSettings::Read(words, 24, &s));
  EXPECT_EQ(s.supercruiseChargeTime, 5.0f);
  EXPECT_EQ(s.wearPerLightYear, 0.0f);
  // A null record counts as empty whatever size is given. The 7 left in the cooldown by the
  // earlier reads must be cleared and not kept.
  EXPECT_FALSE(FrameShiftDriveSettings::Read(nullptr, 64, &s));
  EXPECT_EQ(s.cooldown, 0.0f);
}

// A followable cloud leads into hyperspace without any destination set, and an unscanned one
// refuses even where a destination is set. Each cloud type concerns its own request only: a high
// energy one leaves a supercruise request alone. Permits are asked for hyperspace alone, and after
// the fuel.
TEST_F(DriveCoreTest, CloudTargetsAndPermitsDecideWhereARequestLeads) {
  struct Case {
    const char* what;
    void (*set)(DriveFrame&);
    DriveState state;
    int32_t kind;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"a scanned hyperspace cloud is followed",
       [](DriveFrame& f) { f.hyperspaceRequest = f.highEnergyCloud = f.cloudFollowable = true; },
       DriveState::kCharging,
       kNormalToHyperspace,
       {}},
      {"an unscanned hyperspace cloud is refused",
       [](DriveFrame& f) { f.hyperspaceRequest = f.highEnergyCloud = f.hyperspaceDestination = true; },
       DriveState::kIdle,
       kNoJump,
       {"1 $INFO_frameshift_denied_cloud_not_scanned;"}},
      {"a supercruise cloud without a wake is refused",
       [](DriveFrame& f) { f.supercruiseRequest = f.lowEnergyCloud = true; },
       DriveState::kIdle,
       kNoJump,
       {"1 $INFO_frameshift_denied_cloud_not_scanned;"}},
      {"a supercruise cloud with a wake enters supercruise",
       [](DriveFrame& f) { f.supercruiseRequest = f.lowEnergyCloud = f.cloudFollowable = true; },
       DriveState::kCharging,
       kNormalToSupercruise,
       {}},
      {"a hyperspace cloud does not stop a supercruise request",
       [](DriveFrame& f) { f.supercruiseRequest = f.highEnergyCloud = true; },
       DriveState::kCharging,
       kNormalToSupercruise,
       {}},
      {"the system's permit is missing",
       [](DriveFrame& f) {
         f.hyperspaceRequest = f.hyperspaceDestination = true;
         f.permitDenial = "$PERMIT_denied_sol;";
       },
       DriveState::kIdle,
       kNoJump,
       {"1 $PERMIT_denied_sol;"}},
      {"the fuel text comes before the permit's",
       [](DriveFrame& f) {
         f.hyperspaceRequest = f.hyperspaceDestination = true;
         // 20.0 is over both the 4.0 a jump and the 10.0 in the tank. The text names the limit a
         // jump, so that check precedes the tank's as well as the permit's.
         f.hyperspaceFuelNeeded = 20.0f;
         f.permitDenial = kNeedPermit;
       },
       DriveState::kIdle,
       kNoJump,
       {"1 $INFO_frameshift_denied_fuel_too_great:#maxFuel=4.0:#desiredFuel=20.0;"}},
      {"a supercruise request never asks for permits",
       [](DriveFrame& f) {
         f.supercruiseRequest = true;
         f.permitDenial = kNeedPermit;
       },
       DriveState::kCharging,
       kNormalToSupercruise,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FrameShiftDriveCore core(Settings());
    core.SetDriveData(Drive());
    RecordingShip ship;
    DriveFrame frame = Playing();
    frame.dt = 0.1f;
    c.set(frame);
    core.Update(frame, ship);
    EXPECT_EQ(core.State(), c.state);
    EXPECT_EQ(core.Kind(), c.kind);
    EXPECT_EQ(ship.messages, c.messages);
  }
}

TEST(DriveGeometry, EscapeJumpLineConeAndRingLift) {
  // Escape: closer than factor x exclusion radius.
  EXPECT_TRUE(MustEscape(1999.0, 1000.0, 2.0f));
  // 2.0 x 1000 is exactly the distance, and the comparison is strict, so the ship is already free
  // at the edge. In the next line a factor of 0 turns the need to escape off at any distance.
  EXPECT_FALSE(MustEscape(2000.0, 1000.0, 2.0f));
  EXPECT_FALSE(MustEscape(10.0, 1000.0, 0.0f));
  for (uint32_t kind = 0; kind < 8; ++kind) EXPECT_EQ(IsEscapeBodyKind(kind), kind == 1 || kind == 2 || kind == 7);

  // v runs from the ship to the body's centre. The body obstructs when it lies ahead along d and
  // the line passes closer to the centre than the radius: at 99 against 100 it does, at exactly
  // 100 it does not.
  struct Line {
    float v[3];
    float radius;
    bool obstructed;
  };
  const float d[3] = {0.0f, 0.0f, 1.0f};
  const Line lines[] = {
      {{0.0f, 99.0f, 1000.0f}, 100.0f, true},    // passes just inside
      {{0.0f, 100.0f, 1000.0f}, 100.0f, false},  // grazes the edge
      {{0.0f, 50.0f, -1000.0f}, 100.0f, false},  // behind the ship
      {{0.0f, 0.0f, 0.0f}, 100.0f, false},       // the ship at the centre: not ahead
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.v[1] + l.v[2]);
    EXPECT_EQ(JumpLineObstructed(l.v, d, l.radius), l.obstructed);
  }

  // 10 degrees off the nose with a cone of 5 is not aligned.
  const float forward[3] = {0.0f, 0.0f, 1.0f};
  // The sine and cosine of 10 degrees, so this is a unit vector and its dot with forward is the
  // cosine of the angle between them.
  const float off10[3] = {0.17364818f, 0.0f, 0.98480775f};
  const float off4[3] = {0.06975647f, 0.0f, 0.99756405f};
  EXPECT_FALSE(WithinCone(off10, forward, 5.0f));
  EXPECT_TRUE(WithinCone(off4, forward, 5.0f));
  const float beyond[3] = {0.0f, 0.0f, 1.0001f};  // a dot above 1 is clamped
  // Without the clamp the arc cosine of 1.0001 would be NaN and the comparison would fail.
  // Clamped, the angle is 0, and a cone of 0 still admits it because the limit is inclusive.
  EXPECT_TRUE(WithinCone(beyond, forward, 0.0f));

  // The ring lift keeps the side of the plane.
  EXPECT_DOUBLE_EQ(LiftOutOfRing(12.0, 40.0f, 1000.0f), 1.5 * (500.0 + 40.0));
  // Only the sign of the height counts, not its size: 12 lifts to 1.5 x 540 = 810, and -0.5 goes
  // to -810. Half of the 1000 and the 40 make up the 540.
  EXPECT_DOUBLE_EQ(LiftOutOfRing(-0.5, 40.0f, 1000.0f), -1.5 * (500.0 + 40.0));
}

TEST(DriveTransitions, NamesOfEffectsStatesAndClouds) {
  struct Case {
    int32_t kind;
    const char* effect;
    const char* cloud;
  };
  const Case cases[] = {
      {kNoJump, nullptr, nullptr},
      {kNormalToSupercruise, "SupercruiseIntroEffect", "FSDCloud_NormalToSuper"},
      {kSupercruiseArrival, "SupercruiseIntroEffect", nullptr},
      {kSupercruiseDrop, "SupercruiseOutroEffect", nullptr},
      {kNormalArrivalFromSupercruise, "SupercruiseOutroEffect", nullptr},
      {kNormalToHyperspace, "HyperspaceIntroEffect", "FSDCloud_NormalToHyper"},
      {kSupercruiseToHyperspace, "HyperspaceIntroEffect", "FSDCloud_SuperToHyper"},
      {kHyperspaceArrival, "HyperspaceOutroEffect", nullptr},
      {kSupercruiseToNormal, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // EXPECT_STREQ accepts two null pointers as equal and a null against a text as different, so
    // the rows without a name can be compared directly. Clouds are expected for the three
    // departures only, not for arrivals or drops.
    EXPECT_STREQ(EffectNameForKind(c.kind), c.effect);
    EXPECT_STREQ(FsdCloudForKind(c.kind), c.cloud);
  }
  const char* const others[] = {"Arriving", "Idle", "Idle", "Charging", "Departing"};
  const char* const own[] = {"Arriving_Internal", "Idle", "Idle", "Charging_Internal", "Departing_Internal"};
  // The number shown is also the index into both lists, so their order matters. 1 and 2 share the
  // name Idle, which stays the same for the own ship while the other names gain a suffix.
  for (uint8_t shown = 0; shown < 5; ++shown) {
    EXPECT_STREQ(JumpEffectsState(shown, false), others[shown]);
    EXPECT_STREQ(JumpEffectsState(shown, true), own[shown]);
  }
  // The second argument, the phase, goes to enter or to exit depending on which flag is set, and
  // the other one stays 0. enterExit carries the phase here whichever way it went.
  const JumpParameters arriving = ParametersFor(0.25f, 0.75f, true, false);
  EXPECT_EQ(arriving.charge, 0.25f);
  EXPECT_EQ(arriving.enter, 0.75f);
  EXPECT_EQ(arriving.exit, 0.0f);
  EXPECT_EQ(arriving.enterExit, 0.75f);
  const JumpParameters busy = ParametersFor(1.0f, 0.5f, false, true);
  EXPECT_EQ(busy.enter, 0.0f);
  EXPECT_EQ(busy.exit, 0.5f);
}

TEST(DriveTransitions, OnlyAFiniteDestinationWithAnAddressCanBeFollowed) {
  BodyFrameLocation good;
  good.bodyAddress = 0x1234;
  // The position has to be set because a new location starts out as NaN. All zeros is a valid
  // place, so only the address and finiteness decide.
  good.position[0] = good.position[1] = good.position[2] = 0.0;
  EXPECT_TRUE(IsFollowableDestination(good));
  BodyFrameLocation noAddress = good;
  noAddress.bodyAddress = 0;
  EXPECT_FALSE(IsFollowableDestination(noAddress));
  for (double bad : {NAN, INFINITY, -INFINITY}) {
    // Spoils one lane at a time, so a check that looked at the first coordinate alone would be
    // caught.
    for (int lane = 0; lane < 3; ++lane) {
      BodyFrameLocation broken = good;
      broken.position[lane] = bad;
      EXPECT_FALSE(IsFollowableDestination(broken));
    }
  }
  EXPECT_FALSE(IsFollowableDestination(BodyFrameLocation()));  // unset: NaN
}

}  // namespace
