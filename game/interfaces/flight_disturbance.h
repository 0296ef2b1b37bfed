// IFlightDisturbance: how strongly a ship is shaken off its course: a
// fading level that dies away over a few seconds and a held level that
// stays until its caller lowers it. The flight model takes the assist
// reduction away from full flight assist; Disturb mixes the wobble into a
// control or direction vector. Game thread.
#pragma once

#include "src/core/maths/vector.h"

class IFlightDisturbance {
 public:
  static constexpr const char* kInterfaceName = "IFlightDisturbance";

  // The fading level, unclamped until the next update clamps it to [0, 1].
  virtual void SetFadingLevel(float level) = 0;
  // The held level; the component never changes it.
  virtual void SetHeldLevel(float level) = 0;
  // x: the share of flight assist taken away, 0..1.
  virtual oVector4 GetAssistReduction() const = 0;
  // input + level x (wobble - input), lane by lane.
  virtual oVector4 Disturb(oVector4 input) const = 0;

 protected:
  ~IFlightDisturbance() = default;
};
