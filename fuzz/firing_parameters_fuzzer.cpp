// libFuzzer target for the hardpoint's firing, targetting and aim
// activities over any parameter block (activity_block_fuzz.h says how the
// input becomes the block and the activity's life): the three firing
// classes, spin-up, automatic fire, lock-on, straight-ahead and automatic
// targetting, the small targetting and aim classes, and the hardpoint's aim,
// wait-for-firing and heat activities, on an owner that is a deployed
// hardpoint with a weapon of two firing points, an aim node, yaw and pitch
// joints, a held trigger, a rig and a sound service. Whatever the block
// holds, nothing reads outside what it may, the weapon's aim stays a number
// wherever its inputs are, every sound made is released by the end, and
// nothing crashes.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "engine/objects/generic_param_table.h"
#include "fuzz/activity_block_fuzz.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/weapon_control.h"
#include "game/weapons/firing/auto_fire.h"
#include "game/weapons/firing/automatic_targetting.h"
#include "game/weapons/firing/beam_weapon_firing.h"
#include "game/weapons/firing/lock_on.h"
#include "game/weapons/firing/missile_weapon_firing.h"
#include "game/weapons/firing/projectile_weapon_firing.h"
#include "game/weapons/firing/small_targetting.h"
#include "game/weapons/firing/straight_ahead_target.h"
#include "game/weapons/firing/weapon_spin_up.h"
#include "game/weapons/weapon_activities.h"
#include "game/weapons/weapons_module.h"

namespace {

const uint32_t kKeys[] = {
    ProjectileWeaponFiring::kClassKey,
    BeamWeaponFiring::kClassKey,
    MissileWeaponFiring::kClassKey,
    WeaponSpinUp::kClassKey,
    AutoFireWhenAimed::kClassKey,
    AutoFireWhenTargetted::kClassKey,
    LockOn::kClassKey,
    StraightAheadTarget::kClassKey,
    AutomaticTargetting::kClassKey,
    InheritShipTarget::kClassKey,
    TrackTargetSignature::kClassKey,
    SetBaseAimFromInput::kClassKey,
    SetHardpointUnitState::kClassKey,
    PickTargetInfront::kClassKey,
    AimWeaponAtTarget::kClassKey,
    WaitForWeaponFiring::kClassKey,
    WeaponHeatEffect::kClassKey,
};

class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
};

// Sound objects counted as they are made and released; every name given
// must be a whole text.
class Sounds final : public IAudioService {
 public:
  class Sound final : public IAudioObject {
   public:
    explicit Sound(Sounds* sounds) : sounds_(sounds) {}
    uint32_t PostEvent(const char* event) override {
      Read(event);
      return 1;
    }
    void SetPositionVectors(const oVector4&) override {}
    void SetRtpc(const char* name, float) override { Read(name); }
    void StopAll() override {}
    void Release() override { ++sounds_->released; }

   private:
    // Reads the whole text (a sanitiser sees a read past its end).
    static void Read(const char* text) {
      if (text == nullptr) std::abort();
      (void)std::strlen(text);
    }
    Sounds* sounds_;
  };
  IAudioObject* CreateAttachedAudioObjectInterface(const char* name, const GameObjectHandle&, const oStringA&,
                                                   uint32_t) override {
    if (name == nullptr) std::abort();
    (void)std::strlen(name);
    ++made;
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

  Sound sound{this};
  int made = 0;
  int released = 0;
};

// A deployed hardpoint whose weapon is ready with its trigger held.
class Gun final : public IActivityOwner, public IHardpoint, public IWeaponControl, public IModuleActivation {
 public:
  Gun() {
    node.local.translation = oVector4(0.0f, 1.0f, 2.0f, 1.0f);
    aim.yaw = &yaw;
    aim.pitch = &pitch;
  }
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<Gun*>(this);
    if (id == InterfaceIdFor<IHardpoint>()) return static_cast<IHardpoint*>(self);
    if (id == InterfaceIdFor<IWeaponControl>()) return static_cast<IWeaponControl*>(self);
    if (id == InterfaceIdFor<IModuleActivation>()) return static_cast<IModuleActivation*>(self);
    if (id == InterfaceIdFor<IKinematicRig>()) return &self->rig;
    if (id == InterfaceIdFor<GenericParamTable>()) return &self->params;
    if (id == InterfaceIdFor<IAudioService>()) return &self->sounds;
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  // IHardpoint.
  int32_t GetDeployState() const override { return deploy; }
  void SetDeployState(int32_t state) override { deploy = state; }
  void SetStatusFlags(uint32_t bits) override { status |= bits; }
  void ClearStatusFlags(uint32_t bits) override { status &= ~bits; }
  bool TestStatusFlags(uint32_t bits) const override { return (status & bits) != 0; }
  bool HasItem() const override { return true; }
  bool IsEnabled() const override { return true; }
  uint32_t GetKindBits() const override { return 4; }
  // IWeaponControl.
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return &node; }
  const KinematicOutput* GetFiringPointNode(uint32_t index) const override { return index < 2 ? &node : nullptr; }
  uint32_t FiringPointCount() const override { return 2; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void FireShot() override {}
  void SetTarget(const GameObjectHandle& target) override { aim.target = target; }
  void SetAimResult(bool onTarget, float level) override {
    aim.onTarget = onTarget;
    aim.aimLevel = level;
  }
  void SetFireState(int32_t state) override { fireState = state; }
  int32_t GetFireState() const override { return fireState; }
  bool IsReady() const override { return true; }
  bool FireStateQuery() const override { return true; }
  bool TestWeaponFlag(uint32_t) const override { return false; }
  void SetWeaponMode(int32_t) override {}
  int32_t GetWeaponMode() const override { return kWeaponGimbal; }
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
  const KinematicOutput* GetAimNode() const override { return &node; }
  // IModuleActivation.
  bool DeploysBySelf() const override { return false; }
  bool GetEnabledByte() const override { return true; }
  void SetTrigger(bool) override {}
  bool GetTrigger() const override { return true; }
  bool IsFiring() const override { return true; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t WeaponCategory() const override { return 0; }
  float WeaponRange() const override { return 1000.0f; }

  // Back to a deployed, ready weapon with a plain aim between inputs.
  void Reset() {
    deploy = kDeployActive;
    status = 0;
    fireState = 2;
    firing = false;
    yaw = AimJoint();
    pitch = AimJoint{0.0f, -1.5f, 1.5f};
    const AimBlock fresh;
    aim = fresh;
    aim.yaw = &yaw;
    aim.pitch = &pitch;
  }

  int32_t deploy = kDeployActive;
  uint32_t status = 0;
  int32_t fireState = 2;
  bool firing = false;
  float interval = 0.0f;
  AimBlock aim;
  AimJoint yaw;
  AimJoint pitch{0.0f, -1.5f, 1.5f};
  KinematicOutput node;
  Rig rig;
  GenericParamTable params;
  Sounds sounds;
};

struct World {
  World() {
    RegisterWeaponsModule();
    RegisterFiringActivities();
  }
  activity_block_fuzz::Setup setup;  // before the activity types
  Gun gun;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

bool Finite(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  world.gun.Reset();
  const int result = activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.gun);
  // The activity is gone: every sound it made is released.
  if (world.gun.sounds.made != world.gun.sounds.released) std::abort();
  // The aim writes a direction only from finite joints; the neutral aim
  // from the pilot's demands is a unit vector or the default.
  if (std::isfinite(world.gun.yaw.value) && std::isfinite(world.gun.pitch.value) &&
      !std::isnan(world.gun.aim.worldAim.x()) && !Finite(world.gun.aim.worldAim)) {
    std::abort();
  }
  return result;
}
