/*
 * Turns wanted velocities into control-block demands. ApproachVelocity yields a velocity in ship
 * axes, VelocityToDemands scales it by the top speed, and WriteDemand stores each share while
 * raising the block's activity.
 */
#include "game/ai_pilots/control_demands.h"

#include <algorithm>
#include <cmath>

namespace {

void AddActivity(IShipControl& control, float change) { control.activity = std::min(1.0f, control.activity + change); }

float SignOf(float x) { return x > 0.0f ? 1.0f : (x < 0.0f ? -1.0f : 0.0f); }

}  // namespace

void WriteDemand(IShipControl& control, int channel, float value) {
  // Rejects a channel outside the array before it is used as an index.
  if (channel < 0 || channel > IShipControl::kDemandRoll) return;
  if (!std::isfinite(value)) value = 0.0f;
  // Must precede the store, which overwrites the old value. The change is taken before clamping:
  // from 0, a demand of 3 adds 3, capped to an activity of 1.
  AddActivity(control, std::fabs(value - control.controls[channel].x()));
  control.controls[channel] = oVector4(std::clamp(value, -1.0f, 1.0f), -1.0f, -1.0f, -1.0f);
}

void SetAssistedFlight(IShipControl& control) {
  // The block's mode 0 is flight assist on with rotation correction.
  constexpr uint8_t kAssisted = 0;
  if (control.flightAssistMode != kAssisted) AddActivity(control, 1.0f);
  control.flightAssistMode = kAssisted;
  control.flightAssistOff = false;
}

oVector4 ApproachVelocity(oVector4 offset, oVector4 pointVelocity, const ApproachAccelerations& a) {
  const float forward = offset.z() > 0.0f ? a.forward : a.reverse;
  const float acc[3] = {a.lateral, a.lateral, forward};
  float v[3];
  for (int i = 0; i < 3; ++i) {
    const float d = offset.Lane(i);
    // With acceleration 10, factor 1 and 20 m to go: 0.7 x sqrt(20) x sqrt(20) = 14 m/s on top of
    // the point's own speed.
    v[i] = pointVelocity.Lane(i) +
           0.7f * SignOf(d) * std::sqrt(std::fabs(d)) * std::sqrt(2.0f * std::max(0.001f, acc[i] * a.thrusterFactor));
  }
  return oVector4(v[0], v[1], v[2], 0.0f);
}

void VelocityToDemands(IShipControl& control, oVector4 velocity, float topSpeed, bool boost) {
  control.boostInput = boost;
  SetAssistedFlight(control);
  const float scale = std::max(0.25f, topSpeed);
  WriteDemand(control, IShipControl::kDemandRight, velocity.x() / scale);
  WriteDemand(control, IShipControl::kDemandUp, velocity.y() / scale);
  WriteDemand(control, IShipControl::kDemandForward, velocity.z() / scale);
}

bool IsBoostWanted(const BoostQuery& q) {
  // A boost of 300 m/s for 4 s needs 1800 m ahead.
  return q.coneCosine > q.coneThreshold && q.heatLevel < 1.0f &&
         q.forwardDistance >= 1.5f * q.boostSpeed * q.boostDuration;
}
