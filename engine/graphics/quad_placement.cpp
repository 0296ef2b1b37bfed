#include "engine/graphics/quad_placement.h"

void QuadPlacementRows(const oMatrix44& camera, float distance, oMatrix44* out) {
  out->rows[0] = camera.TransformVector4(oVector4(-1.0f, 0.0f, 0.0f, 0.0f));
  out->rows[1] = camera.TransformVector4(oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  out->rows[2] = camera.TransformVector4(oVector4(0.0f, 0.0f, -1.0f, 0.0f));
  out->translation = camera.TransformVector4(oVector4(0.0f, 0.0f, distance, 1.0f));
}

void QuadPlacementScale(uint32_t width, uint32_t height, float size, float out[2]) {
  out[0] = height != 0 ? static_cast<float>(width) / static_cast<float>(height) * size : 0.0f;
  out[1] = size;
}
