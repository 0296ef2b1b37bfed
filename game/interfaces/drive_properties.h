// IDriveProperties: a ship's flight characteristics and what its flight
// controller publishes of its flight (speed, proportions, effort, assist),
// for AI pilots, the cockpit, supercruise and the ship's visuals. Game
// thread (the published values change in the physics sub-steps).
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

struct FlightCharacteristics;

class IDriveProperties {
 public:
  static constexpr const char* kInterfaceName = "IDriveProperties";

  // x: MaxSpeed of the ship record's own block (zero without a record).
  virtual oVector4 GetItemMaxSpeed() const = 0;
  virtual const FlightCharacteristics* GetItemCharacteristics() const = 0;
  virtual const FlightCharacteristics* GetNominalCharacteristics() const = 0;
  virtual const FlightCharacteristics* GetCharacteristics() const = 0;
  virtual float GetSpeed() const = 0;
  virtual float GetSpeedProportion() const = 0;
  virtual float GetSignedSpeedProportion() const = 0;
  virtual float GetDemandedSpeedProportion() const = 0;
  virtual float GetThrustEffort() const = 0;
  // x: 1 with full flight assist, 0 without.
  virtual oVector4 GetAssistFactor() const = 0;
  // 0 idle, 1 charging, 2 boosting, 3 cooling down.
  virtual int32_t GetBoostState() const = 0;
  // x: BoostSpeed of the current characteristics.
  virtual oVector4 GetBoostSpeed() const { return oVector4::Zero(); }
  // x: the ship record's boost duration in seconds.
  virtual oVector4 GetBoostDuration() const { return oVector4::Zero(); }
  // x: the charge's progress (timer over charge time) while charging with a
  // positive charge time; zero otherwise.
  virtual oVector4 GetBoostChargeProgress() const { return oVector4::Zero(); }
  // Per-axis turn rates (pitch, yaw, roll) as fractions of the ship's
  // curve-scaled turn-rate limits, as of the last physics step.
  virtual oVector4 GetRotationRates() const { return oVector4::Zero(); }
  // What supercruise reads of the drive and hands it: the drive's top
  // speed and its current speed (m/s), the factor (1 - slowdown) the
  // flight characteristics are scaled by for a reason (2: supercruise), and
  // the drive record's supercruise parameter.
  virtual float GetMaxSpeed() const { return GetItemMaxSpeed().x(); }
  virtual float GetCurrentSpeed() const { return GetSpeed(); }
  virtual void SetSpeedFactor(double factor, int32_t reason) {
    (void)factor;
    (void)reason;
  }
  virtual void SetSupercruiseParameter(float value) { (void)value; }

 protected:
  ~IDriveProperties() = default;
};
