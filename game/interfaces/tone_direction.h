// IToneDirection: steers the ship's endless tone (ToneDirectionComponent):
// rising, falling or constant, at a speed that changes smoothly. The
// supercruise logic, the flight transition sound and the supercruise ship
// sound call it. Game thread.
#pragma once

class IToneDirection {
 public:
  static constexpr const char* kInterfaceName = "IToneDirection";

  // Rising at the full speed.
  virtual void StartRising() = 0;
  // Falling at the full speed (doubled when fast); the rate is ignored
  // until Reset.
  virtual void StartFalling(bool fast) = 0;
  // Rising above 0, falling below, constant at 0 (ignored while a fall
  // holds).
  virtual void SetRate(float rate) = 0;
  virtual void Reset() = 0;

 protected:
  ~IToneDirection() = default;
};
