// The gun of a weapon hardpoint as the aim, the firing activities, the
// hardpoint and the HUD reach it:
//   IWeaponControl  the fire cycle (ready, fire states, shots), firing
//                   points, recoil, weapon mode and the aim block that the
//                   aim update writes;
//   IMagazine       the rounds of the loaded clip.
// Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/kinematic_joint.h"
#include "src/core/maths/vector.h"

struct KinematicOutput;

// A joint of the weapon's mount rig that the aim turns: its angle (the
// value) and limits in radians.
using AimJoint = KinematicJoint;

// What the aim update reads and writes of the weapon.
struct AimBlock {
  // Cleared by the weapon's animation update every frame; its first lane is
  // the weapon's aim angle of the frame (radians) that the fire group's aim
  // point reads.
  oVector4 frameVector{0.0f, 0.0f, 0.0f, 0.0f};
  oVector4 neutral{0.0f, 0.0f, 1.0f, 0.0f};
  // The world aim direction (not a number until the aim has run).
  oVector4 worldAim{__builtin_nanf(""), __builtin_nanf(""), __builtin_nanf(""), 0.0f};
  GameObjectHandle target;
  bool onTarget = false;
  float aimLevel = 0.0f;
  // The aiming activity's definition flag, copied here as it starts.
  bool aimActivityFlag = false;
  // An aim point in the target's frame, used while pointSet is on.
  oVector4 targetPoint{0.0f, 0.0f, 0.0f, 0.0f};
  bool pointSet = false;
  // The largest deflection from the neutral direction, radians.
  float maxDeflection = 3.14159265f;
  AimJoint* pitch = nullptr;
  AimJoint* yaw = nullptr;
  bool notAiming = false;
  float jitterLevel = 0.0f;
  // While set, shots leave turned about the forward axis by the first
  // angle and tilted off it by the second (radians) instead of scattering.
  bool explicitSpread = false;
  float spreadAngles[2] = {0.0f, 0.0f};
};

// The weapon modes; the mode's name is what the weapon's "WeaponMode" input
// receives.
enum WeaponMode : int32_t {
  kWeaponForwardFire = 0,
  kWeaponGimbal = 1,
  kWeaponTargetOnly = 2,
  kWeaponFireAtWill = 3,
  kWeaponNoMode = 4,
};

// Told by a weapon about the objects it hands on (a launched munition that
// went live).
class IWeaponListener {
 public:
  virtual void OnWeaponObject(const GameObjectHandle& object) = 0;

 protected:
  ~IWeaponListener() = default;
};

class IWeaponControl {
 public:
  static constexpr const char* kInterfaceName = "IWeaponControl";

  // The fitted item's weapon record, the ammunition item's record (null
  // when absent).
  virtual const uint8_t* GetWeaponRecord() const = 0;
  virtual const uint8_t* GetAmmunitionData() const = 0;
  virtual const KinematicOutput* GetCurrentFiringPointNode() const = 0;
  virtual const KinematicOutput* GetFiringPointNode(uint32_t index) const = 0;
  virtual uint32_t FiringPointCount() const = 0;
  virtual void SetRecoilRecovery(float rate) = 0;
  virtual void KickRecoil() = 0;
  virtual void SetEnabledByte(bool on) = 0;
  // A shot has left: the next firing point, and the fire cycle moves on.
  virtual void FireShot() = 0;
  // The authority's target of this frame.
  virtual void SetTarget(const GameObjectHandle& target) = 0;
  virtual void SetAimResult(bool onTarget, float level) = 0;
  virtual void SetFireState(int32_t state) = 0;
  virtual int32_t GetFireState() const = 0;
  virtual bool IsReady() const = 0;
  virtual bool FireStateQuery() const = 0;
  virtual bool TestWeaponFlag(uint32_t bit) const = 0;
  virtual void SetWeaponMode(int32_t mode) = 0;
  virtual int32_t GetWeaponMode() const = 0;
  virtual bool TestWeaponFlags() const = 0;
  virtual void UseRound() = 0;
  virtual void SetInfiniteAmmo() = 0;
  virtual void NextFiringPoint() = 0;
  virtual void SetFiring(bool on) = 0;
  virtual bool GetFiring() const = 0;
  virtual bool GetWasFiring() const = 0;
  // The time between shots that the fire cycle waits; set by the firing
  // activity.
  virtual void SetShotInterval(float seconds) = 0;
  virtual float ShotInterval() const = 0;
  virtual AimBlock& Aim() = 0;
  // The node the aim line runs through (null: the firing point's own).
  virtual const KinematicOutput* GetAimNode() const { return nullptr; }
  // A muzzle effect of the named description at the current firing point.
  virtual void AddEffect(const char* name) { (void)name; }
  // Tells the weapon's listeners of a launched munition that went live.
  virtual void NotifyListeners(const GameObjectHandle& munition) { (void)munition; }
  // A listener is told once however often it is added; removing one not
  // listed does nothing. Not counted: a listener removes itself before it
  // goes.
  virtual void AddListener(IWeaponListener* listener) { (void)listener; }
  virtual void RemoveListener(IWeaponListener* listener) { (void)listener; }
  // Automatic fire on or off (the automatic fire activities' start and
  // stop).
  virtual void SetAutomaticFire(bool on) { (void)on; }
  virtual bool GetAutomaticFire() const { return false; }
  // The target as every peer sees it (the replicated copy).
  virtual GameObjectHandle GetReplicatedTarget() const { return GameObjectHandle(); }
  // While set the weapon's own targeting activities leave its target alone.
  virtual bool IsTargetingSuspended() const { return false; }

 protected:
  ~IWeaponControl() = default;
};

class IMagazine {
 public:
  static constexpr const char* kInterfaceName = "IMagazine";

  virtual int32_t RoundsLoaded() const = 0;
  virtual int32_t ClipSize() const = 0;
  virtual void Reload() = 0;
  virtual void SetStartLoaded(bool loaded) = 0;
  virtual void SetRounds(int32_t rounds) = 0;

 protected:
  ~IMagazine() = default;
};
