/*
 * Pure arithmetic for scooping: ScoopRate multiplies distance, speed and angle shares into one
 * factor, and FillTank turns an amount of fuel into a new tank level.
 */
#include "game/ship/cockpit/fuel_scoop_rules.h"

#include <algorithm>
#include <cmath>

namespace fuel_scoop {
namespace {

float Clamp01(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// The share of a band from `start` (0) to `full` (1); a band without width
// is a step: 1 on the full side of `start`, 0 elsewhere.
float BandFactor(float value, float start, float full, bool fullBelow) {
  if (start == full) return (fullBelow ? value < start : value > start) ? 1.0f : 0.0f;
  // Works for falling bands too: start 4, full 2 and value 3 give -1 / -2 = 0.5.
  return Clamp01((value - start) / (full - start));
}

}  // namespace

float DistanceFactor(const ScoopRecordValues& record, float d) {
  return BandFactor(d, record.outerDistance, record.innerDistance, true);
}

float AngleFactor(const ScoopRecordValues& record, float angle) {
  return BandFactor(angle, record.worstAngle, record.bestAngle, true);
}

float ScoopRate(const ScoopRecordValues& record, float d, float signedSpeed, float angle) {
  const float c = DistanceFactor(record, d);
  const float f = Clamp01(signedSpeed);
  // At rest a penalty of 0.5 halves the distance share; at full forward speed nothing is lost, and
  // flying backwards counts as rest.
  const float h = c * (1.0f - record.speedPenalty * (1.0f - f));
  return AngleFactor(record, angle) * h;
}

TankFill FillTank(float level, float capacity, float amount) {
  TankFill out;
  // A full tank or a NaN input leaves fill false, so the caller does not touch the level.
  if (!(amount > 0.0f) || !(capacity > 0.0f) || !std::isfinite(capacity) || !(level < 1.0f)) return out;
  const float j = level + amount / capacity;
  out.fill = true;
  if (j < 0.0f) {
    out.level = 0.0f;
    out.rate = 10.0f;
  } else if (j > 1.0f) {
    out.level = 1.0f;
    out.rate = 0.0f;
  } else {
    out.level = j;
    out.rate = j == 1.0f ? 0.0f : 10.0f;
  }
  return out;
}

}  // namespace fuel_scoop
