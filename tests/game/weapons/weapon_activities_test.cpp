/*
 * Runs the weapon activities against a fake Gun: turning a turret onto its target, waiting for the
 * weapon to fire, and making parts glow by the weapons charge. An activity takes its settings from
 * a block of 32-bit words and works on the gun through a pointer, so the tests change the gun
 * between calls and read the effect from it or its joints. The order of calls matters: Start comes
 * before the per-frame passes, and a heat effect that was applied needs its detach pass after Stop
 * before it may be destroyed.
 */
#include "game/weapons/weapon_activities.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/activities/activity_type.h"
#include "engine/modelparts/heat_glow_material_params.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/weapons/weapons_module.h"
#include "src/core/app/factory_registry.h"
#include "tests/game/weapons/firing/gun_fake.h"
#include "tests/game/weapons/firing/ship_world.h"
#include "tests/support/arena_data_block.h"

namespace weapon_activities_test {

using firing_fakes::Bits;
using firing_fakes::Gun;

// A turret at the ship's origin looking along +z, turning 10 rad/s about
// both joints, on target within 0.01 rad, reporting; the definition's flag
// set.
class AimWeaponAtTargetTest : public ship_world::World {
 protected:
  void SetUp() override {
    World::SetUp();
    gun_.object = HardpointObject();
    gun_.aimNode = &node_;
    gun_.aim.yaw = &yaw_;
    gun_.aim.pitch = &pitch_;
  }
  Gun gun_;
  KinematicOutput node_;
  AimJoint yaw_;
  AimJoint pitch_{0.0f, -1.5f, 1.5f};
  // Floats go in as bit patterns, so the block stays plain words. The tests pass its length, 11,
  // beside it, and the two have to change together.
  const uint32_t block_[11] = {
      AimWeaponAtTarget::kClassKey, 0, Bits(10.0f), Bits(10.0f), 0, Bits(180.0f), 0, Bits(0.01f), 0, 1, 1};
};

TEST_F(AimWeaponAtTargetTest, TheTurretTurnsOntoItsTargetAndReportsIt) {
  GameObjectHandle target;
  Make(&target, oVector4(100.0f, 0.0f, 100.0f, 1.0f));
  gun_.kindBits = 2;  // aimed straight at the target point
  AimWeaponAtTarget aim(&gun_, block_, 11);
  ReadinessReporter reporter;
  ASSERT_TRUE(aim.IsReadyToStart(reporter));
  aim.Start();
  EXPECT_TRUE(gun_.aim.aimActivityFlag);
  // Set after Start, so Update has to read the target from the gun and cannot rely on what was
  // there at the start.
  gun_.aim.target = target;
  aim.Update(0.05f);
  // The target bears 45 degrees, or 0.785 rad. The first step leaves 0.285, far over the 0.01
  // allowed; the second could turn another 0.5 but ends on the target.
  EXPECT_NEAR(yaw_.value, 0.5f, 1e-4f);  // 10 rad/s for 0.05 s
  EXPECT_FALSE(gun_.aim.onTarget);
  aim.Update(0.05f);
  EXPECT_NEAR(yaw_.value, 0.7853982f, 1e-3f);
  EXPECT_TRUE(gun_.aim.onTarget);
  EXPECT_FLOAT_EQ(gun_.aim.aimLevel, 1.0f);
  EXPECT_NEAR(gun_.aim.worldAim.x(), 0.7071068f, 1e-3f);
  EXPECT_NEAR(gun_.aim.worldAim.z(), 0.7071068f, 1e-3f);
  aim.Stop();
  // A rig that is not ready is waited for.
  gun_.rig.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(aim.IsReadyToStart(waiting));
}

TEST_F(AimWeaponAtTargetTest, TwoAimsOnEqualHardpointsWobbleApart) {
  AimWeaponAtTarget first(&gun_, block_, 11);
  AimWeaponAtTarget second(&gun_, block_, 11);
  first.Start();
  second.Start();
  const oVector4 a = first.Aim().wobble.Time();
  const oVector4 b = second.Aim().wobble.Time();
  // Both aims have the same gun and block, so the difference cannot come from their input.
  // Matching in one of x and y is still allowed.
  EXPECT_FALSE(a.x() == b.x() && a.y() == b.y());
  for (const oVector4& t : {a, b}) {
    EXPECT_GE(t.x(), 0.0f);
    EXPECT_LE(t.x(), 1000.0f);
  }
  first.Stop();
  second.Stop();
}

TEST_F(AimWeaponAtTargetTest, TheTargetsChaffIsPolledAtMostEveryFifthOfASecondAndAnewForANewTarget) {
  GameObjectHandle target;
  ship_world::Other* ship = Make(&target, oVector4(0.0f, 0.0f, 100.0f, 1.0f));
  ship_world::Chaff* chaff = AddChaff(ship, target);
  EXPECT_FALSE(AimWeaponAtTarget::IsChaffActive(target));
  chaff->deploying = true;
  EXPECT_TRUE(AimWeaponAtTarget::IsChaffActive(target));
  chaff->deploying = false;

  AimWeaponAtTarget aim(&gun_, block_, 11);
  aim.Start();
  gun_.aim.target = target;
  aim.Update(0.05f);
  // The first update asks at once and finds no chaff. The change made next is still unseen 0.1 s
  // later and is seen after 0.2 s.
  EXPECT_FALSE(aim.TargetChaff());
  chaff->deploying = true;
  // Asked again once 0.2 s passed.
  aim.Update(0.1f);
  EXPECT_FALSE(aim.TargetChaff());
  aim.Update(0.1f);
  EXPECT_TRUE(aim.TargetChaff());
  // A module target stands for its ship; a new target is asked at once.
  GameObjectHandle plain;
  Make(&plain, oVector4(0.0f, 0.0f, 50.0f, 1.0f));
  gun_.aim.target = plain;
  aim.Update(0.01f);
  // 0.01 s is far short of the 0.2 s wait, so it is the change of target that brings the new
  // answer; the old target's true must not stick.
  EXPECT_FALSE(aim.TargetChaff());
  aim.Stop();
}

TEST(WaitForWeaponFiring, BlocksUntilTheWeaponFiresOrWasFiring) {
  Gun gun;
  const uint32_t block[1] = {WaitForWeaponFiring::kClassKey};
  WaitForWeaponFiring wait(&gun, block, 1);
  EXPECT_TRUE(wait.IsBlocking());
  gun.firing = true;
  EXPECT_FALSE(wait.IsBlocking());
  gun.firing = false;
  gun.wasFiring = true;
  // Either flag ends the wait, so a weapon that has already stopped again when it is asked still
  // counts as having fired.
  EXPECT_FALSE(wait.IsBlocking());
}

TEST(WeaponActivities, TheAimWaitAndHeatActivitiesAreRegisteredWithTheWeaponsModule) {
  RegisterWeaponsModule();
  for (uint32_t key : {AimWeaponAtTarget::kClassKey, WaitForWeaponFiring::kClassKey, WeaponHeatEffect::kClassKey}) {
    SCOPED_TRACE(key);
    EXPECT_NE(FactoryRegistry::Find(gActivityFactoryRegistry, key), nullptr);
  }
  // The registry outlives this test, so the entries are taken out again.
  UnregisterWeaponsModule();
  EXPECT_EQ(FactoryRegistry::Find(gActivityFactoryRegistry, AimWeaponAtTarget::kClassKey), nullptr);
}

// A heat effect on the parts "Barrel" and "Coil", its glow rising and
// falling over 1 s, on a ship whose distributor carries the weapons charge.
class WeaponHeatEffectTest : public ship_world::World {
 protected:
  void SetUp() override {
    World::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    gun_.object = HardpointObject();
    gun_.span = data_->Span();
    own_->distributorModule = ship_;
  }
  void TearDown() override {
    // The effect was built from words inside data_, so it has to go before them.
    effect_.reset();
    data_.reset();
    World::TearDown();
  }
  WeaponHeatEffect* Make() {
    // The block refers to its lists by arena offset, so the pointers that Words returns are
    // converted first.
    const uint32_t names = ResourceArena::Get()->OffsetOf(data_->Words({data_->Text("Barrel"), data_->Text("Coil")}));
    HeatGlowSettings settings{};
    settings.riseTime = 1.0f;
    settings.fallTime = 1.0f;
    settings.exponent = 1.0f;
    // Word 0 holds the name and the settings start at word 1. The 16 words have to hold both, or
    // the copy would run past the end.
    std::vector<uint32_t> record(16);
    record[0] = data_->Text("Hot");
    std::memcpy(&record[1], &settings, sizeof settings);
    const uint32_t glow = ResourceArena::Get()->OffsetOf(data_->Words(record));
    // The 2 is the number of names in the list; the 4 passed below is the number of words in this
    // block.
    const uint32_t* block = data_->Words({WeaponHeatEffect::kClassKey, names, 2, glow});
    // The fixture owns the effect, so a second Make would destroy the first and leave its pointer
    // dangling.
    effect_ = std::make_unique<WeaponHeatEffect>(&gun_, block, 4);
    return effect_.get();
  }
  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<WeaponHeatEffect> effect_;
  Gun gun_;
};

TEST_F(WeaponHeatEffectTest, TheGlowSettlesAtOneWithAnEmptyCapacitorAndAtTwoTenthsWithAFullOne) {
  WeaponHeatEffect* effect = Make();
  ASSERT_NE(effect->Glow(), nullptr);
  ReadinessReporter reporter;
  ASSERT_TRUE(effect->IsReadyToStart(reporter));
  effect->Start();
  EXPECT_EQ(effect->GetState(), WeaponHeatEffect::kWaitingToApply);
  effect->Apply(0.1f);
  EXPECT_EQ(effect->GetState(), WeaponHeatEffect::kApplied);
  EXPECT_EQ(gun_.rig.parts, (std::vector<std::string>{"Barrel", "Coil"}));
  struct Phase {
    float charge;
    int frames;
    float settled;
  };
  // The settled values fit 1 - 0.8 x charge: a charge of 0.5 gives 0.6. Each phase starts where
  // the one before settled. At a tenth a frame, going from 1 to 0.2 takes 8 of the 10 frames, and
  // going from 0.2 to 0.6 takes all 4.
  for (const Phase& phase : {Phase{0.0f, 12, 1.0f}, Phase{1.0f, 10, 0.2f}, Phase{0.5f, 4, 0.6f}}) {
    SCOPED_TRACE(phase.charge);
    own_->weaponsCharge = phase.charge;
    for (int i = 0; i < phase.frames; ++i) {
      const float before = effect->Glow()->Input();
      effect->Ramp(0.1f);
      // At most a tenth a frame, never past the target.
      EXPECT_LE(std::fabs(effect->Glow()->Input() - before), 0.1f + 1e-6f);
      EXPECT_LE(std::fabs(effect->Glow()->Input() - phase.settled), std::fabs(before - phase.settled) + 1e-6f);
    }
    EXPECT_NEAR(effect->Glow()->Input(), phase.settled, 1e-5f);
  }
  // Stopping detaches in the detach pass; then it may go.
  effect->Stop();
  EXPECT_EQ(effect->GetState(), WeaponHeatEffect::kWaitingToRemove);
  ReadinessReporter waiting(true);
  // The parts are still attached here, so the effect has to outlive Stop until Remove has taken
  // them off.
  EXPECT_FALSE(effect->IsReadyToDestroy(waiting));
  effect->Remove(0.1f);
  EXPECT_TRUE(gun_.rig.parts.empty());
  ReadinessReporter done;
  EXPECT_TRUE(effect->IsReadyToDestroy(done));
}

TEST_F(WeaponHeatEffectTest, StoppedBeforeItsAttachPassItAttachesNothingAndMayGoAtOnce) {
  WeaponHeatEffect* effect = Make();
  effect->Start();
  effect->Stop();
  // Apply never ran, so there is nothing to detach: Stop goes straight to idle and no Remove pass
  // is needed.
  EXPECT_EQ(effect->GetState(), WeaponHeatEffect::kIdle);
  ReadinessReporter reporter;
  EXPECT_TRUE(effect->IsReadyToDestroy(reporter));
  EXPECT_TRUE(gun_.rig.parts.empty());
  // Without a distributor module the glow stays where it is.
  own_->distributorModule = GameObjectHandle();
  const float before = effect->Glow()->Input();
  effect->Ramp(0.5f);
  EXPECT_FLOAT_EQ(effect->Glow()->Input(), before);
}

}  // namespace weapon_activities_test
