// A confused launcher's fault on real munitions: the missiles its launcher
// tells it of lose their guidance and tumble, their machines asked for
// "Unguided", until their release times, when those still live are guided
// again ("Guided") with their tumble stopped. A dummy missile fired out of
// the launcher ages the real munition's fuse by the time it spent inside.
// The launcher is a recording one that hands the fault the live munitions
// as a weapon would.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/readiness_reporter.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/interfaces/launcher_faults.h"
#include "game/interfaces/munition_emitter.h"
#include "game/interfaces/weapon_audio_state.h"
#include "game/interfaces/weapon_control.h"
#include "tests/game/weapons/munitions/munition_component_world.h"

namespace confused_launcher_test {

using namespace munition_component_test;

// Cruise 200 m/s, five seconds armed; 10 hit points and a 20 m blast.
std::string ConfusedItems() {
  const Fields flight = {{0, F32(0.0f)}, {4, F32(5.0f)}, {20, F32(200.0f)}, {28, F32(180.0f)}};
  const Fields values = {{MunitionLayout::kBlastRadius, F32(20.0f)}, {MunitionLayout::kHitPoints, F32(10.0f)}};
  return MunitionItem("Seeker", flight, {}, 1, 0, {}, {}, values) +
         MunitionItem("Rocket", flight, {}, 0, 1, {}, {}, values);
}

// The launcher: what it tells its listeners, its clip, its confused count,
// its weapon state (3: deployed) with its jam flag, the dummy's timing (2 s
// at rate 1) and its launches.
class Launcher final : public IWeaponControl,
                       public IMagazine,
                       public ILauncherFaults,
                       public IWeaponState,
                       public IMunitionEmitter {
 public:
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void FireShot() override {}
  void SetTarget(const GameObjectHandle&) override {}
  void SetAimResult(bool, float) override {}
  void SetFireState(int32_t) override {}
  int32_t GetFireState() const override { return 0; }
  bool IsReady() const override { return true; }
  bool FireStateQuery() const override { return false; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return 0; }
  bool TestWeaponFlags() const override { return false; }
  void UseRound() override {}
  void SetInfiniteAmmo() override {}
  void NextFiringPoint() override {}
  void SetFiring(bool) override {}
  bool GetFiring() const override { return false; }
  bool GetWasFiring() const override { return false; }
  void SetShotInterval(float) override {}
  float ShotInterval() const override { return 0.0f; }
  AimBlock& Aim() override { return aim_; }
  void NotifyListeners(const GameObjectHandle& munition) override {
    const std::vector<IWeaponListener*> told = listeners_;
    for (IWeaponListener* listener : told) listener->OnWeaponObject(munition);
  }
  void AddListener(IWeaponListener* listener) override {
    if (std::find(listeners_.begin(), listeners_.end(), listener) == listeners_.end()) listeners_.push_back(listener);
  }
  void RemoveListener(IWeaponListener* listener) override {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
  }
  int32_t RoundsLoaded() const override { return 3; }
  int32_t ClipSize() const override { return 3; }
  void Reload() override {}
  void SetStartLoaded(bool) override {}
  void SetRounds(int32_t) override {}
  void SetConfusedCount(int32_t count) override { confused = count; }
  int32_t ConfusedCount() const override { return confused; }
  int32_t GetState() const override { return 3; }
  void SetMalfunctionFlag(uint32_t flag) override { flags |= flag; }
  void ClearMalfunctionFlag(uint32_t flag) override { flags &= ~flag; }
  bool TestMalfunctionFlag(uint32_t flag) const override { return (flags & flag) != 0; }
  bool GetDummyTiming(float* time, float* rate) const override {
    *time = 2.0f;
    *rate = 1.0f;
    return true;
  }
  void FireVolley() override {}
  void LaunchMunitions() override { ++launches; }
  void FireSingle(float) override {}
  int32_t StartBeam(float) override { return 0; }
  void StopBeam(int32_t) override {}
  void ShotOrientation(oMatrix44*) const override {}
  int32_t confused = 1;
  uint32_t flags = 0;
  int launches = 0;

 private:
  AimBlock aim_;
  std::vector<IWeaponListener*> listeners_;
};

class Owner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto* rack = const_cast<Launcher*>(&launcher);
    if (id == InterfaceIdFor<IWeaponControl>()) return static_cast<IWeaponControl*>(rack);
    if (id == InterfaceIdFor<IMagazine>()) return static_cast<IMagazine*>(rack);
    if (id == InterfaceIdFor<ILauncherFaults>()) return static_cast<ILauncherFaults*>(rack);
    if (id == InterfaceIdFor<IWeaponState>()) return static_cast<IWeaponState*>(rack);
    if (id == InterfaceIdFor<IMunitionEmitter>()) return static_cast<IMunitionEmitter*>(rack);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return {}; }
  Launcher launcher;
};

class ConfusedLauncher : public MunitionComponentWorld {
 protected:
  void SetUp() override { ASSERT_NO_FATAL_FAILURE(StartWith(ConfusedItems())); }
};

// Three of three confused: turn ranges 2 (first two axes) and 1 (forward
// axis) rad/s, released 0.2 to 0.3 s from the fault's start.
TEST_F(ConfusedLauncher, ItsMissilesTumbleUnguidedUntilTheirReleaseAndOnlyTheLiveOnesAreGuidedAgain) {
  uint32_t record[8] = {0, 3, 3, 0};
  const float figures[4] = {2.0f, 1.0f, 0.2f, 0.3f};
  std::memcpy(&record[4], figures, sizeof figures);
  Owner owner;
  ConfusedMissileLauncherActivity fault(&owner, record, 8);
  ReadinessReporter why(true);
  ASSERT_TRUE(fault.IsReadyToStart(why));
  fault.StartAll();
  ASSERT_EQ(fault.Count(), 3);
  EXPECT_EQ(owner.launcher.confused, 3);

  // Two seekers and an unguided rocket between them; the second seeker is
  // killed while it tumbles.
  const GameObjectHandle seeker = Launched("Seeker");
  const GameObjectHandle rocket = Launched("Rocket");
  GameObjectHandle lost = Launched("Seeker");
  for (const GameObjectHandle& m : {seeker, rocket, lost}) {
    MachinesOf(m)->requested.clear();
    owner.launcher.NotifyListeners(m);
  }
  EXPECT_EQ(fault.Launched(), 3);
  EXPECT_EQ(fault.Confused(), 2u) << "the rocket is counted, never confused";
  EXPECT_TRUE(fault.Listening()) << "until its next frame";
  for (const GameObjectHandle& m : {seeker, lost}) {
    const MunitionSteeringRecord& steering = Of(m)->Steering();
    EXPECT_FALSE(steering.guided);
    const oVector4 rates = steering.angularVelocity;
    EXPECT_TRUE(rates.Lane(0) != 0.0f || rates.Lane(1) != 0.0f || rates.Lane(2) != 0.0f);
    for (int lane = 0; lane < 2; ++lane) {
      EXPECT_GE(rates.Lane(lane), -1.0f);
      EXPECT_LT(rates.Lane(lane), 1.0f);
    }
    EXPECT_GE(rates.Lane(2), -0.5f);
    EXPECT_LT(rates.Lane(2), 0.5f);
  }
  EXPECT_EQ(Of(rocket)->Steering().angularVelocity.Lane(0), 0.0f);
  Step(0.016f);
  EXPECT_EQ(MachinesOf(seeker)->requested, std::vector<std::string>{"Unguided"});
  EXPECT_TRUE(MachinesOf(rocket)->requested.empty());
  // Killed, it is no longer live but still there until the object passes
  // remove it.
  lost.KillObject(0);
  ASSERT_FALSE(lost.IsLive());
  ASSERT_NE(Of(lost), nullptr);
  const oVector4 lostRates = Of(lost)->Steering().angularVelocity;

  // 1/50 s frames: released at the first frame whose elapsed time is past
  // its release, within 0.2 to 0.3 s.
  float releasedAt = -1.0f;
  bool done = false;
  for (int frame = 0; frame < 30 && !done; ++frame) {
    done = fault.Update(0.02f);
    Step(0.02f);
    if (releasedAt < 0.0f && Of(seeker)->Steering().guided) releasedAt = fault.Elapsed();
  }
  EXPECT_TRUE(done);
  EXPECT_FALSE(fault.Listening()) << "the count was heard";
  EXPECT_GT(releasedAt, 0.2f);
  EXPECT_LE(releasedAt, 0.3f + 0.02f + 1e-4f);
  EXPECT_TRUE(Of(seeker)->Steering().guided);
  EXPECT_EQ(Of(seeker)->Steering().angularVelocity.Lane(0), 0.0f);
  EXPECT_EQ(Of(seeker)->Steering().angularVelocity.Lane(1), 0.0f);
  EXPECT_EQ(Of(seeker)->Steering().angularVelocity.Lane(2), 0.0f);
  EXPECT_EQ(MachinesOf(seeker)->requested, (std::vector<std::string>{"Unguided", "Guided"}));
  EXPECT_FALSE(Of(rocket)->Steering().guided) << "the unguided rocket is never guided";
  // The missile no longer live was forgotten untouched.
  ASSERT_NE(Of(lost), nullptr);
  EXPECT_FALSE(Of(lost)->Steering().guided);
  EXPECT_EQ(Of(lost)->Steering().angularVelocity.Lane(2), lostRates.Lane(2));
  EXPECT_FALSE(fault.IsBlocking());
  fault.StopAll();
  EXPECT_EQ(owner.launcher.confused, ILauncherFaults::kNormalConfusedCount);
}

// The dummy, 0.5 s into its 2 s, is fired out of the jammed, deployed
// launcher; the seeker it became left 0.5 s older. A munition heard once
// it is no longer live is not touched.
TEST_F(ConfusedLauncher, ADummyFiredOutAgesTheLaunchedMunitionsFuseByItsTimeInside) {
  Owner owner;
  owner.launcher.flags = DummyMissileInLauncherActivity::kJammedFlag;
  uint32_t record[3] = {0, 7, 0};
  const float factor = 1.0f;
  std::memcpy(&record[2], &factor, 4);
  DummyMissileInLauncherActivity fault(&owner, record, 3);
  ReadinessReporter why(true);
  ASSERT_TRUE(fault.IsReadyToStart(why));
  fault.StartAll();
  EXPECT_FALSE(fault.Update(0.5f));
  EXPECT_EQ(owner.launcher.launches, 1);
  EXPECT_TRUE(fault.Pending());
  const GameObjectHandle seeker = Launched("Seeker");
  GameObjectHandle lost = Launched("Seeker");
  const float age = Of(seeker)->Fuse().age;
  lost.KillObject(0);
  ASSERT_FALSE(lost.IsLive());
  const float lostAge = Of(lost)->Fuse().age;
  owner.launcher.NotifyListeners(lost);
  owner.launcher.NotifyListeners(seeker);
  EXPECT_FLOAT_EQ(Of(seeker)->Fuse().age, age + 0.5f);
  EXPECT_EQ(Of(lost)->Fuse().age, lostAge);
  EXPECT_FALSE(fault.Pending());
  fault.StopAll();
}

}  // namespace confused_launcher_test
