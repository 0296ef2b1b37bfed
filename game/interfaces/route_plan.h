// IRoutePlan: the pilot's plotted route as the cockpit reads it (declared
// minimal here for the route's owner to implement). Game thread.
#pragma once

#include <cstdint>

class IRoutePlan {
 public:
  static constexpr const char* kInterfaceName = "IRoutePlan";

  // The system that follows `from` on the plotted route; 0 when none.
  virtual uint64_t GetNextSystem(uint64_t from) const = 0;

 protected:
  ~IRoutePlan() = default;
};
