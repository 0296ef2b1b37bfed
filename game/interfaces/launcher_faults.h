// ILauncherFaults: what a missile launcher's faults set on it and read of
// it. A confused launcher is told how many of its missiles the fault
// confuses; 1 again once the fault ends. A dummy missile reads its time in
// the launcher and its rate from the weapon item's data and hands its data
// value to the launcher when it goes off; a premature detonation reads the
// round in the launcher, passes on whether that round detonates (bit 0 of
// its flags) and resets the launcher. A launcher without these answers no
// round and no timing. Game thread.
#pragma once

#include <cstdint>

#include "game/interfaces/damage_info.h"

class ILauncherFaults {
 public:
  static constexpr const char* kInterfaceName = "ILauncherFaults";
  static constexpr int32_t kNormalConfusedCount = 1;

  virtual void SetConfusedCount(int32_t count) = 0;
  virtual int32_t ConfusedCount() const = 0;

  struct Round {
    uint32_t flags = 0;
    DamageParams damage;
  };
  static constexpr uint32_t kDetonatesFlag = 1u;
  virtual bool GetCurrentRound(Round* out) const {
    (void)out;
    return false;
  }
  virtual void SetDetonation(bool detonates) { (void)detonates; }
  virtual void ResetLauncher() {}
  virtual bool GetDummyTiming(float* time, float* rate) const {
    (void)time, (void)rate;
    return false;
  }
  virtual void PassDummyValue(uint32_t value) { (void)value; }

 protected:
  ~ILauncherFaults() = default;
};
