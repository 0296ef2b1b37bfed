// IDriveProperties: a ship's flight characteristics and what its flight
// controller publishes of its flight (speed, proportions, effort, assist),
// for AI pilots, the cockpit, supercruise and the ship's visuals. Game
// thread (the published values change in the physics sub-steps).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"

struct FlightCharacteristics;
class IDriveModule;

// A flag of the ship's speed that its sound follows.
class ISpeedProperty {
 public:
  static constexpr const char* kInterfaceName = "ISpeedProperty";
  virtual bool GetFlag() const = 0;

 protected:
  ~ISpeedProperty() = default;
};

// The drive's status object: a code, and a value and a text that its
// sound follows (the object IDriveProperties::GetStatusObject names).
class IStatusCode {
 public:
  static constexpr const char* kInterfaceName = "IStatusCode";
  virtual int32_t GetCode() const = 0;

 protected:
  ~IStatusCode() = default;
};

class IStatusText {
 public:
  static constexpr const char* kInterfaceName = "IStatusText";
  virtual float GetValue() const = 0;
  // Never null; "" for no text.
  virtual const char* GetText() const = 0;

 protected:
  ~IStatusText() = default;
};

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
  // The stopping times as of the last physics step: per ship axis, the
  // seconds the thrust (linear) and the turn accelerations (angular) need
  // to bring the motion to rest.
  virtual void GetStoppingTimes(oVector4* linear, oVector4* angular) const {
    *linear = oVector4::Zero();
    *angular = oVector4::Zero();
  }
  // The speed without the docking rail's velocity correction, its
  // proportion of the top speed, and the correction (ship axes).
  virtual float GetCorrectedSpeed() const { return GetSpeed(); }
  virtual float GetCorrectedSpeedProportion() const { return GetSpeedProportion(); }
  virtual oVector4 GetRailCorrection() const { return oVector4::Zero(); }
  // The speed curves' values of the last physics step (x: the angular
  // acceleration curve; the pitch and yaw rate curve, 1 while boosting),
  // the current top speed over the nominal one, and the turn rates as
  // fractions of the turn-rate limits (pitch, yaw, roll).
  virtual oVector4 GetAngularAccelerationCurveValue() const { return oVector4::Splat(1.0f); }
  virtual float GetTurnRateCurveValue() const { return 1.0f; }
  virtual float GetAvailableSpeedRatio() const { return 1.0f; }
  virtual oVector4 GetNormalisedAngularVelocity() const { return oVector4::Zero(); }
  // The lesser of the ship record's first two drive ratings times the
  // lesser of the other two.
  virtual float GetDriveRating() const { return 0.0f; }
  // Each lane 1 while the drive works, 0 while it is out of order.
  virtual oVector4 GetTurnEnable() const { return oVector4::Splat(1.0f); }
  // The ship record's reference length in metres (0 without ship data).
  virtual float GetReferenceLength() const { return 0.0f; }
  // The drive module as reported to this ship (also the module whose
  // characteristics modifier applies).
  virtual void SetDriveModule(const GameObjectHandle& module) { (void)module; }
  virtual GameObjectHandle GetDriveModule() const { return GameObjectHandle(); }
  // The drive module, whose performance scales the characteristics; null
  // while the module is not live or is no drive.
  virtual IDriveModule* GetCharacteristicsModifier() const { return nullptr; }
  // The ship record's alternate block (the supercruise characteristics);
  // null without one.
  virtual const FlightCharacteristics* GetAlternateCharacteristics() const { return nullptr; }
  // The three power scales of the characteristics (1.0 each at first): the
  // speeds are scaled by min(B, C) * A, in supercruise the speeds and
  // accelerations by A's mode (0: reverse acceleration by the factor, 1: by
  // its root, 2: held up by the current speed). B and C recompute at once
  // when they change, A with the next frame.
  virtual void SetPowerScaleA(double value, int32_t mode) {
    (void)value;
    (void)mode;
  }
  virtual double GetPowerScaleA() const { return 1.0; }
  virtual void SetPowerScaleB(double value) { (void)value; }
  virtual void SetPowerScaleC(double value) { (void)value; }
  // The forward speed a full-back demand still keeps (0: none).
  virtual void SetMinimumForwardSpeed(float speed) { (void)speed; }
  // What supercruise reads of the drive and hands it: the drive's top
  // speed and its current speed (m/s), the factor (1 - slowdown) the
  // flight characteristics are scaled by for a reason (2: supercruise; the
  // factor is power scale A, the reason its mode), and the drive record's
  // supercruise parameter (the minimum forward speed).
  virtual float GetMaxSpeed() const { return GetItemMaxSpeed().x(); }
  virtual float GetCurrentSpeed() const { return GetSpeed(); }
  virtual void SetSpeedFactor(double factor, int32_t reason) { SetPowerScaleA(factor, reason); }
  virtual void SetSupercruiseParameter(float value) { SetMinimumForwardSpeed(value); }
  // What the ship's cargo and thrusters use of the drive: the cargo
  // scoop's factor on the flight, the drive's linear (l) and rotational (r)
  // demands, its torque vector and scale (the first lane used by the
  // thrusters), and the largest rise of a thruster's output this frame
  // (thrusters raise it; null when the drive keeps none).
  virtual void SetCargoScoopFactor(float factor) { (void)factor; }
  virtual void GetDriveDemands(oVector4* l, oVector4* r) const {
    *l = oVector4::Zero();
    *r = oVector4::Zero();
  }
  virtual oVector4 GetTorqueVector() const { return oVector4::Zero(); }
  virtual oVector4 GetDriveScale() const { return oVector4::Splat(1.0f); }
  virtual float* LargestRise() { return nullptr; }
  // The landing gear's factor on the flight: the ship record's gear-down
  // factor while every gear part is down, else 1.
  virtual void SetGearFactor(double factor) { (void)factor; }
  // What the ship's sound reads of the drive: its state (0 idle, 1 warming
  // up, 2 firing, 3 cooling down), the speed as a fraction of the top
  // speed, and the speed and velocity (first lane) as seen inside a
  // station.
  virtual int32_t GetDriveState() const { return 0; }
  virtual float GetSpeedFraction() const { return GetSpeedProportion(); }
  // The speed the supercruise sound measures the drive's speed against
  // (m/s; 0 while the drive gives none).
  virtual float GetReferenceSpeed() const { return 0.0f; }
  virtual float GetStationVelocity() const { return 0.0f; }
  virtual float GetStationSpeed() const { return 0.0f; }
  // The object carrying the drive's IStatusCode and IStatusText; empty
  // while the drive has none.
  virtual GameObjectHandle GetStatusObject() const { return GameObjectHandle(); }
  // The drive vector the cockpit's mix follows, as the drive gives it
  // (zero while it gives none).
  virtual oVector4 GetDriveVector() const { return oVector4::Zero(); }

 protected:
  ~IDriveProperties() = default;
};
