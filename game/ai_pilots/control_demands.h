// The rules by which AI flight writes a ship's control block: the demand
// write, the assist mode, the approach-velocity law, the conversion of a
// wanted velocity into thrust demands and the boost decision. AI flight
// never moves a ship itself; it writes the same demands as the player's
// controls, and the ship's flight controller flies them.
//
// Pure functions over the block; game thread (the update lists of the AI
// activities). A demand that is not finite (a rate or top speed of 0 in the
// division before it) is stored as 0.
#pragma once

#include "galaxy/systems/ship_control.h"
#include "src/core/maths/vector.h"

// The control activity rises by |value - old| (capped at 1), then the
// channel holds {clamp(value, -1, 1), -1, -1, -1}.
void WriteDemand(IShipControl& control, int channel, float value);

// Flight assist on with the pilot's rotation correction, as thrust-writing
// AI commands fly: a change of the mode adds 1 to the activity (capped).
void SetAssistedFlight(IShipControl& control);

// The accelerations the approach law reads (m/s²), with the thruster
// factor that scales them.
struct ApproachAccelerations {
  float lateral = 0.0f;
  float forward = 0.0f;
  float reverse = 0.0f;
  float thrusterFactor = 1.0f;
};

// The wanted velocity toward a point at offset d (ship axes, m) that moves
// with velocity w (ship axes): per axis w + 0.7 sign(d) sqrt(|d|)
// sqrt(2 max(0.001, acc x factor)), acc being lateral on x and y, forward
// on z while the point is ahead (d.z > 0) and reverse otherwise.
oVector4 ApproachVelocity(oVector4 offset, oVector4 pointVelocity, const ApproachAccelerations& accelerations);

// Writes the boost byte, assisted flight, then the lateral, vertical and
// forward demands = velocity / max(0.25, top speed).
void VelocityToDemands(IShipControl& control, oVector4 velocity, float topSpeed, bool boost);

// What the boost decision weighs.
struct BoostQuery {
  float coneCosine = 0.0f;       // nose against the direction to the point
  float coneThreshold = 0.9f;    // 0.9 chasing and holding, 0.8 facing
  float heatLevel = 0.0f;        // heat over its capacity
  float forwardDistance = 0.0f;  // to the point along the nose (m)
  float boostSpeed = 0.0f;       // m/s
  float boostDuration = 0.0f;    // s
};

// Boost while the point lies inside the cone ahead, the ship is not at its
// heat capacity and the point is at least 1.5 x boost speed x duration
// ahead.
bool IsBoostWanted(const BoostQuery& query);
