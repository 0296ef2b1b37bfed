// IPropValue: the one float an object offers to the props that follow it
// (a mirrored prop reads it every frame).
//
// Declared minimal here; the owners of such objects extend it. Game thread.
#pragma once

class IPropValue {
 public:
  static constexpr const char* kInterfaceName = "IPropValue";

  virtual float GetPropValue() const = 0;

 protected:
  ~IPropValue() = default;
};
