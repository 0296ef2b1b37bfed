/*
 * Exercises the activities that decide when and at what a gun fires: the spin-up with its sound,
 * the automatic trigger, the cone ahead and the lock. An activity is built from a block of words
 * on a fake gun, and the test plays frames by calling Update with chosen time steps. Results are
 * read from the gun's status flags, its aim and its trigger log, or from the activity's own level
 * and lock. Level and lock progress carry over between frames, so the order of the steps matters.
 * Rules that need no gun are checked as plain functions over tables of cases.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/firing/auto_fire.h"
#include "game/weapons/firing/lock_on.h"
#include "game/weapons/firing/projectile_weapon_firing.h"
#include "game/weapons/firing/straight_ahead_target.h"
#include "game/weapons/firing/weapon_spin_up.h"
#include "src/core/app/factory_registry.h"
#include "tests/game/weapons/firing/gun_fake.h"
#include "tests/support/arena_data_block.h"

namespace targeting_activities_test {

using firing_fakes::Bits;
using firing_fakes::Gun;

// A spin-up of 2 s up, 1 s down after a 1 s delay, driving status bit 1;
// no names (the rig's and the values' slots stay null).
class WeaponSpinUpTest : public ::testing::Test {
 protected:
  // Members are initialised in the order they are declared, and spin_ is built from gun_ and
  // block_, so both have to stay above it.
  const uint32_t block_[9] = {WeaponSpinUp::kClassKey, Bits(2.0f), Bits(1.0f), Bits(1.0f), 0, 0, 0, 0, 1};
  Gun gun_;
  WeaponSpinUp spin_{&gun_, block_, 9};
};

// Each frame adds 0.5 s / 2 s = 0.25, which is exact in binary, so the level is exactly 1 on frame
// 4. The bit is set from Start on, before the trigger is held, and marks a weapon that is not yet
// up to speed.
TEST_F(WeaponSpinUpTest, HeldTheLevelReachesOneOnTheFourthHalfSecondAndClearsTheSpinBit) {
  ReadinessReporter reporter;
  ASSERT_TRUE(spin_.IsReadyToStart(reporter));
  spin_.Start();
  EXPECT_TRUE(gun_.TestStatusFlags(HardpointStatusFlags::kSpinUp));
  gun_.trigger = true;
  for (int frame = 1; frame <= 4; ++frame) {
    SCOPED_TRACE(frame);
    spin_.Update(0.5f);
    EXPECT_FLOAT_EQ(spin_.Level(), 0.25f * frame);
    EXPECT_EQ(gun_.TestStatusFlags(HardpointStatusFlags::kSpinUp), frame < 4);
  }
  spin_.Stop();
}

// The two frames after the release use up exactly the 1 s delay and still hold the level; the fall
// begins with the frame after them. It runs at 1 a second, so 0.25 s takes 0.6 to 0.35, and
// holding again adds 0.5 / 2 to return to 0.6. The bit is clear during the delay and set again
// once the level falls.
TEST_F(WeaponSpinUpTest, AfterAReleaseTheLevelHoldsForTheDelayThenFalls) {
  gun_.trigger = true;
  for (int i = 0; i < 2; ++i) spin_.Update(0.6f);  // 0.3 each: 0.6
  ASSERT_NEAR(spin_.Level(), 0.6f, 1e-6f);
  gun_.trigger = false;
  // The delay of 1 s in frames of 0.5 s: the level and bit 1 stay clear.
  for (int i = 0; i < 2; ++i) {
    spin_.Update(0.5f);
    EXPECT_NEAR(spin_.Level(), 0.6f, 1e-6f);
    EXPECT_FALSE(gun_.TestStatusFlags(HardpointStatusFlags::kSpinUp));
  }
  spin_.Update(0.25f);
  EXPECT_NEAR(spin_.Level(), 0.35f, 1e-6f);
  EXPECT_TRUE(gun_.TestStatusFlags(HardpointStatusFlags::kSpinUp));
  // Held again it goes on from where it is.
  gun_.trigger = true;
  spin_.Update(0.5f);
  EXPECT_NEAR(spin_.Level(), 0.6f, 1e-6f);
}

// The trigger is held in each row, so four frames of 0.5 s would bring the level to 1 if the row's
// condition did not stop it. Each row has its own gun and spin-up, so no level carries over.
TEST_F(WeaponSpinUpTest, FireStateOneEnergyStarvationAndZeroTimeStepsHoldTheLevel) {
  struct Case {
    const char* name;
    int32_t fireState;
    uint32_t status;
    float dt;
  };
  const Case cases[] = {
      {"fire state 1", 1, 0, 0.5f}, {"no energy", 0, HardpointStatusFlags::kEnergy, 0.5f}, {"no time", 0, 0, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gun gun;
    gun.trigger = true;
    gun.fireState = c.fireState;
    gun.status = c.status;
    WeaponSpinUp spin(&gun, block_, 9);
    for (int i = 0; i < 4; ++i) spin.Update(c.dt);
    EXPECT_FLOAT_EQ(spin.Level(), 0.0f);
  }
}

// The sound service as the spin-up reaches it: one log of what its objects
// are made with and what is done on them.
class SpinAudio final : public IAudioService {
 public:
  // Writes into the log of the service that owns it, so creation and later calls stand in one
  // sequence and their order can be compared.
  class Sound final : public IAudioObject {
   public:
    explicit Sound(SpinAudio* audio) : audio_(audio) {}
    uint32_t PostEvent(const char* event) override {
      audio_->log.push_back(std::string("post ") + event);
      return 1;
    }
    // Left out of the log, so the expected lists do not depend on how often the position is set.
    void SetPositionVectors(const oVector4&) override {}
    void SetRtpc(const char* name, float value) override {
      // std::to_string prints a float with six decimals, which is why the expected lists read
      // "0.250000".
      audio_->log.push_back(std::string("set ") + name + " " + std::to_string(value));
    }
    void StopAll() override { audio_->log.push_back("stop"); }
    // The sound is a member of the service and nothing is freed here, so a call made after the
    // release would still show in the log.
    void Release() override { audio_->log.push_back("release"); }

   private:
    SpinAudio* audio_;
  };
  // Of the service's creating calls this one alone returns an object; the others give null and log
  // nothing. The flags are logged too and appear as the 2 in "make gun_spin 2".
  IAudioObject* CreateAttachedAudioObjectInterface(const char* name, const GameObjectHandle&, const oStringA&,
                                                   uint32_t flags) override {
    log.push_back(std::string("make ") + name + " " + std::to_string(flags));
    return &sound;
  }
  bool IsReady() const override { return true; }
  bool IsShutDown() const override { return false; }
  AudioObject* CreateAudioObject(const oStringA&, uint32_t) override { return nullptr; }
  AudioObject* CreateAudioObject(const char*, uint32_t) override { return nullptr; }
  IAudioObject* CreateAudioObjectInterface(const char*, uint32_t) override { return nullptr; }
  AudioObject* CreateAttachedAudioObject(const oStringA&, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  AudioObject* CreateAttachedAudioObject(const char*, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  void DestroyAudioObject(AudioObject*) override {}
  AudioObject* GetGlobalAudioObject() override { return nullptr; }
  void SetState(const oSymbol&, const oSymbol&) override {}
  void SetState(const oStringA&, const oStringA&) override {}
  void SetState(const char*, const char*) override {}
  void SetGlobalRtpc(const oStringA&, float) override {}
  void SetGlobalRtpc(const char*, float) override {}
  void SetBusEffect(const oStringA&, uint32_t, const oStringA&) override {}
  void ClearBusEffect(const oStringA&, uint32_t) override {}
  void SetListenerUsesPlayerOrientation(bool) override {}
  oVector4 GetListenerPosition() const override { return oVector4::Zero(); }
  oVector4 GetListenerForward() const override { return oVector4::Zero(); }
  oVector4 GetListenerUp() const override { return oVector4::Zero(); }
  oVector4 GetListenerSide() const override { return oVector4::Zero(); }
  oVector4 GetListenerVelocity() const override { return oVector4::Zero(); }
  void PauseAudio() override {}
  void ResumeAudio() override {}

  // One object serves each request. Its constructor only stores the pointer, so it does not matter
  // that the log is declared after it.
  Sound sound{this};
  std::vector<std::string> log;
};

// A spin-up of 1 s up and 0.5 s down without delay, its spin sound's
// record at byte 40 naming the sound "gun_spin" and its loop
// "gun_spin_loop".
class WeaponSpinSoundTest : public ArenaDataTest {
 protected:
  // The base sets up the arena data first, as the span given to the gun comes from it.
  void SetUp() override {
    ArenaDataTest::SetUp();
    gun_.audio = &audio_;
    gun_.span = Span();
  }
  // The record holds two text references, the sound's name and then its event, with 0 for a
  // missing event. The record's own offset goes into word 10, which is byte 40, and 0 there means
  // no sound at all.
  const uint32_t* Block(bool withSound, bool withEvent = true) {
    const uint32_t record =
        ResourceArena::Get()->OffsetOf(Place({Text("gun_spin"), withEvent ? Text("gun_spin_loop") : 0u}));
    return Place({WeaponSpinUp::kClassKey, Bits(1.0f), Bits(0.5f), 0, 0, 0, 0, 0, 0, 0, withSound ? record : 0u});
  }
  // One frame: the level's list, then the sound's.
  void Frame(WeaponSpinUp& spin, float dt) {
    // The level has to be updated first, because the sound takes the level of the same frame: the
    // first held frame posts the loop and sets 0.25 at once.
    spin.Update(dt);
    spin.UpdateSound(dt);
  }
  Gun gun_;
  SpinAudio audio_;
};

// Held frames add 0.25 / 1 and released ones take off 0.125 / 0.5, so the level runs 0, 0.25, 0.5,
// 0.25, 0, 0, 0. The parameter is set in each frame, even at rest. The loop is posted before the
// first value above 0 and stopped before the first 0 after it, and neither is repeated.
TEST_F(WeaponSpinSoundTest, TheLoopStartsAsTheLevelLeavesZeroAndStopsWhenItIsBackAtZero) {
  WeaponSpinUp spin(&gun_, Block(true), 11);
  spin.Start();
  ASSERT_EQ(audio_.log, std::vector<std::string>{"make gun_spin 2"});
  // The creation is checked already; clearing the log leaves only what the frames do.
  audio_.log.clear();
  Frame(spin, 0.25f);  // at rest: the parameter only
  gun_.trigger = true;
  Frame(spin, 0.25f);
  Frame(spin, 0.25f);
  gun_.trigger = false;
  Frame(spin, 0.125f);  // 0.25
  Frame(spin, 0.125f);  // exactly 0
  Frame(spin, 0.125f);
  Frame(spin, 0.125f);
  const std::vector<std::string> expected = {"set gun_spin 0.000000", "post gun_spin_loop",    "set gun_spin 0.250000",
                                             "set gun_spin 0.500000", "set gun_spin 0.250000", "stop",
                                             "set gun_spin 0.000000", "set gun_spin 0.000000", "set gun_spin 0.000000"};
  EXPECT_EQ(audio_.log, expected);
  EXPECT_FALSE(spin.SoundPlaying());
  spin.Stop();
  // The loop had stopped by itself at level 0, so Stop has only the release left to log last.
  EXPECT_EQ(audio_.log.back(), "release");
}

TEST_F(WeaponSpinSoundTest, StopEndsAndReleasesAPlayingSoundAndARecordWithoutBothNamesMakesNone) {
  WeaponSpinUp spin(&gun_, Block(true), 11);
  spin.Start();
  gun_.trigger = true;
  Frame(spin, 0.5f);
  ASSERT_TRUE(spin.SoundPlaying());
  audio_.log.clear();
  spin.Stop();
  EXPECT_EQ(audio_.log, (std::vector<std::string>{"stop", "release"}));
  spin.UpdateSound(0.5f);
  EXPECT_EQ(audio_.log.size(), 2u) << "nothing is done on a released sound";

  struct Case {
    const char* name;
    bool withSound, withEvent;
    uint32_t words;
  };
  // Three ways to be left without a sound. In the last the data is complete, but with a count of
  // 10 words the block ends at byte 40, just before the record's offset, so the count alone must
  // keep that word from being read.
  const Case cases[] = {{"no record", false, true, 11},
                        {"no event name", true, false, 11},
                        {"a block ending before byte 40", true, true, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    audio_.log.clear();
    WeaponSpinUp silent(&gun_, Block(c.withSound, c.withEvent), c.words);
    silent.Start();
    Frame(silent, 0.5f);
    silent.Stop();
    EXPECT_TRUE(audio_.log.empty());
    EXPECT_FLOAT_EQ(silent.Level(), 0.5f) << "the level still rises";
  }
}

// The last word, byte 32, is 0 here. The rig is not ready, which the readiness check reports, but
// a spin-up started all the same still counts: 0.5 s of 1 s gives 0.5.
TEST(WeaponSpinUp, ANotReadyRigIsReportedAndWithoutByte32TheStatusIsLeftAlone) {
  Gun gun;
  const uint32_t block[9] = {WeaponSpinUp::kClassKey, Bits(1.0f), Bits(1.0f), 0, 0, 0, 0, 0, 0};
  gun.rig.ready = false;
  WeaponSpinUp spin(&gun, block, 9);
  ReadinessReporter reporter(true);
  EXPECT_FALSE(spin.IsReadyToStart(reporter));
  gun.trigger = true;
  spin.Start();
  spin.Update(0.5f);
  // Without byte 32 the status bit is left alone.
  EXPECT_FALSE(gun.TestStatusFlags(HardpointStatusFlags::kSpinUp));
  EXPECT_FLOAT_EQ(spin.Level(), 0.5f);
  spin.Stop();
}

// With hostileOnly set, a standing of -80 or lower is needed, so -80 fires and -79.9 does not.
// FLT_MAX stands for no standing and, being far above the limit, counts as not hostile; it is
// ignored when hostileOnly is off. Fire state 1 holds the trigger back whatever the rest says,
// while state 3 does not.
TEST(AutoFire, TheHostileThresholdAndFireStateOneDecideTheTrigger) {
  struct Case {
    const char* name;
    bool condition;
    int32_t fireState;
    bool hostileOnly;
    float standing;
    bool fires;
  };
  const Case cases[] = {
      {"any target", true, 0, false, FLT_MAX, true},   {"no condition", false, 0, false, -100.0f, false},
      {"hostile at -80", true, 0, true, -80.0f, true}, {"not at -79.9", true, 0, true, -79.9f, false},
      {"no standing", true, 0, true, FLT_MAX, false},  {"fire state 1", true, 1, false, -100.0f, false},
      {"fire state 3", true, 3, true, -90.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AutoFire::Wanted(c.condition, c.fireState, c.hostileOnly, FactionRelation(c.standing)), c.fires);
  }
}

TEST(AutoFire, WhenAimedWaitsForTheOnTargetFlagAndStartAndStopSwitchAutomaticFire) {
  const uint32_t block[2] = {AutoFireWhenAimed::kClassKey, 0};
  Gun gun;
  {
    // Three updates log three trigger values: false before the aim is on target, true once it is,
    // and false again under fire state 1 although the aim is still on. Start and Stop add the two
    // automatic entries, not trigger ones.
    AutoFireWhenAimed aimed(&gun, block, 2);
    aimed.Start();
    aimed.Update(0.1f);
    gun.aim.onTarget = true;
    aimed.Update(0.1f);
    gun.fireState = 1;
    aimed.Update(0.1f);
    aimed.Stop();
  }
  EXPECT_EQ(gun.triggers, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(gun.automatic, (std::vector<bool>{true, false}));
  // Targetted needs a live target, which an empty handle is not.
  Gun other;
  // The on-target flag is set on purpose: the trigger must still be false, which shows that this
  // activity goes by the target and not by the aim.
  other.aim.onTarget = true;
  AutoFireWhenTargetted targetted(&other, block, 2);
  targetted.Update(0.1f);
  EXPECT_EQ(other.triggers, std::vector<bool>{false});
}

// Whichever of half-angle and radius is 0 follows from the other and the distance. Radius 20 at
// 1000 gives a slope of 20 / 1000 = 0.02; 10 degrees at 500 gives a radius of 500 · tan 10° =
// 88.163. Without a distance the radius stays 0, and the slope still comes from the angle.
TEST(StraightAheadTarget, TheConeAndCylinderFromTheParameters) {
  struct Case {
    const char* name;
    float halfAngle, radius, distance;
    float slope, radiusOut;
  };
  const Case cases[] = {
      {"half-angle 0, radius 20, distance 1000", 0.0f, 20.0f, 1000.0f, 0.02f, 20.0f},
      {"half-angle 10, radius 0, distance 500", 10.0f, 0.0f, 500.0f, std::tan(10.0f * 3.14159265f / 180.0f), 88.16349f},
      {"no distance", 5.0f, 0.0f, 0.0f, std::tan(5.0f * 3.14159265f / 180.0f), 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const StraightAheadTarget::Cone cone = StraightAheadTarget::MakeCone(c.halfAngle, c.radius, c.distance);
    EXPECT_NEAR(cone.slope, c.slope, 1e-6f);
    EXPECT_NEAR(cone.radius, c.radiusOut, 1e-3f);
  }
}

// A point has to pass both the slope and the radius, and lie ahead. tan 5° is about 0.0875: 10 /
// 100 = 0.1 fails it even with a radius of 50, while 10 / 200 = 0.05 passes. The radius is a
// strict limit, so 10 aside fails against 10 and passes against 11. For the point behind, 0.001 /
// -50 is negative and below the slope, so the ratio alone would let it in.
TEST(StraightAheadTarget, TheInConeTest) {
  const float slope5 = std::tan(5.0f * 3.14159265f / 180.0f);
  struct Case {
    const char* name;
    oVector4 v;
    float radius;
    bool inside;
  };
  const Case cases[] = {
      {"100 ahead, 10 aside: 0.1 above tan 5", oVector4(10.0f, 0.0f, 100.0f, 0.0f), 50.0f, false},
      {"200 ahead, 10 aside, radius 11", oVector4(0.0f, 10.0f, 200.0f, 0.0f), 11.0f, true},
      {"200 ahead, 10 aside, radius 10", oVector4(0.0f, 10.0f, 200.0f, 0.0f), 10.0f, false},
      {"behind", oVector4(0.001f, 0.0f, -50.0f, 0.0f), 50.0f, false},
      {"at z 0", oVector4(0.001f, 0.0f, 0.0f, 0.0f), 50.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StraightAheadTarget::InConeWith(c.v, slope5, c.radius), c.inside);
  }
}

TEST(StraightAheadTarget, WithNoTargetQualifyingTheWeaponsTargetIsClearedEveryFrame) {
  const uint32_t block[6] = {StraightAheadTarget::kClassKey, Bits(5.0f), Bits(20.0f), 0, 0, 0};
  Gun gun;
  StraightAheadTarget activity(&gun, block, 6);
  EXPECT_NEAR(activity.GetCone().slope, std::tan(5.0f * 3.14159265f / 180.0f), 1e-6f);
  activity.Update(0.1f);
  activity.Update(0.1f);
  // The fake counts the writes, so clearing a target that is already empty still shows: one write
  // per update.
  EXPECT_EQ(gun.targetsSet, 2);
  EXPECT_FALSE(gun.aim.target.IsSet());
  // A folded hardpoint leaves the target alone.
  gun.deploy = kDeployFolded;
  // The count, not the empty target, shows that a folded hardpoint skips the write.
  activity.Update(0.1f);
  EXPECT_EQ(gun.targetsSet, 2);
}

// The cone is 10 degrees times the signal, kept between 2 and 15: signal 0.1 gives 1, raised to 2;
// 1 gives 10; 5 gives 50, cut to 15.
TEST(LockOn, TheConeWidensWithTheSignalBetweenItsLimits) {
  const LockOnData data{10.0f, 2.0f, 15.0f, 2.0f, 1};
  const float cases[][2] = {{0.1f, 2.0f}, {1.0f, 10.0f}, {5.0f, 15.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c[0]);
    EXPECT_FLOAT_EQ(LockOn::ConeDegrees(data, c[0]), c[1]);
  }
}

// Each frame in the cone adds 0.5 s / 2 s = 0.25, and the lock is complete at 1. What happens
// outside the cone depends on the locked flag and not on the progress: at 0.5 a complete lock goes
// on decaying and still counts, while an incomplete one falls to 0 in a single frame.
TEST(LockOn, ALockBuildsOverTheLockTimeAndACompleteOneDecaysWhileAnIncompleteOneDrops) {
  LockOn::Lock lock;
  for (int frame = 1; frame <= 4; ++frame) {
    LockOn::Advance(&lock, true, 0.5f, 2.0f);
    EXPECT_EQ(lock.locked, frame == 4) << frame;
  }
  EXPECT_FLOAT_EQ(lock.progress, 1.0f);
  // Out of the cone: 0.25 a frame, still locked until 0.
  for (int frame = 1; frame <= 4; ++frame) {
    LockOn::Advance(&lock, false, 0.5f, 2.0f);
    EXPECT_FLOAT_EQ(lock.progress, 1.0f - 0.25f * frame);
    EXPECT_EQ(lock.locked, frame < 4) << frame;
  }
  // An incomplete lock drops to 0 at once.
  LockOn::Advance(&lock, true, 0.5f, 2.0f);
  // The decay above ended at 0 with the flag cleared, so these two frames build a new, incomplete
  // lock of 0.5.
  LockOn::Advance(&lock, true, 0.5f, 2.0f);
  ASSERT_FLOAT_EQ(lock.progress, 0.5f);
  LockOn::Advance(&lock, false, 0.5f, 2.0f);
  EXPECT_FLOAT_EQ(lock.progress, 0.0f);
  EXPECT_FALSE(lock.locked);
}

TEST(LockOn, WithoutLockDataOrATargetTheWeaponHoldsNoLock) {
  const uint32_t block[1] = {LockOn::kClassKey};
  Gun gun;
  LockOn lock(&gun, block, 1);
  ReadinessReporter reporter;
  EXPECT_TRUE(lock.IsReadyToStart(reporter));
  lock.Start();  // the gun has no ammunition item: no lock data
  gun.aim.onTarget = true;
  lock.Update(0.5f);
  EXPECT_FLOAT_EQ(lock.GetLock().progress, 0.0f);
  EXPECT_TRUE(gun.aim.onTarget);  // untouched without lock data
  const LockOnData data{10.0f, 2.0f, 15.0f, 2.0f, 1};
  // The gun still has no target, so with lock data present the update must clear the on-target
  // flag and the aim level. The single counted write also shows that the earlier update, without
  // data, set no target.
  lock.SetLockData(&data);
  lock.Update(0.5f);
  EXPECT_FALSE(gun.aim.onTarget);
  EXPECT_FLOAT_EQ(gun.aim.aimLevel, 0.0f);
  EXPECT_EQ(gun.targetsSet, 1);
  lock.Stop();
}

TEST(TargetingActivities, EachKeyIsItsLowerCaseNameHashAndIsRegistered) {
  struct Row {
    const char* name;
    uint32_t key;
  };
  const Row rows[] = {{AutoFireWhenAimed::kClassName, AutoFireWhenAimed::kClassKey},
                      {AutoFireWhenTargetted::kClassName, AutoFireWhenTargetted::kClassKey},
                      {LockOn::kClassName, LockOn::kClassKey},
                      {StraightAheadTarget::kClassName, StraightAheadTarget::kClassKey},
                      {WeaponSpinUp::kClassName, WeaponSpinUp::kClassKey}};
  // The registry is global, so the activities are registered before the lookups and taken out
  // again at the end. The loop uses EXPECT and not ASSERT, so a failing row cannot return early
  // and skip the unregistering.
  RegisterFiringActivities();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(ClassKeyOf(row.name), row.key);
    EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, row.key), nullptr);
  }
  UnregisterFiringActivities();
}

}  // namespace targeting_activities_test
