/*
 * Blends one flight block toward another and scales chosen words of a block in place. The blend
 * reads two blocks and writes a third, while the scaling methods change their own object, so
 * repeated calls compound. The fraction x and the factors are used as given, without clamping.
 */
#include "game/items/flight_characteristics.h"

#include <algorithm>
#include <cmath>

#include "src/core/platform/engine_assert.h"

namespace {

// A negative target means it sets no value of its own: with base 100 and x 0.5, target 200 gives
// 150, target 0 gives 50 and target -1 leaves 100.
float BlendScalar(float base, float target, float x) { return target < 0.0f ? base : (target - base) * x + base; }

}  // namespace

void FlightCharacteristicsBlend(FlightCharacteristics* out, const FlightCharacteristics& base,
                                const FlightCharacteristics& target, float x) {
  ENGINE_ASSERT(out != &base && out != &target);
  out->word35 = std::max(base.word35, target.word35);
  for (int i = 0; i < 35; ++i) out->scalars[i] = BlendScalar(base.scalars[i], target.scalars[i], x);
  for (int i = 0; i < 3; ++i) out->tail[i] = BlendScalar(base.tail[i], target.tail[i], x);
  for (int i = 0; i < 3; ++i) {
    out->vectorA[i] = (target.vectorA[i] - base.vectorA[i]) * x + base.vectorA[i];
    out->vectorB[i] = (target.vectorB[i] - base.vectorB[i]) * x + base.vectorB[i];
  }
}

void FlightCharacteristics::ScaleSpeeds(double s) {
  scalars[0] = static_cast<float>(scalars[0] * s);
  scalars[3] = static_cast<float>(scalars[3] * s);
}

void FlightCharacteristics::ScaleByMode(double s, float b, int32_t mode) {
  const double w0 = scalars[0];
  const double w7 = scalars[7];
  switch (mode) {
    case 0:
      scalars[7] = static_cast<float>(w7 * s);
      break;
    case 1:
      scalars[7] = static_cast<float>(w7 * std::sqrt(s));
      break;
    case 2: {
      // With w0 100, w7 40, s 0.25 and b 100 the root is sqrt(100 / 25) = 2, so lifted is 80 and
      // wins over w7 * s = 10.
      const double lifted = w7 * (b / w0) * std::max(1.0, std::sqrt(b / (w0 * s)));
      scalars[7] = static_cast<float>(std::max(w7 * s, lifted));
      break;
    }
    default:
      break;
  }
  scalars[0] = static_cast<float>(scalars[0] * s);
  scalars[6] = static_cast<float>(scalars[6] * s);
  scalars[8] = static_cast<float>(scalars[8] * s);
}

void FlightCharacteristics::ScaleWords6To8(float s) {
  for (int i = 6; i <= 8; ++i) scalars[i] *= s;
}

void FlightCharacteristics::ScaleWords11To13(float s) {
  for (int i = 11; i <= 13; ++i) scalars[i] *= s;
}
