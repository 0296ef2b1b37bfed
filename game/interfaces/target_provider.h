// ITargetProvider: the ship's current target as the radar keeps it
// (declared minimal here for the sensors to implement): the target's
// contact kind and, for a body, its body address. Game thread.
#pragma once

#include <cstdint>

struct ShipTargetRecord {
  int32_t contactKind = 0;
  uint64_t bodyAddress = 0;
};

class ITargetProvider {
 public:
  static constexpr const char* kInterfaceName = "ITargetProvider";

  // False (out left) when nothing is targeted.
  virtual bool GetCurrentTarget(ShipTargetRecord* out) const = 0;

 protected:
  ~ITargetProvider() = default;
};
