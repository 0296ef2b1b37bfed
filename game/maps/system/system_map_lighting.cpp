#include "game/maps/system/system_map_lighting.h"

#include <cmath>
#include <cstring>

namespace system_map {

bool SystemMapLightingParameters::Read(const uint8_t* block, size_t bytes, SystemMapLightingParameters* out) {
  if (block == nullptr || out == nullptr || bytes < kBlockBytes) return false;
  float values[11];
  std::memcpy(values, block + 8, sizeof(values));
  for (float value : values) {
    if (!std::isfinite(value)) return false;
  }
  SystemMapLightingParameters p;
  for (int i = 0; i < 2; ++i) p.lightParameters[i] = values[i];
  for (int i = 0; i < 3; ++i) {
    p.keyDirection[i] = values[2 + i];
    p.fillDirection[i] = values[5 + i];
    p.fillFactors[i] = values[8 + i];
  }
  *out = p;
  return true;
}

void SystemMapLightColours::SetStarColour(float r, float g, float b, float a,
                                          const SystemMapLightingParameters& parameters) {
  key[0] = r;
  key[1] = g;
  key[2] = b;
  key[3] = a;
  const float l = 0.299f * r + 0.587f * g + 0.114f * b;
  for (int i = 0; i < 3; ++i) fill[i] = l * parameters.fillFactors[i];
  fill[3] = 1.0f;
}

double DirectionToSystem(const oVector3d& shownLightYears, const oVector3d& otherLightYears, const oMatrix44d& frame,
                         oVector3d* direction) {
  const double d[3] = {otherLightYears.x - shownLightYears.x, otherLightYears.y - shownLightYears.y,
                       otherLightYears.z - shownLightYears.z};
  // Into the frame: the components along its axes (the transpose of an
  // orthonormal rotation is its inverse).
  double local[3];
  for (int i = 0; i < 3; ++i) {
    local[i] = (d[0] * frame.rows[i][0] + d[1] * frame.rows[i][1] + d[2] * frame.rows[i][2]) * kGameLightYearMetres;
  }
  const double length = std::sqrt(local[0] * local[0] + local[1] * local[1] + local[2] * local[2]);
  if (direction != nullptr) {
    *direction =
        length > 0.0 ? oVector3d{local[0] / length, local[1] / length, local[2] / length} : oVector3d{0.0, 0.0, 0.0};
  }
  return length;
}

}  // namespace system_map
