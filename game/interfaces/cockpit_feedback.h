// The ship's cockpit feedback and its modules' impacts as the cockpit
// camera's shake reads them (levels 0 to 1). Game thread.
#pragma once

class ICockpitFeedback {
 public:
  static constexpr const char* kInterfaceName = "ICockpitFeedback";
  virtual float GetCockpitShakeLevel() const = 0;

 protected:
  ~ICockpitFeedback() = default;
};

class IModuleImpact {
 public:
  static constexpr const char* kInterfaceName = "IModuleImpact";
  virtual float GetImpactShakeLevel() const = 0;

 protected:
  ~IModuleImpact() = default;
};
