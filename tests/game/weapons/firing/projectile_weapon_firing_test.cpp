/*
 * Runs the projectile, beam and missile firing activities against one fake hardpoint and checks
 * which gate holds a shot back, what it costs and which status bit it raises. The fake answers the
 * services the activities look up and records what they do to it in plain counters and lists. The
 * fixture writes a small item pack and builds the item database, after which a test sets up the
 * hardpoint, makes an activity from a few data words, calls Update and reads the counters. Tests
 * that need a fresh start assign a new hardpoint over the old one, then set its item again. The
 * last test works on the factory registry alone.
 */
#include "game/weapons/firing/projectile_weapon_firing.h"

#include "game/weapons/firing/beam_weapon_firing.h"
#include "game/weapons/firing/missile_weapon_firing.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/damage_effect_targets.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "src/core/app/factory_registry.h"
#include "tests/game/weapons/weapon_items.h"

namespace projectile_weapon_firing_test {

using namespace weapon_items_test;
using namespace ModuleItemLayout;
using namespace WeaponLayout;

// The hardpoint object's services as the activity finds them: the
// hardpoint, weapon, magazine, emitter, power, module and malfunctions.
class Hardpoint final : public IActivityOwner,
                        public IHardpoint,
                        public IWeaponControl,
                        public IMagazine,
                        public IMunitionEmitter,
                        public IPowerConsumer,
                        public IModule,
                        public IModuleHealth,
                        public IMalfunctions,
                        public IAmmoConsumer,
                        public IModuleActivation {
 public:
  // IActivityOwner.
  GameObject* GetGameObject() const override { return nullptr; }
  // The lookup is const while the services change the object, hence the const_cast. Each answer is
  // cast to its own base first, since the bases have different addresses and the caller gets only
  // a void pointer.
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<Hardpoint*>(this);
    if (id == InterfaceIdFor<IHardpoint>()) return static_cast<IHardpoint*>(self);
    if (id == InterfaceIdFor<IWeaponControl>()) return static_cast<IWeaponControl*>(self);
    if (id == InterfaceIdFor<IMagazine>()) return static_cast<IMagazine*>(self);
    if (id == InterfaceIdFor<IMunitionEmitter>()) return static_cast<IMunitionEmitter*>(self);
    if (id == InterfaceIdFor<IPowerConsumer>()) return static_cast<IPowerConsumer*>(self);
    if (id == InterfaceIdFor<IModule>()) return static_cast<IModule*>(self);
    if (id == InterfaceIdFor<IModuleHealth>()) return static_cast<IModuleHealth*>(self);
    // The one service that can be absent: unless a test sets hasMalfunctions, the lookup falls
    // through to null.
    if (id == InterfaceIdFor<IMalfunctions>() && hasMalfunctions) return static_cast<IMalfunctions*>(self);
    if (id == InterfaceIdFor<IAmmoConsumer>()) return static_cast<IAmmoConsumer*>(self);
    if (id == InterfaceIdFor<IModuleActivation>()) return static_cast<IModuleActivation*>(self);
    return nullptr;
  }
  // IHardpoint.
  bool HasItem() const override { return !item.IsEmpty(); }
  bool IsEnabled() const override { return enabled; }
  void SetStatusFlags(uint32_t bits) override { status |= bits; }
  void ClearStatusFlags(uint32_t bits) override { status &= ~bits; }
  bool IsLineOfFireBlocked() const override {
    // Counting the calls lets a test see how often the line is tested; the method is const, so the
    // counter is mutable.
    ++lineTests;
    return blocked;
  }
  // IWeaponControl.
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return points; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void FireShot() override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  void SetFireState(int32_t) override {}
  int32_t GetFireState() const override { return 0; }
  bool IsReady() const override { return ready; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return 0; }
  bool TestWeaponFlags() const override { return false; }
  void UseRound() override {}
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override {}
  void SetFiring(bool on) override { firing = on; }
  bool GetFiring() const override { return firing; }
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float seconds) override { interval = seconds; }
  float ShotInterval() const override { return interval; }
  AimBlock& Aim() override { return aim; }
  // IMagazine.
  int32_t RoundsLoaded() const override { return rounds; }
  int32_t ClipSize() const override { return 4; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t value) override { rounds = value; }
  // IMunitionEmitter.
  void FireVolley() override { ++volleys; }
  // Firing and launching only count. No round is taken, so rounds stays as the test set it however
  // many shots go out.
  void LaunchMunitions() override { ++launches; }
  void FireSingle(float) override { ++pulses; }
  // Identifiers start at 1 and rise by one, so beams is both the last identifier given and the
  // number of beams started.
  int32_t StartBeam(float) override { return ++beams; }
  void StopBeam(int32_t id) override { stopped.push_back(id); }
  void ShotOrientation(oMatrix44*) const override {}
  // IPowerConsumer.
  float Draw() const override { return 0.0f; }
  float BaseDraw() const override { return 0.0f; }
  PowerConsumerLink& Link() override { return link; }
  // Strictly more is needed: a charge of 4 does not cover an amount of 4.
  bool HasCharge(float amount) const override { return charge > amount; }
  bool ConsumeEnergy(float amount) override {
    // A refused payment leaves the charge untouched; a charge of 3 asked for 4 stays 3, while 10
    // asked for 4 becomes 6.
    if (!(charge > amount)) return false;
    charge -= amount;
    return true;
  }
  // IModule, IModuleHealth, IMalfunctions, IAmmoConsumer.
  ItemHandle GetItem() const override { return item; }
  float GetRepairNeeded() const override { return 0.0f; }
  void Repair(float) override {}
  void RepairFully() override {}
  bool IsMalfunctioning() const override { return malfunctioning; }
  // Records the kind asked for and gives the answer the test chose; true makes the activity
  // abandon the shot.
  bool RollMalfunctions(uint32_t kind, float, bool) override {
    rolled.push_back(kind);
    return rollAbandons;
  }
  ItemHandle GetAmmunition() const override { return ammunition; }
  void SetAmmunition(const ItemHandle& value) override { ammunition = value; }
  // IModuleActivation: the trigger is active while held and nothing blocks.
  bool DeploysBySelf() const override { return false; }
  bool GetEnabledByte() const override { return false; }
  void SetTrigger(bool on) override { trigger = on; }
  bool GetTrigger() const override { return trigger; }
  // Any raised status bit makes this false even with the trigger held, so a bit the activity
  // raises shows up in its next question.
  bool IsFiring() const override { return trigger && status == 0; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t GetDeployState() const override { return kDeployActive; }
  int32_t WeaponCategory() const override { return 0; }
  float WeaponRange() const override { return 0.0f; }

  ItemHandle item, ammunition;
  uint32_t status = 0;
  bool blocked = false;
  mutable int lineTests = 0;
  uint32_t points = 2;
  bool ready = true;
  // Starts true so that a test can see the activity clear it.
  bool firing = true;
  // Negative until SetShotInterval is called, so a test can tell an interval never set from one
  // that was.
  float interval = -1.0f;
  AimBlock aim;
  int32_t rounds = 4;
  int volleys = 0;
  int pulses = 0;
  int launches = 0;
  bool enabled = true;
  int beams = 0;
  std::vector<int32_t> stopped;
  bool trigger = true;
  float charge = 10.0f;
  PowerConsumerLink link;
  bool hasMalfunctions = false;
  bool malfunctioning = false;
  bool rollAbandons = false;  // the use roll's answer
  std::vector<uint32_t> rolled;
};

// Supplies the item database, the fake hardpoint and the data words to the projectile and missile
// tests, and to the beam tests through a derived fixture.
class ProjectileWeaponFiringTest : public items_test::ItemWorld {
 protected:
  void SetUp() override {
    ItemWorld::SetUp();
    // The clip value decides whether rounds matter: the gun with 4 needs loaded rounds, the gun
    // with 0 fires without any. Both cost 4 energy a shot.
    auto gun = [](const std::string& name, uint32_t clip) {
      return ItemWith(
          name, {{kWeaponRecord,
                  WeaponRecord({{kRefireDelay, F32(5)}, {kLaunchEnergy, F32(4)}, {kUsesAmmunition, U16(clip)}})}});
    };
    // The items differ just where a gate looks. Pulse and Beam part on the continuous word, Duds
    // lack the projectile record that Slugs have, and Seekers are Missiles with the word at offset
    // 12 set, which makes the launch wait for a target.
    const std::string pack =
        gun("ClipGun", 4) + gun("FreeGun", 0) +
        ItemWith("Pulse", {{kWeaponRecord, WeaponRecord({{kLaunchEnergy, F32(2)}})}}) +
        ItemWith("Beam", {{kWeaponRecord, WeaponRecord({{kLaunchEnergy, F32(10)}, {kContinuous, U32(1)}})}}) +
        ItemWith("Slugs", {{kAmmunitionRecord,
                            Record(kAmmoRecordBytes, {{kAmmoProjectileRecord, Record(kProjectileRecordBytes, {})}})}}) +
        ItemWith("Duds", {{kAmmunitionRecord, Record(kAmmoRecordBytes, {})}}) +
        ItemWith("Missiles", {{kAmmunitionRecord,
                               Record(kAmmoRecordBytes, {{kAmmoGuidedRecord, Record(kGuidedRecordBytes, {})}})}}) +
        ItemWith("Seekers",
                 {{kAmmunitionRecord,
                   Record(kAmmoRecordBytes, {{kAmmoGuidedRecord, Record(kGuidedRecordBytes, {{12, U32(1)}})}})}});
    // The pack has to be written before Build, or the lookups below would not find these items.
    WritePack("Win32/Items/Modules_Instance", items_test::Pack(pack));
    ASSERT_NO_FATAL_FAILURE(Build());
    hardpoint_.item = database_->FindItem("ClipGun");
    hardpoint_.ammunition = database_->FindItem("Slugs");
  }
  void TearDown() override {
    // The handles refer to items of the fixture's database, so they are emptied before the base
    // class takes that down.
    hardpoint_.item = ItemHandle();
    hardpoint_.ammunition = ItemHandle();
    ItemWorld::TearDown();
  }
  // A firing activity whose line-of-fire recheck interval is `recheck`.
  std::unique_ptr<ProjectileWeaponFiring> Firing(float recheck) {
    // The data block is made of 32-bit words, so the interval goes in as its bit pattern: 0.5f is
    // stored as 0x3F000000. This activity has it in the third word.
    uint32_t bits = 0;
    std::memcpy(&bits, &recheck, 4);
    block_[0] = ProjectileWeaponFiring::kClassKey;
    block_[1] = 0;
    block_[2] = bits;
    // The words sit in a fixture member, so they stay in place while the activity lives, but the
    // next call overwrites them.
    return std::make_unique<ProjectileWeaponFiring>(&hardpoint_, block_, 3);
  }

  // Activities hold a pointer to this object. Assigning a new Hardpoint to it changes its contents
  // and not its address, so that pointer stays good.
  Hardpoint hardpoint_;
  uint32_t block_[3] = {};
};

// Each case shuts one gate and runs a single frame. The charge left over shows the order of the
// gates: an empty clip, a weapon not ready or a missing projectile leaves all 10, so they come
// before the payment, while a blocked line or an abandoned roll ends at 10 - 4 = 6, after it.
TEST_F(ProjectileWeaponFiringTest, EachGateHoldsTheShotBackAndSaysWhy) {
  struct Case {
    const char* name;
    uint32_t points;
    const char* gun;
    const char* ammunition;
    int32_t rounds;
    float charge;
    bool blocked, ready, malfunctioning, abandons;
    int volleys;
    uint32_t status;
    float interval;
    float charge_after;
  } cases[] = {
      {"fires", 2, "ClipGun", "Slugs", 4, 10, false, true, false, false, 1, 0, 0.1f, 6},
      {"no firing points", 0, "ClipGun", "Slugs", 4, 10, false, true, false, false, 0, 0, -1.0f, 10},
      {"no clip, no rounds asked", 1, "FreeGun", "Slugs", 0, 10, false, true, false, false, 1, 0, 0.2f, 6},
      {"empty clip draws nothing", 2, "ClipGun", "Slugs", 0, 10, false, true, false, false, 0, 0, 0.1f, 10},
      {"too little energy", 2, "ClipGun", "Slugs", 4, 3, false, true, false, false, 0, 2, 0.1f, 3},
      {"line of fire blocked", 2, "ClipGun", "Slugs", 4, 10, true, true, false, false, 0, 8, 0.1f, 6},
      {"not ready", 2, "ClipGun", "Slugs", 4, 10, false, false, false, false, 0, 0, 0.1f, 10},
      {"no projectile", 2, "ClipGun", "Duds", 4, 10, false, true, false, false, 0, 0, 0.1f, 10},
      {"a use malfunction that abandons the shot", 2, "ClipGun", "Slugs", 4, 10, false, true, false, true, 0, 0, 0.1f,
       6},
      {"malfunctioning, the roll lets it fire", 2, "ClipGun", "Slugs", 4, 10, false, true, true, false, 1, 0, 0.1f, 6},
  };
  // The expected intervals follow 1 / (5 x firing points), 5 being the guns' kRefireDelay value:
  // 0.1 for two points and 0.2 for one. The interval is set even when the shot is held back,
  // except with no firing points, where it keeps its -1.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh object clears the counters, status bits and charge left by the case before.
    hardpoint_ = Hardpoint();
    hardpoint_.item = database_->FindItem(c.gun);
    hardpoint_.ammunition = database_->FindItem(c.ammunition);
    hardpoint_.points = c.points;
    hardpoint_.rounds = c.rounds;
    hardpoint_.charge = c.charge;
    hardpoint_.blocked = c.blocked;
    hardpoint_.ready = c.ready;
    // The service is present in all cases, so the roll is reached whenever the earlier gates let
    // the shot through.
    hardpoint_.hasMalfunctions = true;
    hardpoint_.malfunctioning = c.malfunctioning;
    hardpoint_.rollAbandons = c.abandons;
    auto firing = Firing(0.5f);
    // Update answers false whether or not a shot went out, so the outcome has to be read from the
    // hardpoint.
    EXPECT_FALSE(firing->Update(0.016f));
    EXPECT_EQ(hardpoint_.volleys, c.volleys);
    // Only two cases raise a bit: 2 for too little energy and 8 for a blocked line. The other
    // gates hold the shot back silently.
    EXPECT_EQ(hardpoint_.status, c.status);
    EXPECT_NEAR(hardpoint_.interval, c.interval, 1e-6f);
    EXPECT_FLOAT_EQ(hardpoint_.charge, c.charge_after);
    // With no firing points the flag is left unchecked; in that case the activity does not even
    // set the interval.
    if (c.points > 0) {
      EXPECT_FALSE(hardpoint_.firing) << "the shot-fired flag is cleared each frame";
    }
  }
}

TEST_F(ProjectileWeaponFiringTest, TheLineOfFireIsTestedOncePerRecheckInterval) {
  hardpoint_.blocked = true;
  // Each attempt costs 4 and the test runs up to 25 frames, so it may spend 100. The default
  // charge of 10 would run out after two attempts and hide what is tested here.
  hardpoint_.charge = 1000.0f;
  auto firing = Firing(0.5f);
  firing->Update(0.1f);
  EXPECT_EQ(hardpoint_.lineTests, 1);
  EXPECT_EQ(hardpoint_.status, HardpointStatusFlags::kLineOfFire);
  EXPECT_EQ(hardpoint_.volleys, 0);
  hardpoint_.blocked = false;
  // Within the interval: not tested again, and the bit stays raised.
  for (int i = 0; i < 4; ++i) firing->Update(0.1f);
  EXPECT_EQ(hardpoint_.lineTests, 1);
  EXPECT_EQ(hardpoint_.status, HardpointStatusFlags::kLineOfFire);
  // All four frames fired with the bit still raised, so the bit only reports; what holds a shot
  // back is a test that finds the line blocked.
  EXPECT_EQ(hardpoint_.volleys, 4);
  // The interval has run out: the bit is cleared and the next attempt tests.
  for (int i = 0; i < 20 && hardpoint_.lineTests == 1; ++i) firing->Update(0.1f);
  // The loop stops at the second test and does not fix its frame, since steps of 0.1f do not add
  // up to exactly 0.5f.
  EXPECT_EQ(hardpoint_.lineTests, 2);
  // The line is free by now, so the second test does not raise the bit again.
  EXPECT_EQ(hardpoint_.status, 0u);
}

TEST_F(ProjectileWeaponFiringTest, WithoutMalfunctionsTheRollIsSkipped) {
  hardpoint_.hasMalfunctions = true;
  auto rolled = Firing(0.5f);
  rolled->Update(0.016f);
  // One attempt makes exactly one roll, of the use kind.
  EXPECT_EQ(hardpoint_.rolled, std::vector<uint32_t>{IMalfunctions::kUse});
  // The new object has no malfunction service. A second activity is made after the reset, so it
  // meets that state whenever it does its lookup.
  hardpoint_ = Hardpoint();
  hardpoint_.item = database_->FindItem("ClipGun");
  hardpoint_.ammunition = database_->FindItem("Slugs");
  auto unrolled = Firing(0.5f);
  unrolled->Update(0.016f);
  EXPECT_TRUE(hardpoint_.rolled.empty());
  // The missing service does not count as a refusal: the shot still goes out.
  EXPECT_EQ(hardpoint_.volleys, 1);
}

// Uses the same items and hardpoint, with a block laid out for the beam activity.
class BeamWeaponFiringTest : public ProjectileWeaponFiringTest {
 protected:
  // Replaces the hardpoint's whole state, so counters and identifiers start over, and an activity
  // from an earlier call should have no beam running by then. No ammunition is set, as beams fire
  // without it.
  std::unique_ptr<BeamWeaponFiring> Beam(const char* item, float charge, float recheck = 0.5f) {
    hardpoint_ = Hardpoint();
    hardpoint_.item = database_->FindItem(item);
    hardpoint_.charge = charge;
    // The interval is in the second word here and the block is two words long; the projectile
    // activity has it in the third of three.
    std::memcpy(&block_[1], &recheck, 4);
    block_[0] = BeamWeaponFiring::kClassKey;
    return std::make_unique<BeamWeaponFiring>(&hardpoint_, block_, 2);
  }
};

// The two cases stand on either side of the limit for a cost of 2. A charge of 4.0, exactly twice
// the cost, is refused and stays whole, while 4.2 fires.
TEST_F(BeamWeaponFiringTest, APulseNeedsMoreThanTwicePlusAFifthOfItsCost) {
  struct Case {
    float charge;
    int pulses;
    float after;
    uint32_t status;
  } cases[] = {{4.0f, 0, 4.0f, HardpointStatusFlags::kEnergy}, {4.2f, 1, 2.2f, 0}};
  for (const Case& c : cases) {
    auto firing = Beam("Pulse", c.charge);
    firing->Update(0.02f);
    EXPECT_EQ(hardpoint_.pulses, c.pulses) << c.charge;
    // The reserve is only checked, not spent: the pulse takes its cost once, 4.2 - 2 = 2.2.
    EXPECT_NEAR(hardpoint_.charge, c.after, 1e-5f) << c.charge;
    EXPECT_EQ(hardpoint_.status, c.status) << c.charge;
    // An item without the continuous word goes through FireSingle and never starts a beam.
    EXPECT_EQ(hardpoint_.beams, 0);
  }
}

// The item costs 10 a second, so a frame of 0.02 costs 0.2. Starting needs a reserve above that,
// while keeping the beam on needs only the frame's own cost.
TEST_F(BeamWeaponFiringTest, ABeamStartsOnTheFirstFramesEnergyAndPaysEachFrameUntilItEnds) {
  auto low = Beam("Beam", 0.405f);  // needs above 2.05 x 10 x 0.02 = 0.41
  low->Update(0.02f);
  EXPECT_FALSE(low->BeamOn());
  EXPECT_EQ(hardpoint_.status, HardpointStatusFlags::kEnergy);

  // This call also resets the hardpoint, so the energy bit raised above is gone.
  auto beam = Beam("Beam", 0.5f);
  beam->Update(0.02f);
  ASSERT_TRUE(beam->BeamOn());
  EXPECT_EQ(beam->BeamId(), 1);
  // The starting frame is paid like any other: 0.5 - 0.2 = 0.3.
  EXPECT_NEAR(hardpoint_.charge, 0.3f, 1e-5f);
  // The charge of 0.3 is below the 0.41 needed to start, yet the beam goes on, because a running
  // beam is not held to the starting reserve.
  beam->Update(0.02f);
  EXPECT_NEAR(hardpoint_.charge, 0.1f, 1e-5f);  // 0.2 a frame
  EXPECT_TRUE(beam->BeamOn());
  beam->Update(0.02f);  // 0.1 cannot pay 0.2
  EXPECT_FALSE(beam->BeamOn());
  // The beam is stopped by the identifier StartBeam gave it.
  EXPECT_EQ(hardpoint_.stopped, std::vector<int32_t>{1});
  EXPECT_EQ(hardpoint_.status, HardpointStatusFlags::kEnergy);
}

// The trigger is released and the item taken away in the same frame. Had the activity looked for
// the item first and given up without one, the beam would have stayed on.
TEST_F(BeamWeaponFiringTest, ReleasingTheTriggerEndsTheBeamBeforeTheItemIsAskedFor) {
  auto beam = Beam("Beam", 100.0f);
  beam->Update(0.02f);
  ASSERT_TRUE(beam->BeamOn());
  hardpoint_.trigger = false;
  hardpoint_.item = ItemHandle();
  beam->Update(0.02f);
  EXPECT_FALSE(beam->BeamOn());
  EXPECT_EQ(hardpoint_.stopped, std::vector<int32_t>{1});
  // Letting go is no refusal, so no status bit is raised.
  EXPECT_EQ(hardpoint_.status, 0u);
}

// A charge of 100 covers the 0.2 a frame many times over, so only the line of fire or the call to
// Stop can end these beams.
TEST_F(BeamWeaponFiringTest, ABlockedLineEndsTheBeamAtTheNextRecheckAndStoppingEndsItToo) {
  auto beam = Beam("Beam", 100.0f, 0.1f);
  beam->Update(0.02f);  // the first attempt tests the line
  ASSERT_TRUE(beam->BeamOn());
  EXPECT_EQ(hardpoint_.lineTests, 1);
  // The beam does not notice this at once; it is seen when the 0.1 interval has run out, some
  // frames of 0.02 later.
  hardpoint_.blocked = true;
  // The bound keeps the test from hanging if the beam never ends.
  for (int i = 0; i < 20 && beam->BeamOn(); ++i) beam->Update(0.02f);
  EXPECT_FALSE(beam->BeamOn());
  // One test at the start and one at the recheck, none in the frames between.
  EXPECT_EQ(hardpoint_.lineTests, 2);
  EXPECT_EQ(hardpoint_.status, HardpointStatusFlags::kLineOfFire);
  EXPECT_EQ(hardpoint_.stopped, std::vector<int32_t>{1});

  // The reset empties the stopped list and starts identifiers at 1 again, so the 1 expected below
  // belongs to this beam.
  auto held = Beam("Beam", 100.0f);
  held->Update(0.02f);
  ASSERT_TRUE(held->BeamOn());
  held->Stop();
  EXPECT_FALSE(held->BeamOn());
  EXPECT_EQ(hardpoint_.stopped, std::vector<int32_t>{1});
  // Destroying the activity must not stop the beam a second time, as Stop has already ended it.
  held.reset();  // stopped once only
  EXPECT_EQ(hardpoint_.stopped.size(), 1u);
}

// Besides the launch, each case checks whether the activity holds munition data after the frame.
// It holds none without a guided record, with launching disabled or with no firing points; it does
// hold it when a target, a round or a free line is what is lacking.
TEST_F(ProjectileWeaponFiringTest, AMissileLaunchesOnlyWhenEveryGateIsOpen) {
  struct Case {
    const char* name;
    const char* ammunition;
    uint32_t points;
    bool enabled;
    int32_t rounds;
    bool blocked;
    int launches;
    bool holds;
  } cases[] = {
      {"launches", "Missiles", 1, true, 4, false, 1, true},
      {"needs a target it does not have", "Seekers", 1, true, 4, false, 0, true},
      {"no munition record", "Slugs", 1, true, 4, false, 0, false},
      {"launch not enabled", "Missiles", 1, false, 4, false, 0, false},
      {"no firing points", "Missiles", 0, true, 4, false, 0, false},
      {"empty clip", "Missiles", 1, true, 0, false, 0, true},
      {"line of fire blocked", "Missiles", 1, true, 4, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hardpoint_ = Hardpoint();
    hardpoint_.item = database_->FindItem("ClipGun");
    hardpoint_.ammunition = database_->FindItem(c.ammunition);
    hardpoint_.points = c.points;
    hardpoint_.enabled = c.enabled;
    hardpoint_.rounds = c.rounds;
    hardpoint_.blocked = c.blocked;
    const float recheck = 0.5f;
    // Only the interval is filled in. The key word stays zero, which does not matter here because
    // the activity is built directly and not through the factory.
    std::memcpy(&block_[1], &recheck, 4);
    // Lives on the stack, so it is gone before the next case replaces the hardpoint.
    MissileWeaponFiring firing(&hardpoint_, block_, 2);
    firing.Update(0.016f);
    EXPECT_EQ(hardpoint_.launches, c.launches);
    EXPECT_EQ(firing.HoldsMunitionData(), c.holds);
    // The gun's record has a launch energy of 4, yet the charge stays at 10 even when the missile
    // goes out.
    EXPECT_EQ(hardpoint_.charge, 10.0f) << "missiles draw no energy";
    if (c.blocked) {
      EXPECT_EQ(hardpoint_.status, HardpointStatusFlags::kLineOfFire);
    }
  }
}

// Needs no items, so it runs without the fixture.
TEST(FiringActivities, TheFactoryKeyIsTheLowerCaseNameHashAndThePoolGrowsPastItsBlock) {
  EXPECT_EQ(ClassKeyOf("ProjectileWeaponFiring"), ProjectileWeaponFiring::kClassKey);
  EXPECT_EQ(ClassKeyOf("BeamWeaponFiring"), BeamWeaponFiring::kClassKey);
  EXPECT_EQ(ClassKeyOf("MissileWeaponFiring"), MissileWeaponFiring::kClassKey);
  // The registry is global and outlives the test, so the registration is undone at the end.
  RegisterFiringActivities();
  EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, BeamWeaponFiring::kClassKey), nullptr);
  EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, MissileWeaponFiring::kClassKey), nullptr);
  // The cast is unchecked and relies on the key leading to an activity factory.
  auto* factory =
      static_cast<ActivityFactory*>(FactoryRegistry::Find(gActivityFactoryRegistry, ProjectileWeaponFiring::kClassKey));
  ASSERT_NE(factory, nullptr);
  Hardpoint owner;
  std::vector<Activity*> made;
  // All 65 are kept alive together; destroying them along the way would let the pool hand out the
  // same places again and never grow.
  for (int i = 0; i < 65; ++i) {
    // No data and a count of zero must still give a working activity.
    Activity* activity = factory->Create(&owner, nullptr, 0);
    ASSERT_NE(activity, nullptr) << "instance " << i + 1;
    made.push_back(activity);
  }
  // The last one made, the 65th, is asked for its name to show that it is a proper object and not
  // just a pointer that is not null.
  EXPECT_STREQ(made[64]->TypeName(), "ProjectileWeaponFiring");
  // The instances go back through the factory that made them, before it is unregistered.
  for (Activity* activity : made) factory->Destroy(activity);
  UnregisterFiringActivities();
  EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, ProjectileWeaponFiring::kClassKey), nullptr);
}

}  // namespace projectile_weapon_firing_test
