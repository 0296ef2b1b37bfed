// ILimpetDrone: a limpet drone's interface (a stand-in declaration for the
// weapons subsystem to extend). Impact code tells a drone that it touched
// something through OnContactMade.
#pragma once

#include <cstdint>

class ILimpetDrone {
 public:
  static constexpr const char* kInterfaceName = "ILimpetDrone";

  virtual void OnContactMade(uint32_t code) = 0;
  // The drone is jammed (it gives up what it was doing).
  virtual void OnEcm(bool on) { (void)on; }

 protected:
  ~ILimpetDrone() = default;
};
