// AttitudeController: turns a wanted orientation (or a wanted nose
// direction) into a ship's pitch, yaw and roll demands, from the ship's own
// turn rates and angular accelerations: the turn rate from which the ship
// can still stop at the wanted angle, cut so that it cannot overshoot within
// one physics frame, plus a feed-forward of how the wanted orientation
// itself turns.
//
// An AI activity embeds one, points it at its gain block (roll gain, yaw
// gain, pitch gain, turn-mode factor) and calls Steer each frame with the
// ship's services as SteeringShip. Game thread. Without a control block, a
// location or the drive's characteristics nothing is written; dt 0 writes
// nothing; non-finite demands are stored as 0 (WriteDemand).
#pragma once

#include "src/core/maths/matrix.h"

class IDriveProperties;
class ILocation;
class IRotationOverride;
class IShipControl;

// What the steering reads and writes of one ship; null where the ship has
// no such service.
struct SteeringShip {
  IShipControl* control = nullptr;
  const ILocation* location = nullptr;
  const IDriveProperties* drive = nullptr;
  const IRotationOverride* rotationOverride = nullptr;
  float physicsFrame = 0.0f;  // step length times sub-steps (s)
};

// The rotation vector (unit axis times angle, angle in [0, pi]) of a
// rotation frame; zero for no rotation.
oVector4 RotationVectorOf(const oMatrix33& rotation);

class AttitudeController {
 public:
  enum Gain { kRollGain = 0, kYawGain = 1, kPitchGain = 2, kTurnModeFactor = 3 };

  // Four floats the activity owns (or a block of its record); null: all 1.
  void SetGains(const float* gains) { gains_ = gains; }
  const float* Gains() const { return gains_; }

  // Writes Pitch, Yaw and Roll toward the wanted rows (right, up, forward).
  void TrackOrientation(const SteeringShip& ship, float dt, const oMatrix33& wanted);
  // Points the nose along a world direction: banks first when the
  // direction lies well to a side, then pulls.
  void TurnTowards(const SteeringShip& ship, oVector4 wantedForward, float dt);
  // TurnTowards for a turn the ship's yaw rate is too slow for, else
  // TrackOrientation.
  void Steer(const SteeringShip& ship, float dt, const oMatrix33& wanted);

  const oMatrix33& PreviousWanted() const { return previous_; }

 private:
  float GainOf(Gain gain) const { return gains_ != nullptr ? gains_[gain] : 1.0f; }

  const float* gains_ = nullptr;
  oMatrix33 previous_ = oMatrix33::Identity();
};
