#include "game/lighting/light_selection.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kConeSineScale = 1.0825f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;

float SquaredDistanceToCamera(const float* position, const LightCullView& view) {
  const float dx = position[0] - view.cameraPosition[0];
  const float dy = position[1] - view.cameraPosition[1];
  const float dz = position[2] - view.cameraPosition[2];
  return dx * dx + dy * dy + dz * dz;
}

float SquaredDistanceToSegment(const float* start, const float* end, const LightCullView& view) {
  const float d[3] = {end[0] - start[0], end[1] - start[1], end[2] - start[2]};
  const float p[3] = {view.cameraPosition[0] - start[0], view.cameraPosition[1] - start[1],
                      view.cameraPosition[2] - start[2]};
  const float lengthSquared = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
  float t = 0.0f;
  if (lengthSquared > 0.0f) t = std::clamp((p[0] * d[0] + p[1] * d[1] + p[2] * d[2]) / lengthSquared, 0.0f, 1.0f);
  const float q[3] = {p[0] - t * d[0], p[1] - t * d[1], p[2] - t * d[2]};
  return q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
}

// Empties the output and reserves room for the whole list; false when the
// view takes no light lists.
template <typename Entry, typename Record>
bool BeginCull(const oArray<Entry*>& list, oArray<Record>* out, const LightCullView& view) {
  out->EraseRange(out->begin(), out->end());
  if ((view.lightingFlags & LightCullView::kLightListFlag) == 0) return false;
  out->SetCapacity(list.Count());
  return true;
}

}  // namespace

void CullPointLights(float distanceLimit, const oArray<PointLightEntry*>& list, oArray<PackedPointLight>* out,
                     uint32_t first, const LightCullView& view) {
  if (!BeginCull(list, out, view)) return;
  for (uint32_t i = first; i < list.Count(); ++i) {
    const PointLightEntry& light = *list[i];
    if (light.enabled == 0) continue;
    if (light.rangeLimited != 0 && !(SquaredDistanceToCamera(light.position, view) < distanceLimit)) continue;
    const PackedPointLight record{{light.position[0], light.position[1], light.position[2], light.colour[0],
                                   light.colour[1], light.colour[2], light.falloff, light.range}};
    out->Append(record);
  }
}

void CullSpotLights(float distanceLimit, const oArray<SpotLightEntry*>& list, oArray<PackedSpotLight>* out,
                    uint32_t first, const LightCullView& view) {
  if (!BeginCull(list, out, view)) return;
  for (uint32_t i = first; i < list.Count(); ++i) {
    const SpotLightEntry& light = *list[i];
    if (light.enabled == 0 || light.hasShadowSlot != 0) continue;
    if (light.rangeLimited != 0 && !(SquaredDistanceToCamera(light.position, view) < distanceLimit)) continue;
    const float k = light.params.k;
    const float scale = light.params.colourScale;
    const float* dir = light.direction;
    const PackedSpotLight record{{light.position[0] - k * dir[0], light.position[1] - k * dir[1],
                                  light.position[2] - k * dir[2], light.colour[0] * scale, light.colour[1] * scale,
                                  light.colour[2] * scale, light.falloff, k, light.range + k, dir[0], dir[1], dir[2],
                                  std::sin(light.outerAngle * 0.5f) * kConeSineScale, std::cos(light.outerAngle * 0.5f),
                                  1.0f / std::cos(light.outerAngle * 0.25f)}};
    out->Append(record);
  }
}

void CullBeamLights(float distanceLimit, const oArray<BeamLightEntry*>& list, oArray<PackedBeamLight>* out,
                    uint32_t first, const LightCullView& view) {
  if (!BeginCull(list, out, view)) return;
  for (uint32_t i = first; i < list.Count(); ++i) {
    const BeamLightEntry& light = *list[i];
    if (light.enabled == 0) continue;
    if (light.rangeLimited != 0 && !(SquaredDistanceToSegment(light.position, light.end, view) < distanceLimit)) {
      continue;
    }
    const PackedBeamLight record{{light.position[0], light.position[1], light.position[2], light.end[0], light.end[1],
                                  light.end[2], light.colour[0], light.colour[1], light.colour[2], 1.0f, 0.0f, 0.0f,
                                  light.falloff, light.range, std::sin(kHalfPi) * kConeSineScale, std::cos(kHalfPi),
                                  1.0f / std::cos(kQuarterPi), light.extra[0], light.extra[1]}};
    out->Append(record);
  }
}

void SortLightRecords(LightSortRecord* first, LightSortRecord* last) {
  while (last - first >= light_selection_detail::kInsertionSortBelow) {
    const float a = first->key;
    const float b = first[(last - first) / 2].key;
    const float c = (last - 1)->key;
    const float pivot = a < b ? (b < c ? b : (a < c ? c : a)) : (a < c ? a : (b < c ? c : b));
    LightSortRecord* left = first;
    LightSortRecord* right = last - 1;
    for (;;) {
      while (left->key < pivot) ++left;
      while (pivot < right->key) --right;
      if (left >= right) break;
      std::swap(*left, *right);
      ++left;
      --right;
    }
    LightSortRecord* split = right + 1;
    SortLightRecords(first, split);
    first = split;
  }
  for (LightSortRecord* i = first + 1; i < last; ++i) {
    const LightSortRecord value = *i;
    LightSortRecord* j = i;
    for (; j > first && value.key < (j - 1)->key; --j) *j = *(j - 1);
    *j = value;
  }
}
