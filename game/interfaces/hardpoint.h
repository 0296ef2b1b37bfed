// The hardpoint of a ship: a module object that carries a weapon or a
// utility mount.
//   IHardpoint         its place on the ship, deploy state, blocking
//                      status bits, line of fire and the objects it damaged;
//   IModuleActivation  the trigger and firing latch that activatable
//                      modules share, with the weapon's category and range.
// Only the machine with authority over the hardpoint changes its trigger.
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class IKinematicRig;
class IModule;
class IWeaponControl;

// A hardpoint weapon's firing definition: its charge value and the data
// record whose ammunition word is 0 for weapons fed by the capacitor.
struct HardpointFiringData {
  uint16_t ammunitionWord = 0;
};
struct HardpointFiringDefinition {
  float charge = 0.0f;
  const HardpointFiringData* data = nullptr;
};

// How far a hardpoint stands out of the hull: folded away, two moving
// states the mount or aiming rig reports, active.
enum DeployState : int32_t {
  kDeployFolded = 0,
  kDeployMovingIn = 1,
  kDeployMovingOut = 2,
  kDeployActive = 3,
};

// The bits that block a hardpoint from firing.
namespace HardpointStatusFlags {
inline constexpr uint32_t kSpinUp = 1;
inline constexpr uint32_t kEnergy = 2;
inline constexpr uint32_t kLineOfFire = 8;
}  // namespace HardpointStatusFlags

class IHardpoint {
 public:
  static constexpr const char* kInterfaceName = "IHardpoint";

  // The hardpoint's entry in its ship's module list (or its owner's
  // attachment list).
  virtual void SetSlotIndex(int32_t index) { (void)index; }
  virtual int32_t GetSlotIndex() const { return -1; }
  // The time left of a mining weapon's countdown.
  virtual void SetMiningCountdown(float countdown) { (void)countdown; }
  virtual int32_t GetDeployState() const { return kDeployFolded; }
  // While set, the override alone decides the deploy target (nonzero:
  // deployed); the module rack folds a weapon in before a swap with it.
  virtual void SetDeployOverride(int32_t state) { (void)state; }
  virtual void SetForceDeploy(bool force) { (void)force; }

  virtual bool HasItem() const { return false; }
  virtual IWeaponControl* GetWeapon() const { return nullptr; }
  virtual IModule* GetModule() const { return nullptr; }
  // The hardpoint's lines of the status overlay (nothing off the
  // authority).
  virtual void AppendStatusText(oStringA* text) const { (void)text; }
  // The authority's, while the ship's control block is not owned elsewhere.
  virtual bool IsEnabled() const { return false; }
  // Whether this machine's missile firing may launch: the machine that
  // flies the ship, whoever flies it (a computer-flown ship launches the
  // missiles its AI pilot asks for). Unless told otherwise, as IsEnabled.
  virtual bool IsLaunchEnabled() const { return IsEnabled(); }
  // The weapon's kind bits (0 without a weapon).
  virtual uint32_t GetKindBits() const { return 0; }
  // The weapon's firing definition; null while it has none.
  virtual const HardpointFiringDefinition* GetFiringDefinition() const { return nullptr; }
  // Any of the weapon's condition bits in mask set (bit 2 and bit 4 are
  // read by the weapon ring).
  virtual bool TestCondition(uint32_t mask) const { return (void)mask, false; }
  // A turreted weapon and its weapon mode (what it fires at on its own).
  virtual bool IsTurreted() const { return false; }
  virtual int32_t GetTurretMode() const { return 0; }
  virtual void SetTurretMode(int32_t mode) { (void)mode; }
  // The weapon definition's flag that keeps the module out of fire groups.
  virtual bool IsKeptOutOfFireGroups() const { return false; }
  // True while the hardpoint's weapon is deployed for use.
  virtual bool IsActive() const { return false; }
  virtual void SetDeployState(int32_t state) { (void)state; }
  virtual int32_t GetDeployTarget() const { return kDeployFolded; }
  virtual void SetDeployTarget(int32_t state) { (void)state; }
  virtual bool GetForceDeploy() const { return false; }
  virtual void ClearDeployOverride() {}
  // The rig the weapon hangs on and aims with, once the hardpoint is bound
  // to its mount (null and empty before): the "AimingRig" child's rig when
  // the weapon has one, else the hardpoint's own.
  virtual IKinematicRig* GetMountRig() const { return nullptr; }
  virtual GameObjectHandle GetMountHandle() const { return GameObjectHandle(); }
  virtual void SetScale(float scale) { (void)scale; }
  virtual float GetScale() const { return 1.0f; }
  virtual void SetStatusFlags(uint32_t bits) { (void)bits; }
  virtual void ClearStatusFlags(uint32_t bits) { (void)bits; }
  virtual bool TestStatusFlags(uint32_t bits) const { return (void)bits, false; }
  virtual bool AnyStatusFlags() const { return false; }
  virtual void SetFireRestrictionMode(int32_t mode) { (void)mode; }
  virtual bool IsLineOfFireBlocked() const { return false; }
  virtual void RecordDamageDealt(const GameObjectHandle& object) { (void)object; }
  virtual bool HasDamagedNow() const { return false; }
  virtual const std::vector<GameObjectHandle>* GetDamagedNow() const { return nullptr; }
  virtual void SwapDamageLists() {}

 protected:
  ~IHardpoint() = default;
};

class IModuleActivation {
 public:
  static constexpr const char* kInterfaceName = "IModuleActivation";

  // The module deploys without the pilot's hardpoint switch.
  virtual bool DeploysBySelf() const = 0;
  virtual void SetEnabledByte(bool on) = 0;
  virtual bool GetEnabledByte() const = 0;
  // The authority's trigger; ignored elsewhere.
  virtual void SetTrigger(bool on) = 0;
  virtual bool GetTrigger() const = 0;
  // The trigger latched this frame (deployed and powered).
  virtual bool GetFiring() const = 0;
  // Latched and nothing blocks.
  virtual bool IsFiring() const = 0;
  virtual bool IsIdle() const = 0;
  virtual void SetActivationByte(bool on) = 0;
  virtual bool GetActivationByte() const = 0;
  virtual int32_t GetDeployState() const = 0;
  // The weapon's category from its kind bits (-1 when none matches).
  virtual int32_t WeaponCategory() const = 0;
  // The weapon's range in metres (0 when unknown).
  virtual float WeaponRange() const = 0;

 protected:
  ~IModuleActivation() = default;
};
