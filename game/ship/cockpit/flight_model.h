// The flight model: the pass of a ship's flight controller that runs before
// every physics sub-step and turns the pilot's demands into a force and a
// torque in ship axes (x right, y up, z forward; rotations about x, y, z are
// pitch, yaw and roll). With flight assist it is a speed controller: the
// linear demand sets a target velocity and the angular demand a target turn
// rate, reached within response times, inside the acceleration limits, with
// jerk limits, the speed cap and the correction of sideways drift (the rail
// force). Without assist the demands are accelerations; partial assist
// blends the two. On a station's approach (flight mode 2) with full assist
// the docking bay's rail guides the ship: inside the bay the rail's share
// grows by the second (falls by half that outside) and adds the rail's
// velocity, a pull toward the rail and the bay's turn to the targets.
//
// Pure computation on the model's own state; any thread. Every
// normalisation falls back to (0, 0, 1) or 0 on a non-finite result, and a
// speed cap, an acceleration limit or a top speed of 0 gives proportions of
// 0 and no non-finite value.
#pragma once

#include <cstdint>

#include "game/items/flight_characteristics.h"
#include "src/core/maths/matrix.h"

class IDockingBay;

struct FlightVector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

// A speed curve (a at rest, b at full speed, optimum c) at the speed
// proportion p: rising linearly from a to 1 at c, falling to b at full
// speed. Past full speed with the optimum at full speed (c = 1) the value
// at the optimum, 1.
float SpeedCurve(const float curve[3], float p);

struct FlightModelInput {
  FlightVector linearDemand;   // lateral, vertical, forward in -1..1
  FlightVector angularDemand;  // pitch, yaw, roll in -1..1
  bool assistEnabled = true;
  bool flightModelEnabled = true;
  bool boosting = false;
  bool alternateMode = false;
  float assistReduction = 0.0f;  // taken from flight assist (disturbance), 0..1
  float thrustEnable = 1.0f;
  float turnEnable = 1.0f;
  float minimumForwardSpeed = 0.0f;
  float boostAccelerationFactor = 1.0f;
  float boostResponseTime = 0.0f;
  const FlightCharacteristics* characteristics = nullptr;
  float nominalMaxSpeed = 0.0f;
  float nominalRates[3] = {0.0f, 0.0f, 0.0f};  // pitch, yaw, roll degrees per second
  // The nearest station's docking bay while the ship flies its approach
  // (rail guidance); null otherwise.
  const IDockingBay* dockingBay = nullptr;
};

// The body as the model sees it.
struct FlightBody {
  oMatrix33 axes = oMatrix33::Identity();  // rows: the ship axes in world space
  oVector4 velocity = oVector4::Zero();    // world
  oVector4 angularVelocity = oVector4::Zero();
  oVector4 position = oVector4::Zero();  // world
  float mass = 1.0f;
  oMatrix33 inertia = oMatrix33::Identity();  // ship axes
};

struct FlightModelState {
  float assistFactor = 1.0f;
  float railBlend = 0.0f;       // the rail's share, 0..1
  FlightVector railCorrection;  // the rail's velocity correction, ship axes
  float previousLinearAcceleration = 0.0f;
  FlightVector previousAngularAcceleration;
  float previousRailForce = 0.0f;
  FlightVector lastThrustDirection;
};

struct FlightModelOutput {
  FlightVector force;   // ship axes
  FlightVector torque;  // ship axes
  // Set when the body's angular velocity was rewritten (reversal mode 2, or
  // an unassisted turn rate over the limit): ship axes.
  bool angularVelocityChanged = false;
  FlightVector angularVelocity;
  float speed = 0.0f;
  float speedProportion = 0.0f;
  // The speed without the rail's velocity correction and its proportion.
  float correctedSpeed = 0.0f;
  float correctedSpeedProportion = 0.0f;
  float signedSpeedProportion = 0.0f;
  float demandedSpeedProportion = 0.0f;
  FlightVector normalisedAngularVelocity;  // |w / turn-rate limit| per axis
  float angularCurveValue = 1.0f;
  float turnRateCurveValue = 1.0f;
  float linearEffort = 0.0f;
  float angularEffort = 0.0f;
  float thrustEffort = 0.0f;
  float railForce = 0.0f;  // magnitude of the drift correction
};

// One sub-step of dt seconds. With dt 0 or the model disabled: no force and
// the linear acceleration history cleared.
FlightModelOutput RunFlightModel(const FlightModelInput& input, const FlightBody& body, float dt,
                                 FlightModelState* state);
