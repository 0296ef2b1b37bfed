#include "game/interfaces/ship_shield.h"

#include <algorithm>
#include <cmath>

float ShieldMassCurve(const ShieldGeneratorData& data, float mass) {
  const float a = data.minMass;
  const float b = data.optimalMass;
  const float c = data.maxMass;
  const float lo = data.multiplierAtMaxMass;
  const float mid = data.multiplierAtOptimalMass;
  const float hi = data.multiplierAtMinMass;
  if (b <= 0.0f) return 1.0f;
  // No span of masses: light hulls up to minMass get the most, the rest the
  // least.
  if (!(c > a)) return mass <= a ? hi : lo;
  const float u = (b - a) / (c - a);
  float k = 1.0f;
  if (u < 1.0f) {
    k = std::log((mid - lo) / (hi - lo)) / std::log(1.0f - u);
    // The middle point off the line between the ends has no such curve.
    if (!std::isfinite(k) || k <= 0.0f) k = 1.0f;
  }
  const float x = std::clamp((mass - a) / (c - a), 0.0f, 1.0f);
  return lo + (hi - lo) * std::pow(1.0f - x, k);
}

float ShieldPipFactor(const ShieldGeneratorData& data, float pipFraction) {
  return data.pipFactorNoPips +
         (data.pipFactorFullPips - data.pipFactorNoPips) * std::pow(pipFraction, data.pipFactorExponent);
}
