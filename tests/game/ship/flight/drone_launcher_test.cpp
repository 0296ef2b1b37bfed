// The drone launcher's states over a recording ship: what stops a launch,
// an offline and an online launch to the cooldown, the report failing, the
// malfunctions, the module failing and coming back, the hatch going away,
// the drone's program and the remote removal.
#include "game/ship/flight/drone_launcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/game/ship/flight/ship_fixture.h"

namespace {

// Drives the launcher's state machine against a ship whose answers are plain public fields and
// whose received commands are recorded. A test sets the fields, calls Fire or Update, then
// compares the launcher's state, the unit count and the records. The launcher keeps working on the
// ship it was built over, so a field changed between two passes is what the next Update sees.
// Hatch, report and spawn commands share one list, so their order can be compared, while
// programming, aiming and shutdown have their own. Nothing moves by itself here: the doors count
// as open only once a test sets hatchOpen.
class LauncherShip final : public DroneLauncherWorld {
 public:
  bool HatchPresent() const override { return hatch; }
  bool HatchBusy() const override { return hatchBusy; }
  bool HatchOpen() const override { return hatchOpen; }
  void OpenHatch() override { calls.push_back("open"); }
  void CloseHatch() override { calls.push_back("close"); }
  uint32_t DroneUnits() const override { return units; }
  // Refuses at 0 instead of counting down, because the count is unsigned and would wrap to a huge
  // number of units.
  bool TakeDroneUnit() override {
    if (units == 0) return false;
    --units;
    return true;
  }
  // There is no upper limit, so a unit handed back twice shows as 4 where the hold began with 3.
  void ReturnDroneUnit() override { ++units; }
  bool Offline() const override { return offline; }
  bool SignedIn() const override { return signedIn; }
  void SendEjectReport() override { calls.push_back("report"); }
  // Gives the same answer on each poll until a test changes the field. A launch that must fail and
  // then succeed needs the field set in between.
  Report PollEjectReport() override { return report; }
  void CancelEjectReport() override { calls.push_back("cancel"); }
  bool ModuleWorking() const override { return working; }
  // The field is a std::string, so this compares the text. Two const char pointers would compare
  // addresses instead.
  bool MalfunctionActive(const char* name) const override { return malfunction == name; }
  // The limit is inclusive: with a range of 1500 a target at 1500 is returned, and one at 1500.5
  // gives the empty handle.
  GameObjectHandle TargetWithin(float range) const override {
    return targetDistance <= range ? target : GameObjectHandle();
  }
  bool TargetedLaunch() const override { return targetedLaunch; }
  // The mask maps whatever number the launcher asks with onto the two slots, so the index stays
  // inside the array. Even numbers read the first slot, odd ones the second.
  bool FineReported(int32_t check) const override { return fines[check & 1]; }
  bool LaunchBlocked() const override { return blocked; }
  GameObjectHandle SpawnDrone() override {
    calls.push_back("spawn");
    // Hands the drones out in turn: with two of them the indices run 0, 1, 0. The empty list is
    // tested first because the modulo would divide by zero; in that case the spawn is still logged
    // but no drone comes back.
    return spawnable.empty() ? GameObjectHandle() : spawnable[spawned++ % spawnable.size()];
  }
  // Keeps each drone and each target but only the latest program, so a test has to look at the
  // program before the next launch overwrites it.
  void ProgramDrone(const GameObjectHandle& drone, const DroneProgram& given,
                    const GameObjectHandle& programTarget) override {
    programmed.push_back(drone);
    program = given;
    programTargets.push_back(programTarget);
  }
  void AimDrone(const GameObjectHandle& drone, const GameObjectHandle& at) override {
    aimed.push_back(drone);
    aimedAt = at;
  }
  void ShutDownDrone(const GameObjectHandle& drone) override { shutDown.push_back(drone); }
  void DronesChanged() override { ++changes; }

  bool hatch = true;
  bool hatchBusy = false;
  bool hatchOpen = false;
  uint32_t units = 3;
  // Offline by default, so a launch needs no eject report. A test that wants the report has to
  // clear this and also set signedIn.
  bool offline = true;
  bool signedIn = false;
  // Pending by default, which holds an online launch in kOpening until the test decides how the
  // report ends.
  Report report = Report::kPending;
  bool working = true;
  std::string malfunction;
  GameObjectHandle target;
  float targetDistance = 100.0f;
  bool targetedLaunch = false;
  bool fines[2] = {false, false};
  bool blocked = false;
  std::vector<GameObjectHandle> spawnable;
  size_t spawned = 0;

  std::vector<std::string> calls;
  std::vector<GameObjectHandle> programmed;
  std::vector<GameObjectHandle> programTargets;
  DroneProgram program;
  std::vector<GameObjectHandle> aimed;
  GameObjectHandle aimedAt;
  std::vector<GameObjectHandle> shutDown;
  int changes = 0;
};

// The record the tests share. A limit of 2 drones lies below the ship's 3 units, so the limit is
// reached before the hold is empty. Equal random bounds turn the draw into a fixed 2 that can be
// compared exactly.
DroneLauncherData TargetedLauncherRecord() {
  DroneLauncherData data;
  data.droneType = 1;
  data.maxDrones = 2;
  data.launchSettingA = 0.25f;
  data.launchSettingB = 4.0f;
  data.cooldown = 2.0f;
  data.programValue = 1.5f;
  data.programCount = 3;
  data.range = 1500.0f;
  data.hasProgramLinks = true;
  data.programFlag = 7;
  data.randomMin = 2;
  data.randomMax = 2;
  return data;
}

class DroneLauncherTest : public ship_test::ShipWorld {
 protected:
  void SetUp() override {
    ShipWorld::SetUp();
    ship.target = MakeLive(NewPrototype("Target"));
    ship.spawnable = {MakeLive(NewPrototype("DroneA")), MakeLive(NewPrototype("DroneB"))};
  }

  // Fires and runs passes of 1 s until the drone has left (or four passes).
  void LaunchOne(DroneLauncher& launcher) {
    launcher.Fire(true);
    ship.hatchOpen = true;
    // Two passes are enough for a launch with the doors open, one to reach kReleasing and one to
    // release. The bound of four keeps a launcher that never cools down from looping forever; the
    // caller's checks then fail instead.
    for (int i = 0; i < 4 && launcher.GetState() != DroneLauncher::kCoolingDown; ++i) launcher.Update(1.0f);
    // Shuts the doors again so that the next launch has to wait for them from the start.
    ship.hatchOpen = false;
  }

  LauncherShip ship;
};

// Each case spoils a single condition on a fresh ship, so a refusal can only come from that
// condition. A refused launch must leave no trace: no unit taken and no command sent, not even a
// request to open the hatch.
TEST_F(DroneLauncherTest, NothingStartsWithoutUnitsRoomHatchTargetOrAPressedButton) {
  struct Case {
    const char* name;
    void (*arrange)(LauncherShip&);
    bool pressed;
  };
  const Case cases[] = {
      {"no drones in the hold", [](LauncherShip& s) { s.units = 0; }, true},
      {"no hatch", [](LauncherShip& s) { s.hatch = false; }, true},
      {"hatch busy", [](LauncherShip& s) { s.hatchBusy = true; }, true},
      {"target past the range", [](LauncherShip& s) { s.targetDistance = 1500.5f; }, true},
      {"no target", [](LauncherShip& s) { s.target = GameObjectHandle(); }, true},
      {"button released", [](LauncherShip&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherShip fresh;
    fresh.target = ship.target;
    fresh.spawnable = ship.spawnable;
    c.arrange(fresh);
    // Read after arrange, because the first case itself sets the count to 0.
    const uint32_t units = fresh.units;
    DroneLauncher launcher(fresh, TargetedLauncherRecord());
    launcher.Fire(c.pressed);
    EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);
    EXPECT_EQ(fresh.units, units);
    EXPECT_TRUE(fresh.calls.empty());
  }

  // With MaxDrones live no further launch starts.
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  // Two launches use up the limit of 2. The pass of 2 s ends each cooldown, so the state is back
  // at kIdle and cannot be what refuses the third launch.
  for (int i = 0; i < 2; ++i) {
    LaunchOne(launcher);
    launcher.Update(2.0f);
    ASSERT_EQ(launcher.GetState(), DroneLauncher::kIdle);
  }
  ASSERT_EQ(launcher.GetActiveCount(), 2u);
  EXPECT_FALSE(launcher.CanLaunch());
  launcher.Fire(true);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);
  // One of the 3 units is still in the hold, so it was the limit on live drones that refused the
  // launch and not an empty hold.
  EXPECT_EQ(ship.units, 1u);
}

// Follows one launch pass by pass. Each Update makes at most one change of state: kOpening waits
// for the doors, kReleasing does the whole release in one pass, and kCoolingDown counts the time.
TEST_F(DroneLauncherTest, AnOfflineLaunchOpensReleasesProgramsAndCoolsDown) {
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  launcher.Fire(true);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kOpening);
  EXPECT_TRUE(launcher.IsOpening());
  // The unit leaves the hold when the button is pressed, before the doors have moved. A launch
  // given up later therefore has a unit to return.
  EXPECT_EQ(ship.units, 2u);
  EXPECT_EQ(ship.calls, std::vector<std::string>{"open"});

  launcher.Update(0.1f);  // the doors not open yet
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kOpening);
  ship.hatchOpen = true;
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kReleasing);
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kCoolingDown);
  // The hatch is told to close in the same pass that spawned the drone, and after the spawn.
  EXPECT_EQ(ship.calls, (std::vector<std::string>{"open", "spawn", "close"}));
  ASSERT_EQ(launcher.Drones().Count(), 1u);
  EXPECT_EQ(launcher.Drones()[0], ship.spawnable[0]);
  EXPECT_EQ(ship.changes, 1);
  ASSERT_EQ(ship.programmed.size(), 1u);
  EXPECT_EQ(ship.program.kind, DroneProgram::kFullProgram);
  EXPECT_TRUE(ship.program.registerLinks);
  EXPECT_EQ(ship.programTargets[0], ship.target);
  ASSERT_EQ(ship.aimed.size(), 1u);
  EXPECT_EQ(ship.aimedAt, ship.target);

  // The cooldown ends on the pass that reaches it.
  launcher.Update(1.0f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kCoolingDown);
  // 1 s and 1 s make exactly the cooldown of 2 s, so reaching the limit is enough and it need not
  // be passed.
  launcher.Update(1.0f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);

  // A blocked release spawns nothing and still cools down.
  ship.blocked = true;
  LaunchOne(launcher);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kCoolingDown);
  // The one drone counted is the first launch's; the blocked release added none.
  EXPECT_EQ(launcher.GetActiveCount(), 1u);
}

// The unit is taken when the launch starts and the report decides what becomes of it. On failure
// the count goes from 3 to 2 and back to 3, and the hatch is closed again.
TEST_F(DroneLauncherTest, AnOnlineLaunchWaitsForTheReportAndAFailedOneGivesTheUnitBack) {
  ship.offline = false;
  ship.signedIn = true;
  ship.hatchOpen = true;
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  launcher.Fire(true);
  // The report is sent before the hatch is told to open.
  EXPECT_EQ(ship.calls, (std::vector<std::string>{"report", "open"}));
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kOpening);  // pending, doors open

  ship.report = DroneLauncherWorld::Report::kFailed;
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);
  EXPECT_EQ(ship.units, 3u);
  EXPECT_EQ(ship.calls.back(), "close");

  ship.report = DroneLauncherWorld::Report::kSucceeded;
  // Fires in the very next step: a failed report leads straight to kIdle without a cooldown.
  launcher.Fire(true);
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kReleasing);
  EXPECT_EQ(ship.units, 2u);

  // Online but not signed in: no report, released at once.
  LauncherShip guest;
  guest.offline = false;
  guest.hatchOpen = true;
  guest.target = ship.target;
  DroneLauncher other(guest, TargetedLauncherRecord());
  other.Fire(true);
  other.Update(0.1f);
  EXPECT_EQ(other.GetState(), DroneLauncher::kReleasing);
  EXPECT_EQ(guest.calls, std::vector<std::string>{"open"});
}

// The ship has no target, which would normally refuse the launch. The light malfunction goes
// straight to the cooldown and leaves the 3 units alone. The serious one opens the hatch all the
// same and takes a unit, 3 to 2, unless the hold is empty, where it only cools down.
TEST_F(DroneLauncherTest, MalfunctionsLoseTheLaunchOrLaunchWithoutATarget) {
  struct Case {
    const char* malfunction;
    uint32_t units;
    DroneLauncher::State state;
    uint32_t unitsAfter;
  };
  const Case cases[] = {
      {DroneLauncher::kLightMalfunction, 3, DroneLauncher::kCoolingDown, 3},
      {DroneLauncher::kSeriousMalfunction, 3, DroneLauncher::kOpening, 2},
      {DroneLauncher::kSeriousMalfunction, 0, DroneLauncher::kCoolingDown, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.malfunction) + " with " + std::to_string(c.units));
    LauncherShip fresh;  // no target at all
    fresh.malfunction = c.malfunction;
    fresh.units = c.units;
    DroneLauncher launcher(fresh, TargetedLauncherRecord());
    launcher.Fire(true);
    EXPECT_EQ(launcher.GetState(), c.state);
    // The timer counts up from 0, so a cooldown that has just begun reads 0 and not the full 2 s.
    EXPECT_EQ(launcher.GetCooldownTimer(), 0.0f);
    EXPECT_EQ(fresh.units, c.unitsAfter);
  }
}

TEST_F(DroneLauncherTest, AFailedModuleShutsTheDronesDownUntilItWorksThenCoolsDown) {
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  LaunchOne(launcher);
  // Ends the cooldown first, so that the failure meets an idle launcher with a live drone.
  launcher.Update(2.0f);
  ASSERT_EQ(launcher.GetActiveCount(), 1u);

  ship.working = false;
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kDisabled);
  EXPECT_EQ(ship.shutDown, std::vector<GameObjectHandle>{ship.spawnable[0]});
  launcher.Fire(true);
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kDisabled);
  EXPECT_EQ(ship.shutDown.size(), 1u);  // told once

  ship.working = true;
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kCoolingDown);
  // Once the module works again the launcher serves a whole cooldown from 0, as after a launch,
  // before it can be fired.
  EXPECT_EQ(launcher.GetCooldownTimer(), 0.0f);
  launcher.Update(2.0f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);
}

TEST_F(DroneLauncherTest, ALaunchGivenUpBeforeTheDroneLeftReturnsItsUnit) {
  struct Case {
    const char* name;
    bool online;
    void (*breakIt)(LauncherShip&);
    DroneLauncher::State state;
  };
  const Case cases[] = {
      {"hatch gone while opening", false, [](LauncherShip& s) { s.hatch = false; }, DroneLauncher::kIdle},
      {"hatch gone with the report pending", true, [](LauncherShip& s) { s.hatch = false; }, DroneLauncher::kIdle},
      {"module failed while opening", true, [](LauncherShip& s) { s.working = false; }, DroneLauncher::kDisabled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LauncherShip fresh;
    fresh.target = ship.target;
    // A report needs both an online game and a signed-in player, so the two fields are set
    // together. The report stays pending, which leaves something to cancel.
    fresh.offline = !c.online;
    fresh.signedIn = c.online;
    DroneLauncher launcher(fresh, TargetedLauncherRecord());
    launcher.Fire(true);
    // Makes sure the unit had really left the hold; otherwise the 3 expected below would prove
    // nothing.
    ASSERT_EQ(fresh.units, 2u);
    c.breakIt(fresh);
    launcher.Update(0.1f);
    EXPECT_EQ(launcher.GetState(), c.state);
    EXPECT_EQ(fresh.units, 3u);
    const bool cancelled = std::find(fresh.calls.begin(), fresh.calls.end(), "cancel") != fresh.calls.end();
    // An offline launch sent no report, so a cancel there would be as wrong as a missing one
    // online.
    EXPECT_EQ(cancelled, c.online);
  }

  // Once the report went through the unit has left for good.
  ship.offline = false;
  ship.signedIn = true;
  ship.report = DroneLauncherWorld::Report::kSucceeded;
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  launcher.Fire(true);
  // This pass polls the success while the doors are still shut. The hatch disappears only
  // afterwards, and the count stays at 2.
  launcher.Update(0.1f);
  ship.hatch = false;
  launcher.Update(0.1f);
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);
  EXPECT_EQ(ship.units, 2u);
}

// Covers how the kind is chosen. Type 1 gets the full program even without a target on its first
// launch, but a relaunch without one becomes kStop. The targeted flag selects its own kind, and
// type 3 gets the settings only. Links are registered on first launches and not on relaunches.
TEST(DroneProgram, TheProgramFollowsTheDroneTypeTheRelaunchAndTheTargetedFlag) {
  struct Case {
    const char* name;
    uint32_t droneType;
    bool relaunch;
    bool targeted;
    bool targetLive;
    DroneProgram::Kind kind;
    bool links;
  };
  const Case cases[] = {
      {"first targeted drone", 1, false, false, true, DroneProgram::kFullProgram, true},
      {"first without a target", 1, false, false, false, DroneProgram::kFullProgram, true},
      {"relaunch with a target", 1, true, false, true, DroneProgram::kFullProgram, false},
      {"relaunch without a target", 1, true, false, false, DroneProgram::kStop, false},
      {"targeted launch flag", 1, false, true, true, DroneProgram::kTargetedLaunch, true},
      {"untargeted type", 3, false, false, false, DroneProgram::kSettingsOnly, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DroneLauncherData data = TargetedLauncherRecord();
    data.droneType = c.droneType;
    const DroneProgram program = MakeDroneProgram(data, c.relaunch, c.targeted, c.targetLive);
    EXPECT_EQ(program.kind, c.kind);
    EXPECT_EQ(program.registerLinks, c.links);
    // The two settings are expected with each kind, kStop included, while the step fields are
    // compared only for the full program.
    EXPECT_EQ(program.settingA, 0.25f);
    EXPECT_EQ(program.settingB, 4.0f);
    if (c.kind == DroneProgram::kFullProgram) {
      EXPECT_EQ(program.stepValue, 1.5f);
      EXPECT_EQ(program.stepCount, 3u);
      EXPECT_EQ(program.stepFlag, 7u);
      EXPECT_EQ(program.stepRandom, 2);
    }
  }

  // No links without both of them.
  DroneLauncherData data = TargetedLauncherRecord();
  data.hasProgramLinks = false;
  EXPECT_FALSE(MakeDroneProgram(data, false, false, true).registerLinks);

  // Bounds the wrong way round still draw between them.
  data.randomMin = 9;
  data.randomMax = 3;
  bool low = false;
  bool high = false;
  // The bounds 9 and 3 allow seven values. With even odds the chance of missing one given end in
  // 400 draws is (6/7)^400, far below one in a billion, so the check on both ends does not fail by
  // luck.
  for (int i = 0; i < 400; ++i) {
    const int32_t value = MakeDroneProgram(data, false, false, true).stepRandom;
    ASSERT_GE(value, 3);
    ASSERT_LE(value, 9);
    low = low || value == 3;
    high = high || value == 9;
  }
  EXPECT_TRUE(low && high);
}

TEST_F(DroneLauncherTest, TheAuthorityRemovesListedDronesAndFinesBlockOnlyWithBothChecks) {
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  LaunchOne(launcher);
  ASSERT_TRUE(launcher.HasDrone(ship.spawnable[0]));
  const int changes = ship.changes;
  // The second drone was never launched, so it is not listed: the call answers false and the ship
  // is not told of a change.
  EXPECT_FALSE(launcher.RemoveDroneRemote(ship.spawnable[1]));
  EXPECT_EQ(ship.changes, changes);
  EXPECT_TRUE(launcher.RemoveDroneRemote(ship.spawnable[0]));
  EXPECT_EQ(launcher.GetActiveCount(), 0u);
  EXPECT_EQ(ship.changes, changes + 1);

  struct FineCase {
    bool first, second, busy, answer;
  };
  const FineCase fines[] = {
      {true, true, false, false}, {true, true, true, true}, {true, false, false, true}, {false, true, false, true}};
  for (const FineCase& c : fines) {
    SCOPED_TRACE(testing::Message() << c.first << c.second << c.busy);
    ship.fines[0] = c.first;
    ship.fines[1] = c.second;
    ship.hatchBusy = c.busy;
    EXPECT_EQ(launcher.IsLaunchBlockedByFine(), c.answer);
  }
}

TEST_F(DroneLauncherTest, AnAuthorityChangeIdlesTheLauncherAndCancelsThePendingReport) {
  ship.offline = false;
  ship.signedIn = true;
  DroneLauncher launcher(ship, TargetedLauncherRecord());
  launcher.Fire(true);
  ASSERT_EQ(launcher.GetState(), DroneLauncher::kOpening);
  launcher.ResetAuthority();
  EXPECT_EQ(launcher.GetState(), DroneLauncher::kIdle);
  EXPECT_EQ(ship.calls.back(), "cancel");
  launcher.ResetAuthority();
  // The second reset finds no report pending, so it must not cancel again.
  EXPECT_EQ(std::count(ship.calls.begin(), ship.calls.end(), "cancel"), 1);
}

}  // namespace
