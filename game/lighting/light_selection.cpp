/*
 * Filters light lists by enable state and camera distance, and writes the survivors as flat float
 * records. The one-view routines walk a list with scalar tests, while the multi-view ones share a
 * template that tests four cameras at once with SSE. Both paths use the same record builders and
 * must keep the same skip rules, or a view's lights would depend on which path served it. The
 * record sort at the end is independent of the culling.
 */
#include "game/lighting/light_selection.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr float kConeSineScale = 1.0825f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kQuarterPi = 0.7853982f;

// Stays squared, so callers compare it with a squared limit and need no root.
float SquaredDistanceToCamera(const float* position, const LightCullView& view) {
  const float dx = position[0] - view.cameraPosition[0];
  const float dy = position[1] - view.cameraPosition[1];
  const float dz = position[2] - view.cameraPosition[2];
  return dx * dx + dy * dy + dz * dz;
}

// Projects the camera onto the segment and clamps to its ends. For a segment from (0,0,0) to
// (10,0,0) and a camera at (12,3,0), t is 1.2 clamped to 1, leaving (2,3,0) and a result of 13. A
// zero-length segment keeps t at 0, which measures to the start.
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
  // Emptied before the flag test, so a view that takes no lists ends with no records instead of
  // those of an earlier call.
  out->EraseRange(out->begin(), out->end());
  if ((view.lightingFlags & LightCullView::kLightListFlag) == 0) return false;
  out->SetCapacity(list.Count());
  return true;
}

PackedPointLight PointRecord(const PointLightEntry& light) {
  return PackedPointLight{{light.position[0], light.position[1], light.position[2], light.colour[0], light.colour[1],
                           light.colour[2], light.falloff, light.range}};
}

// Moves the origin back by k along the direction and lengthens the range by the same k, so with a
// unit direction the far end stays put: k 0.5 and range 10 give a reach of 10.5 from half a unit
// behind. The outer angle is a full angle in radians, hence the half and quarter.
PackedSpotLight SpotRecord(const SpotLightEntry& light) {
  const float k = light.params.k;
  const float scale = light.params.colourScale;
  const float* dir = light.direction;
  return PackedSpotLight{{light.position[0] - k * dir[0], light.position[1] - k * dir[1],
                          light.position[2] - k * dir[2], light.colour[0] * scale, light.colour[1] * scale,
                          light.colour[2] * scale, light.falloff, k, light.range + k, dir[0], dir[1], dir[2],
                          std::sin(light.outerAngle * 0.5f) * kConeSineScale, std::cos(light.outerAngle * 0.5f),
                          1.0f / std::cos(light.outerAngle * 0.25f)}};
}

// Up to four views at a time: an entry is read once, its squared distance
// to the four cameras taken in one go (summed in the one-view order, so
// the test is the same), and its record made once for the views that keep
// it.
template <typename Entry, typename Record, typename Skip, typename Make>
void CullForViews(const float* limits, const oArray<Entry*>& list, oArray<Record>* const* outs, uint32_t first,
                  const LightCullView* views, uint32_t viewCount, Skip skip, Make make) {
  for (uint32_t base = 0; base < viewCount; base += 4) {
    const uint32_t n = std::min(viewCount - base, 4u);
    // The aligned loads below need 16-byte alignment. Lanes without a view stay zero and are
    // masked out by takes, where bit j stands for view base + j.
    alignas(16) float cx[4] = {}, cy[4] = {}, cz[4] = {}, limit[4] = {};
    int takes = 0;
    bool reserved = true;
    for (uint32_t j = 0; j < n; ++j) {
      oArray<Record>* out = outs[base + j];
      if (!BeginCull(list, out, views[base + j])) continue;
      takes |= 1 << j;
      // Stays true only if each taking view in the group really got room for the whole list; one
      // shortfall sends the group through Append.
      reserved = reserved && out->Capacity() >= list.Count();
      cx[j] = views[base + j].cameraPosition[0];
      cy[j] = views[base + j].cameraPosition[1];
      cz[j] = views[base + j].cameraPosition[2];
      limit[j] = limits[base + j];
    }
    // Nothing to walk for this group; its outputs were already emptied by BeginCull.
    if (takes == 0) continue;
    const __m128 vx = _mm_load_ps(cx), vy = _mm_load_ps(cy), vz = _mm_load_ps(cz), vlimit = _mm_load_ps(limit);
    oArray<Record>* const* groupOuts = outs + base;
    // In runs of 64 entries: first every entry's view mask, without
    // branches, then the records of the entries some view keeps.
    const uint32_t count = list.Count();
    // A run is 64 entries because kept holds one bit for each of them.
    for (uint32_t run = first; run < count; run += 64) {
      const uint32_t end = std::min(count, run + 64);
      uint8_t masks[64];
      uint64_t kept = 0;
      for (uint32_t i = run; i < end; ++i) {
        const Entry& light = *list[i];
        const __m128 dx = _mm_sub_ps(_mm_set1_ps(light.position[0]), vx);
        const __m128 dy = _mm_sub_ps(_mm_set1_ps(light.position[1]), vy);
        const __m128 dz = _mm_sub_ps(_mm_set1_ps(light.position[2]), vz);
        const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
        // A NaN distance compares false, as in the one-view test. If views 0 to 2 take lists and
        // lanes 0 and 2 are in range, the mask is 5.
        int mask = _mm_movemask_ps(_mm_cmplt_ps(d, vlimit)) & takes;
        // Lights without a range limit go to every taking view, whatever their distance.
        mask = light.rangeLimited != 0 ? mask : takes;
        mask = skip(light) ? 0 : mask;
        masks[i - run] = static_cast<uint8_t>(mask);
        kept |= static_cast<uint64_t>(mask != 0) << (i - run);
      }
      while (kept != 0) {
        // Taking the lowest set bit first keeps list order: kept 1010 in binary yields entry 1,
        // then entry 3.
        const uint32_t j = static_cast<uint32_t>(__builtin_ctzll(kept));
        kept &= kept - 1;
        const Record record = make(*list[run + j]);
        int mask = masks[j];
        while (mask != 0) {
          const int lane = __builtin_ctz(static_cast<unsigned>(mask));
          mask &= mask - 1;
          oArray<Record>* out = groupOuts[lane];
          if (reserved) {
            // Writes one past the current count, which stays within the reserved room because a
            // view gets at most one record per list entry.
            out->Data()[out->Count()] = record;
            out->AddCount(1);
          } else {
            out->Append(record);
          }
        }
      }
    }
  }
}

}  // namespace

void CullPointLightsForViews(const float* distanceLimits, const oArray<PointLightEntry*>& list,
                             oArray<PackedPointLight>* const* outs, uint32_t first, const LightCullView* views,
                             uint32_t viewCount) {
  // The skip test must match the first test in CullPointLights.
  CullForViews(
      distanceLimits, list, outs, first, views, viewCount, [](const PointLightEntry& l) { return l.enabled == 0; },
      PointRecord);
}

void CullSpotLightsForViews(const float* distanceLimits, const oArray<SpotLightEntry*>& list,
                            oArray<PackedSpotLight>* const* outs, uint32_t first, const LightCullView* views,
                            uint32_t viewCount) {
  // The skip test must match the one in CullSpotLights, shadow slot included.
  CullForViews(
      distanceLimits, list, outs, first, views, viewCount,
      [](const SpotLightEntry& l) { return l.enabled == 0 || l.hasShadowSlot != 0; }, SpotRecord);
}

void CullPointLights(float distanceLimit, const oArray<PointLightEntry*>& list, oArray<PackedPointLight>* out,
                     uint32_t first, const LightCullView& view) {
  if (!BeginCull(list, out, view)) return;
  for (uint32_t i = first; i < list.Count(); ++i) {
    const PointLightEntry& light = *list[i];
    if (light.enabled == 0) continue;
    // Written as a negated less-than so that a NaN distance drops the light.
    if (light.rangeLimited != 0 && !(SquaredDistanceToCamera(light.position, view) < distanceLimit)) continue;
    out->Append(PointRecord(light));
  }
}

void CullSpotLights(float distanceLimit, const oArray<SpotLightEntry*>& list, oArray<PackedSpotLight>* out,
                    uint32_t first, const LightCullView& view) {
  if (!BeginCull(list, out, view)) return;
  for (uint32_t i = first; i < list.Count(); ++i) {
    const SpotLightEntry& light = *list[i];
    if (light.enabled == 0 || light.hasShadowSlot != 0) continue;
    if (light.rangeLimited != 0 && !(SquaredDistanceToCamera(light.position, view) < distanceLimit)) continue;
    out->Append(SpotRecord(light));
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
    // The angle terms are SpotRecord's formulas at an outer angle of pi, so they are the same for
    // every beam.
    const PackedBeamLight record{{light.position[0], light.position[1], light.position[2], light.end[0], light.end[1],
                                  light.end[2], light.colour[0], light.colour[1], light.colour[2], 1.0f, 0.0f, 0.0f,
                                  light.falloff, light.range, std::sin(kHalfPi) * kConeSineScale, std::cos(kHalfPi),
                                  1.0f / std::cos(kQuarterPi), light.extra[0], light.extra[1]}};
    out->Append(record);
  }
}

// Partitions around a median key, recurses into the left part and loops on the right. Records with
// equal keys may change their relative order.
void SortLightRecords(LightSortRecord* first, LightSortRecord* last) {
  while (last - first >= light_selection_detail::kInsertionSortBelow) {
    const float a = first->key;
    const float b = first[(last - first) / 2].key;
    const float c = (last - 1)->key;
    // Median of the first, middle and last keys: 5, 9, 7 picks 7. It is held by value because the
    // swaps move records. With ordered keys it also keeps both scans inside the range and both
    // parts non-empty, so the loop ends.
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
  // Finishes the short run left by the loop; zero or one record needs no moves.
  for (LightSortRecord* i = first + 1; i < last; ++i) {
    const LightSortRecord value = *i;
    LightSortRecord* j = i;
    for (; j > first && value.key < (j - 1)->key; --j) *j = *(j - 1);
    *j = value;
  }
}
