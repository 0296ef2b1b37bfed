/*
 * Plain arithmetic for one frame's cost and heat and for a module's six contributed values, its
 * products computed in double and stored as float, with no state kept between calls.
 */
#include "game/travel/shipcomponents/drive_module_rules.h"

#include <cmath>

namespace drive_module {

namespace {

float FiniteOrZero(double v) { return std::isfinite(v) ? static_cast<float>(v) : 0.0f; }

}  // namespace

DriveModuleFrame Frame(const DriveModuleData& data, float costRate, float throttle, float speed, float outputLevel,
                       bool inSupercruise, float dt) {
  DriveModuleFrame f;
  f.runningCost = FiniteOrZero(static_cast<double>(costRate) * throttle * dt);
  // At a speed of 500 and a dt of 0.02 this is 10 metres, so 0.01 kilometres.
  const double metres = static_cast<double>(speed) * dt;
  const double kilometres = metres * kKilometresPerMetre;
  const double lightSeconds = metres / kSpeedOfLight;
  f.heatSource0 =
      FiniteOrZero(inSupercruise ? data.heatPerLightSecond * lightSeconds : data.heatPerKilometre * kilometres);
  // Strictly above: an output level of exactly 1 gives no heat, nor does a NaN level.
  f.heatSource2 = outputLevel > 1.0f ? FiniteOrZero(data.heatPerKilometreAboveFull * kilometres) : 0.0f;
  return f;
}

std::array<float, 6> Contributions(float value1, float value2, float outputLevel) {
  return {FiniteOrZero(static_cast<double>(value1) * outputLevel),
          FiniteOrZero(static_cast<double>(value2) * outputLevel),
          0.0f,
          value1,
          value2,
          0.0f};
}

}  // namespace drive_module
