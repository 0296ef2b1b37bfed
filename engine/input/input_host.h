// IInputHost: what input nodes ask of the application and of the object
// the player controls, through one small interface that the application
// registers (the client answers false and "no controlled object" until
// their owners exist).
//   ApplicationQuery     the application's boolean query (the pointer node
//                        writes 0 while it holds; the conditional scheme
//                        node can require it)
//   GetViewSize          the size of the view the pointer is normalised to
//   HasControlledObject  a controlled object is live
//   ControlledObjectState  its first (0) and second (1) state queries
//   ControlledObjectControlState / ControlledObjectSpeeds
//                        its control state and its forward and maximum
//                        speeds (false when not available)
// Update thread.
#pragma once

#include <cstdint>

class IInputHost {
 public:
  static constexpr const char* kInterfaceName = "IInputHost";

  virtual bool ApplicationQuery() const = 0;
  virtual bool GetViewSize(float* width, float* height) const = 0;
  virtual bool HasControlledObject() const = 0;
  virtual bool ControlledObjectState(uint32_t which) const = 0;
  virtual int32_t ControlledObjectControlState() const = 0;
  virtual bool ControlledObjectSpeeds(float* forward, float* maximum) const = 0;

 protected:
  ~IInputHost() = default;
};
