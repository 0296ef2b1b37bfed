// ResonanceFactors: the period-ratio record a:b of two orbits, with the
// orbit-radius ratios of the resonance inside and outside a body and the two
// weights the resonance zones are built from. Plain value; any thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

struct ResonanceFactors {
  uint16_t a = 0;
  uint16_t b = 0;
  WideFloat innerRatio;   // Cbrt((b/a)^2)
  WideFloat outerRatio;   // 1 / innerRatio
  WideFloat outerWeight;  // a/b - 1
  WideFloat innerWeight;  // 1 - b/a

  ResonanceFactors() = default;
  ResonanceFactors(uint16_t a, uint16_t b);
};
