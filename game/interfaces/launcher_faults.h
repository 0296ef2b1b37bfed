// ILauncherFaults: what a missile launcher's faults set on it. A confused
// launcher is told how many of its missiles the fault confuses; 1 again
// once the fault ends. Game thread.
#pragma once

#include <cstdint>

class ILauncherFaults {
 public:
  static constexpr const char* kInterfaceName = "ILauncherFaults";
  static constexpr int32_t kNormalConfusedCount = 1;

  virtual void SetConfusedCount(int32_t count) = 0;
  virtual int32_t ConfusedCount() const = 0;

 protected:
  ~ILauncherFaults() = default;
};
