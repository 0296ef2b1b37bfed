// BodyAtmosphere: a planet's atmosphere record (temperatures, the amount of
// each material in the gas, on the surface and in total, pressure, scale
// height, life kinds, ocean measure, terraforming state, earthlike flag).
// Plain value owned by one generation job; copies are whole.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

struct MaterialAmounts {
  WideFloat gas;
  WideFloat surface;
  WideFloat total;
};

struct BodyAtmosphere {
  static constexpr uint32_t kStateUndecided = 4;

  WideFloat equilibriumTemperature;
  WideFloat surfaceTemperature;
  MaterialAmounts materials[13];
  WideFloat surfacePressure;
  WideFloat scaleHeight;
  uint32_t liquidFlags = 0;
  WideFloat oceanMeasure;
  uint32_t state = kStateUndecided;
  uint8_t earthlike = 0;

  // Everything zero, the state 4 (not yet decided).
  void Clear() { *this = BodyAtmosphere(); }
};
