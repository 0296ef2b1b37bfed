// IFlightTransitionState: the flight-transition audio's answer to which
// flight state the object is in as audio hears it (1: the state in which
// every emitter is placed fully and kept active). Game thread.
#pragma once

#include <cstdint>

class IFlightTransitionState {
 public:
  static constexpr const char* kInterfaceName = "IFlightTransitionState";

  virtual int32_t GetState() const = 0;

 protected:
  ~IFlightTransitionState() = default;
};
