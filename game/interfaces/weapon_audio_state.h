// What a weapon mount's sound reads of the weapon (declared minimal here for
// the weapons' owner to extend):
//   IWeaponState        whether the weapon is in a mode (mode 2: drawing
//                       power for its charge), its state number, the
//                       malfunction flags its faults set and clear, and the
//                       factor its damage is scaled by (1.0: normal)
//   IWeaponReloadState  whether a reload is under way
//   IWeaponProperties   the item's figures: the reload time (seconds), the
//                       charge and sustain figures and the rate word (above
//                       0: the sustain figure is a rate)
//   IModuleCount        how many of its module the mount carries
// Game thread.
#pragma once

#include <cstdint>

class IWeaponState {
 public:
  static constexpr const char* kInterfaceName = "IWeaponState";

  virtual bool IsInMode(int32_t mode) const { return (void)mode, false; }
  // The weapon's state number (3: ready to lock on).
  virtual int32_t GetState() const { return 0; }
  // Malfunction flags by value.
  static constexpr uint32_t kJammed = 4;
  virtual void SetMalfunctionFlag(uint32_t flag) { (void)flag; }
  virtual void ClearMalfunctionFlag(uint32_t flag) { (void)flag; }
  virtual bool TestMalfunctionFlag(uint32_t flag) const { return (void)flag, false; }
  virtual void SetDamageFactor(float factor) { (void)factor; }
  virtual float DamageFactor() const { return 1.0f; }

 protected:
  ~IWeaponState() = default;
};

class IWeaponReloadState {
 public:
  static constexpr const char* kInterfaceName = "IWeaponReloadState";

  // Reload `kind` (0: the magazine) is under way.
  virtual bool IsReloading(int32_t kind) const = 0;

 protected:
  ~IWeaponReloadState() = default;
};

class IWeaponProperties {
 public:
  static constexpr const char* kInterfaceName = "IWeaponProperties";

  virtual float GetReloadTime() const = 0;
  virtual float GetChargeFigure() const { return 0.0f; }
  virtual float GetSustainFigure() const { return 0.0f; }
  virtual int32_t GetRateWord() const { return 0; }

 protected:
  ~IWeaponProperties() = default;
};

// How many of its module a mount carries, as its sound reads it once.
class IModuleCount {
 public:
  static constexpr const char* kInterfaceName = "IModuleCount";

  virtual uint32_t GetCount() const = 0;

 protected:
  ~IModuleCount() = default;
};
