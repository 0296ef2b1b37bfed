// WeaponControl: the gun of a weapon hardpoint. It finds the firing points
// ("FiringPoint01", "FiringPoint02" ...) and their recoil controls
// ("Recoil01" ...) on its own rig, runs the fire cycle (FireCycle), counts
// the rounds of the loaded clip and reloads it from the module's
// ammunition store after the reload time, lets the recoil fall back,
// publishes "IsFiring" (one update when firing starts), "IsFiringContinuous"
// and "GunSmoking" (one update, smoke delay seconds after a shot), and holds
// the aim block that the aim update writes.
//
// The aim node and the yaw and pitch joints are those the component's data
// names on the hardpoint's mount rig (the "AimingRig" child's for a
// gimballed weapon): readiness waits for that rig, then the joints start
// at the neutral direction's angles and the aim block turns them. Names
// the rig lacks, or data that names none, leave the weapon without them
// (it aims along its firing point and turns no joint).
//
// The shot interval is what the firing activity sets; until one does it is
// 1 ÷ (fire rate × firing points) from the weapon record's rate. A rig
// without "FiringPoint01" gives a weapon without firing points: its index
// stays at 0 and no shot leaves it. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/ammo_consumer.h"
#include "game/interfaces/ammo_store.h"
#include "game/interfaces/deed.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/fire_cycle.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class WeaponControl final : public ComponentBase, public IWeaponControl, public IMagazine {
 public:
  static constexpr const char* kClassName = "WeaponControl";
  static constexpr uint32_t kClassKey = 0xC4E56F10u;
  static constexpr uint32_t kPoolSize = 64;
  static constexpr const char* kModeNames[5] = {"ForwardFire", "Gimbal", "TargetOnly", "FireAtWill", "NoMode"};

  // The component's data: the update list (unused: the weapon runs in the
  // frame-update hub), then the names on the mount rig of the aim node and
  // of the pitch and yaw joints (null: none). Shorter data names nothing.
  struct Definition {
    uint32_t header[2];
    uint32_t updateList;
    Ptr32<const char> aimNode;
    Ptr32<const char> pitchJoint;
    Ptr32<const char> yawJoint;
  };
  static_assert(sizeof(Definition) == 24);

  WeaponControl(GameObject* owner, const void* data);
  ~WeaponControl() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  // The replicated target, the aim point in the target's frame and the
  // on-target byte, in this order.
  void RegisterVariables(MessageDispatcher& dispatcher) override;
  void GatherChangesAsAuthority() override;
  // A peer aims at the target the authority sent.
  void OnVariablesReceived() override;
  void OnAuthorityGained() override { hasAuthority_ = true; }
  void OnAuthorityLost() override { hasAuthority_ = false; }

  // Reads the weapon record of the module's item (the fire cycle, reload,
  // clip and smoke values and the default mode).
  void BindItem(const ItemHandle& item);
  void FindFiringPoints();
  void Update(float dt);
  void AnimationUpdate();
  bool FrameUpdate(float dt);
  bool AnimationFrameUpdate(float dt);

  // IWeaponControl.
  const uint8_t* GetWeaponRecord() const override;
  const uint8_t* GetAmmunitionData() const override;
  const KinematicOutput* GetCurrentFiringPointNode() const override { return GetFiringPointNode(current_); }
  const KinematicOutput* GetFiringPointNode(uint32_t index) const override;
  uint32_t FiringPointCount() const override { return static_cast<uint32_t>(points_.size()); }
  void SetRecoilRecovery(float rate) override { recoilRecovery_ = rate; }
  void KickRecoil() override;
  void SetEnabledByte(bool on) override;
  void FireShot() override;
  void SetTarget(const GameObjectHandle& target) override;
  void SetAimResult(bool onTarget, float level) override;
  void SetFireState(int32_t state) override { cycle_.SetState(state); }
  int32_t GetFireState() const override { return cycle_.state; }
  bool IsReady() const override { return cycle_.ready; }
  bool FireStateQuery() const override { return cycle_.Query(firing_, wasFiring_); }
  bool TestWeaponFlag(uint32_t bit) const override { return bit < 32 && ((weaponFlags_ >> bit) & 1u) != 0; }
  void SetWeaponMode(int32_t mode) override;
  int32_t GetWeaponMode() const override { return weaponMode_; }
  bool TestWeaponFlags() const override { return (weaponFlags_ & 0xDu) == 0xDu; }
  void UseRound() override;
  void SetInfiniteAmmo() override { infiniteAmmo_ = true; }
  void NextFiringPoint() override;
  // Raises HardpointFiredDeed on the ship's deed sink as firing turns on.
  void SetFiring(bool on) override;
  void SetAutomaticFire(bool on) override { automaticFire_ = on; }
  bool GetAutomaticFire() const override { return automaticFire_; }
  bool GetFiring() const override { return firing_; }
  bool GetWasFiring() const override { return wasFiring_; }
  void SetShotInterval(float seconds) override { shotInterval_ = seconds; }
  float ShotInterval() const override;
  AimBlock& Aim() override { return aim_; }
  const KinematicOutput* GetAimNode() const override { return aimNode_; }

  // IMagazine.
  int32_t RoundsLoaded() const override { return roundsLoaded_; }
  int32_t ClipSize() const override { return clipSize_; }
  void Reload() override { roundsLoaded_ = clipSize_; }
  void SetStartLoaded(bool loaded) override { startLoaded_ = loaded; }
  void SetRounds(int32_t rounds) override { roundsLoaded_ = rounds; }

  uint32_t CurrentFiringPoint() const { return current_; }
  float Recoil(uint32_t index) const { return index < points_.size() ? points_[index].recoil : 0.0f; }
  float ReloadTimer() const { return reloadTimer_; }
  const GameObjectHandle& ReplicatedTarget() const { return replicatedTarget_; }
  GameObjectHandle GetReplicatedTarget() const override { return replicatedTarget_; }
  void NotifyListeners(const GameObjectHandle& munition) override;
  void AddListener(IWeaponListener* listener) override;
  void RemoveListener(IWeaponListener* listener) override;
  // The mode name last sent to the "WeaponMode" input ("OFF" once folded;
  // null before any).
  const char* SentModeName() const { return sentMode_; }
  const FireCycleRecord& CycleRecord() const { return record_; }

  SubscriberSlot updateSlot_;
  SubscriberSlot animSlot_;

 private:
  struct FiringPoint {
    const KinematicOutput* node = nullptr;
    float* recoilJoint = nullptr;
    float recoil = 0.0f;
  };

  InterfaceRef<IModule> module_;
  InterfaceRef<IHardpoint> hardpoint_;
  InterfaceRef<IModuleActivation> activation_;
  InterfaceRef<IAmmoConsumer> consumer_;
  InterfaceRef<IAmmoStore> store_;
  InterfaceRef<IKinematicRig> rig_;
  InterfaceRef<IDeedSink> deeds_;

  // A name of the data (null when the data is short or names none).
  const char* DataName(Ptr32<const char> Definition::*field) const;

  ItemHandle item_;
  FireCycleRecord record_;
  FireCycle cycle_;
  AimBlock aim_;
  std::vector<FiringPoint> points_;
  const KinematicOutput* aimNode_ = nullptr;
  uint32_t current_ = 0;
  float fireRate_ = 0.0f;
  float shotInterval_ = -1.0f;
  uint32_t weaponFlags_ = 0;
  float reloadTime_ = 0.0f;
  int32_t clipSize_ = 0;
  bool usesAmmunition_ = false;
  float smokeDelay_ = 0.0f;
  float recoilRecovery_ = 0.0f;
  float reloadTimer_ = -1.0f;
  float sinceShot_ = 0.0f;
  bool smokeDone_ = true;
  bool firing_ = false;
  bool automaticFire_ = false;
  bool wasFiring_ = false;
  bool infiniteAmmo_ = false;
  bool startLoaded_ = true;
  int32_t roundsLoaded_ = 0;
  int32_t weaponMode_ = kWeaponForwardFire;
  bool modeSent_ = false;
  bool modeChanged_ = false;
  const char* sentMode_ = nullptr;
  bool hasAuthority_ = false;
  std::vector<IWeaponListener*> listeners_;
  GameObjectHandle replicatedTarget_;
  bool* isFiring_ = nullptr;
  bool* isFiringContinuous_ = nullptr;
  bool* gunSmoking_ = nullptr;
  bool subscribed_ = false;
};
