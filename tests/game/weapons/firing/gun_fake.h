// The hardpoint object's services as the firing and targeting activities
// find them, for their tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/weapon_control.h"

namespace firing_fakes {

// The weapon's rig, apart from the weapon (both answer IsReady).
class Rig final : public IKinematicRig {
 public:
  // The answer comes from the ready field, which a test can switch off on its own; the gun's
  // IsReady below stays true whatever the rig says.
  bool ReportState() const override { return ready; }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  // Keeps the part's name and drops the source pointer, so a test can check which parts got a
  // source but not which source. A part added twice is listed twice.
  bool AddPartMaterialSource(const char* part, MaterialParameterSource*) override {
    parts.push_back(part);
    return true;
  }
  // Takes out the first entry of that name only, so a part added twice needs two removals. A name
  // that is not listed changes nothing.
  void RemovePartMaterialSource(const char* part, MaterialParameterSource*) override {
    for (auto it = parts.begin(); it != parts.end(); ++it) {
      if (*it == part) {
        parts.erase(it);
        // The erase invalidates the iterator, so the loop must end here.
        return;
      }
    }
  }
  bool ready = true;
  // The parts a material source was added to, in order.
  std::vector<std::string> parts;
};

// The hardpoint object's services as the activities find them: the
// hardpoint's status and trigger, the weapon's fire state and aim, the
// object's float values and its rig's inputs.
class Gun final : public IActivityOwner, public IHardpoint, public IWeaponControl, public IModuleActivation {
 public:
  // IActivityOwner.
  GameObject* GetGameObject() const override { return object; }
  ActivityDataSpan DataSpan() const override { return span; }
  // Each interface is cast to its own base before it becomes a void pointer, because the bases lie
  // at different addresses inside the object and the caller turns the pointer straight back into
  // the interface it asked for. A new interface needs its own line here, or the lookup answers
  // null.
  void* LookupInterface(InterfaceId id) const override {
    auto* self = const_cast<Gun*>(this);
    if (id == InterfaceIdFor<IHardpoint>()) return static_cast<IHardpoint*>(self);
    if (id == InterfaceIdFor<IWeaponControl>()) return static_cast<IWeaponControl*>(self);
    if (id == InterfaceIdFor<IModuleActivation>()) return static_cast<IModuleActivation*>(self);
    // The rig and the parameters are members, not bases, so their own addresses are handed out;
    // they live as long as the gun.
    if (id == InterfaceIdFor<IKinematicRig>()) return &self->rig;
    if (id == InterfaceIdFor<GenericParamTable>()) return &self->params;
    if (id == InterfaceIdFor<IAudioService>()) return audio;
    return nullptr;
  }
  // IHardpoint.
  int32_t GetDeployState() const override { return deploy; }
  void SetDeployState(int32_t state) override { deploy = state; }
  uint32_t GetKindBits() const override { return kindBits; }
  // Bits add up over calls: with status 2, setting 8 gives 10, and clearing 2 then leaves 8.
  void SetStatusFlags(uint32_t bits) override { status |= bits; }
  void ClearStatusFlags(uint32_t bits) override { status &= ~bits; }
  // True when at least one of the asked bits is raised, not only when all are.
  bool TestStatusFlags(uint32_t bits) const override { return (status & bits) != 0; }
  // IWeaponControl.
  const uint8_t* GetWeaponRecord() const override { return nullptr; }
  const uint8_t* GetAmmunitionData() const override { return nullptr; }
  const KinematicOutput* GetCurrentFiringPointNode() const override { return nullptr; }
  const KinematicOutput* GetFiringPointNode(uint32_t) const override { return nullptr; }
  uint32_t FiringPointCount() const override { return 1; }
  void SetRecoilRecovery(float) override {}
  void KickRecoil() override {}
  void SetEnabledByte(bool) override {}
  void FireShot() override {}
  void SetTarget(const GameObjectHandle& target) override {
    // The target goes into the same block that Aim() hands out by reference, so a write through
    // either way is seen by both.
    aim.target = target;
    // Counted even when the target is the one already set, so a test can tell a repeated call from
    // none.
    ++targetsSet;
  }
  void SetAimResult(bool onTarget, float level) override {
    aim.onTarget = onTarget;
    aim.aimLevel = level;
  }
  void SetFireState(int32_t state) override { fireState = state; }
  int32_t GetFireState() const override { return fireState; }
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
  // Answers what the test put in the field; SetFiring above leaves it alone.
  bool GetFiring() const override { return firing; }
  bool GetWasFiring() const override { return wasFiring; }
  void SetShotInterval(float) override {}
  float ShotInterval() const override { return 0.0f; }
  AimBlock& Aim() override { return aim; }
  const KinematicOutput* GetAimNode() const override { return aimNode; }
  GameObjectHandle GetReplicatedTarget() const override { return replicatedTarget; }
  void SetAutomaticFire(bool on) override { automatic.push_back(on); }
  // IModuleActivation.
  bool DeploysBySelf() const override { return false; }
  bool GetEnabledByte() const override { return false; }
  // Only records the request. After SetTrigger(true) on a fresh gun, triggers holds one true while
  // GetTrigger still answers false, because the trigger field belongs to the test.
  void SetTrigger(bool on) override { triggers.push_back(on); }
  bool GetTrigger() const override { return trigger; }
  // Follows the trigger alone; raised status bits do not stop it.
  bool IsFiring() const override { return trigger; }
  bool IsIdle() const override { return false; }
  void SetActivationByte(bool) override {}
  bool GetActivationByte() const override { return false; }
  int32_t WeaponCategory() const override { return 0; }
  float WeaponRange() const override { return 0.0f; }

  int32_t deploy = kDeployActive;
  uint32_t kindBits = 0;
  bool firing = false;
  bool wasFiring = false;
  uint32_t status = 0;
  int32_t fireState = 0;
  AimBlock aim;
  GameObjectHandle replicatedTarget;
  int targetsSet = 0;
  bool trigger = false;
  std::vector<bool> triggers;
  std::vector<bool> automatic;
  Rig rig;
  GenericParamTable params;
  // The hardpoint's object, whose parents the activities search (none: no
  // ship services).
  GameObject* object = nullptr;
  // The activities' data (empty: each block alone).
  ActivityDataSpan span;
  // The aim node the activities read (null: none).
  const KinematicOutput* aimNode = nullptr;
  // The sound service the activities find (null: none).
  IAudioService* audio = nullptr;
};

// Gives the float's own bit pattern as a word, as activity data blocks carry it: 0.5f becomes
// 0x3F000000, not 0. The bytes are copied because reading a float through an integer pointer is
// undefined in C++.
inline uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

}  // namespace firing_fakes
