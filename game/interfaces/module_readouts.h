// What the cockpit's weapon ring and module list read of the utility and
// weapon modules besides their hardpoint (declared minimal here for the
// modules to implement; a module that does not answer one simply lacks
// that read-out):
//   IScanner           a scanning module's state, sub-state, progress,
//                      charge and target;
//   IUtilityCycle      a utility that runs in phases (phase 1 working,
//                      phase 3 recovering);
//   IUtilityTimer      a utility with a countdown and a range read-out;
//   IUtilityCharge     a utility that charges before it acts;
//   IWeaponFiring      the firing side of a weapon: busy, and its lock on a
//                      target;
//   IModulePowerGroup  the module's power group word.
// The rounds come from IMagazine (loaded, clip size) and IAmmoStore (the
// reserve), the munition from IAmmoConsumer, an interdictor's state and
// progress from its module's IInterdictorState. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IScanner {
 public:
  static constexpr const char* kInterfaceName = "IScanner";
  static constexpr int32_t kCharging = 2;
  static constexpr int32_t kComplete = 3;
  // 0 to 3; 3 is a scan of the scanner's own target.
  virtual int32_t GetState() const = 0;
  virtual int32_t GetSubState() const = 0;
  virtual float GetProgress() const = 0;
  virtual float GetCharge() const { return 0.0f; }
  virtual GameObjectHandle GetTarget() const { return GameObjectHandle(); }
  // 1 inside the scanner's cone, falling to 0 at 5 degrees outside it.
  virtual float GetConeQuality() const { return 0.0f; }

 protected:
  ~IScanner() = default;
};

class IUtilityCycle {
 public:
  static constexpr const char* kInterfaceName = "IUtilityCycle";
  virtual bool IsPhase1() const = 0;
  virtual bool IsPhase3() const = 0;

 protected:
  ~IUtilityCycle() = default;
};

class IUtilityTimer {
 public:
  static constexpr const char* kInterfaceName = "IUtilityTimer";
  // Seconds left.
  virtual float GetRemaining() const = 0;
  // The range read-out: a fraction and a distance in metres.
  virtual void GetRangeValues(float* fraction, float* metres) const {
    *fraction = 0.0f;
    *metres = 0.0f;
  }

 protected:
  ~IUtilityTimer() = default;
};

class IUtilityCharge {
 public:
  static constexpr const char* kInterfaceName = "IUtilityCharge";
  virtual bool IsBusy() const = 0;

 protected:
  ~IUtilityCharge() = default;
};

// A weapon's lock on its target.
struct WeaponLockRecord {
  GameObjectHandle target;
  bool complete = false;
  float fraction = 0.0f;
};

class IWeaponFiring {
 public:
  static constexpr const char* kInterfaceName = "IWeaponFiring";
  virtual bool IsBusy() const = 0;
  virtual WeaponLockRecord GetLock() const { return WeaponLockRecord(); }

 protected:
  ~IWeaponFiring() = default;
};

class IModulePowerGroup {
 public:
  static constexpr const char* kInterfaceName = "IModulePowerGroup";
  virtual uint32_t GetGroup() const = 0;

 protected:
  ~IModulePowerGroup() = default;
};
