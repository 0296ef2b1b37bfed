/*
 * Drops references to a slot, deleting it at zero, and appends lights until the array is full.
 */
#include "engine/renderer/view_lighting_slot.h"

#include "src/core/platform/engine_assert.h"

void ViewLightingSlot::Release() {
  ENGINE_ASSERT(refCount > 0);
  if (--refCount == 0) delete this;
}

bool ViewLightingSlot::AddLight(LightParamObject* light) {
  if (lightCount >= kMaxLights) return false;
  lights[lightCount++] = light;
  return true;
}
