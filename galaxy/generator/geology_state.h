// GeologyState: a body's geology record (the interior warmth, the state of
// each of the thirteen materials, the magnetic field), and MaterialState,
// one material's entry. Plain values owned by one generation job.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

struct MaterialState {
  WideFloat activity;
  WideFloat vaporisation;
  WideFloat primaryAmount;
  uint8_t isMajor = 0;
  WideFloat secondaryAmount;
  int32_t phase = 0;  // 0 solid, 1 liquid, 2 gas
};

// The thirteen entries in eMaterials order.
struct MaterialStateArray {
  static constexpr uint32_t kCount = 13;
  MaterialState entries[kCount];

  // The three leading amounts and the secondary amount of every entry
  // become zero; isMajor and phase are left as they are (the geology
  // computation writes both for every material).
  void Clear();
};

struct GeologyState {
  uint8_t hasSolidSurface = 0;
  MaterialStateArray materials;
  WideFloat internalHeatIndex;
  WideFloat totalHeatIndex;
  WideFloat magneticMoment;
  WideFloat magnetosphereRadius;
  WideFloat internalTemperature;

  // hasSolidSurface 0, the materials cleared as above, the five trailing
  // values zero.
  void Clear();
  // Copies one entry into all thirteen.
  static void FillMaterials(MaterialStateArray& materials, const MaterialState& entry);
};
