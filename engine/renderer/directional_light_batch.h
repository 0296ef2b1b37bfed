// DirectionalLightBatch: how a partition's directional lights are merged
// into one full-screen pass of up to eight lights. Shadow casters take the
// collected shadow of their rank (or none past the collected count); the
// first caster takes slot 0, later casters are drawn alone; lights without
// shadow fill slots 1-7, except that the last light of the list takes slot 0
// when it is still free; lights beyond the slots are drawn alone.
//
// Threads: a plain value. Bad input: none (any list and shadow count).
#pragma once

#include <cstdint>

class LightParamObject;

struct DirectionalLightBatch {
  static constexpr uint32_t kSlots = 8;

  // Calls drawAlone(light, shadowIndex) for every light drawn on its own,
  // in list order, and leaves the merged lights in the slots.
  template <typename DrawAlone>
  void Plan(LightParamObject* const* lights, uint32_t count, int32_t collectedShadows, DrawAlone drawAlone);

  // Slots 0..slotCount-1 (slot 0 empty when slotCount is 0 or its light is null).
  LightParamObject* lights[kSlots] = {};
  int32_t shadowIndices[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1};
  uint32_t slotCount = 0;
};

#include "engine/renderer/light_param_object.h"

template <typename DrawAlone>
void DirectionalLightBatch::Plan(LightParamObject* const* list, uint32_t count, int32_t collectedShadows,
                                 DrawAlone drawAlone) {
  for (uint32_t i = 0; i < kSlots; ++i) {
    lights[i] = nullptr;
    shadowIndices[i] = -1;
  }
  slotCount = 0;
  uint32_t nextFree = 1;
  int32_t shadowRank = 0;
  for (uint32_t i = 0; i < count; ++i) {
    LightParamObject* light = list[i];
    if (light == nullptr) continue;
    if (light->castsShadows != 0) {
      const int32_t index = shadowRank < collectedShadows ? shadowRank : -1;
      const bool first = shadowRank == 0;
      ++shadowRank;
      if (first && lights[0] == nullptr) {
        lights[0] = light;
        shadowIndices[0] = index;
      } else {
        drawAlone(light, index);
      }
      continue;
    }
    if (i + 1 == count && lights[0] == nullptr) {
      lights[0] = light;
      shadowIndices[0] = -1;
    } else if (nextFree < kSlots) {
      lights[nextFree++] = light;
    } else {
      drawAlone(light, -1);
    }
  }
  slotCount = lights[0] != nullptr || nextFree > 1 ? nextFree : 0;
}
