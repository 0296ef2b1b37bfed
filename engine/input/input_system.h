// IInputSystem: the input system's service as its users see it until the
// input system itself is built (a stand-in declaration: only the operation
// other subsystems call today). Found through an object's interface lookup.
//
// GetControl may be called on the game thread; an empty name gives an empty
// handle.
#pragma once

#include "src/core/input/input_control_ref.h"
#include "src/core/text/string.h"

class IInputSystem {
 public:
  static constexpr const char* kInterfaceName = "IInputSystem";

  // A counted handle to the named input control, made on first request.
  virtual void GetControl(InputControlRef& out, const oStringA& name) = 0;

 protected:
  ~IInputSystem() = default;
};
