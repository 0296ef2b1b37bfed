// IPilotSkill: the power management of an AI ship's pilot, as the weapon
// firing behaviours reach it: they say when the pilot starts and stops
// firing, which shifts the power it gives the weapons. Implemented by the
// ship's pilot skill component. Game thread.
#pragma once

class IPilotSkill {
 public:
  static constexpr const char* kInterfaceName = "IPilotSkill";

  virtual void SetFiring(bool firing) = 0;

 protected:
  ~IPilotSkill() = default;
};
