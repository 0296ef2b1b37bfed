// Light selection: the per-view culling of a location's point, spot and
// beam light lists into the packed records the renderer's light passes
// read, the sorts of light records, prioritised objects and star lights,
// and the purges that free list entries nobody holds any more. No state.
//
// Packed records (floats):
//   point, 32 bytes: position xyz, colour rgb, falloff, range
//   spot, 60 bytes: position - k x direction, colour x (k + 1)^2, falloff,
//     k, range + k, direction xyz, sin(outer / 2) x 1.0825,
//     cos(outer / 2), 1 / cos(outer / 4)
//   beam, 76 bytes: start xyz, end xyz, colour rgb, 1, 0, 0, falloff,
//     range, 1.0825, cos(pi / 2), 1 / cos(pi / 4), the entry's two extras
//
// Threads: the kernel thread. The sorts work in place without allocating.
#pragma once

#include <cstdint>

#include "galaxy/bodyrender/light_entries.h"
#include "src/core/containers/array.h"

struct PackedPointLight {
  float words[8];
};
struct PackedSpotLight {
  float words[15];
};
struct PackedBeamLight {
  float words[19];
};
static_assert(sizeof(PackedPointLight) == 32 && sizeof(PackedSpotLight) == 60 && sizeof(PackedBeamLight) == 76,
              "packed light record sizes");

// What the culling reads of a view: its lighting flags (bit 0: the view
// takes light lists) and its camera position.
struct LightCullView {
  static constexpr uint32_t kLightListFlag = 1u;
  uint32_t lightingFlags = kLightListFlag;
  float cameraPosition[3] = {};
};

// A record sorted by its float key; the other words travel with it.
struct LightSortRecord {
  const void* pointer;
  float key;
  uint32_t words[3];
};

// Each empties the output, then (when the view takes light lists) appends
// the record of every enabled entry from the first index on, in list order.
// Range-limited entries are kept only when their squared distance from the
// camera is below the limit (itself a squared distance); beams measure to
// the nearest point of their segment. Spot entries holding a shadow slot
// are left out.
void CullPointLights(float distanceLimit, const oArray<PointLightEntry*>& list, oArray<PackedPointLight>* out,
                     uint32_t first, const LightCullView& view);
void CullSpotLights(float distanceLimit, const oArray<SpotLightEntry*>& list, oArray<PackedSpotLight>* out,
                    uint32_t first, const LightCullView& view);
void CullBeamLights(float distanceLimit, const oArray<BeamLightEntry*>& list, oArray<PackedBeamLight>* out,
                    uint32_t first, const LightCullView& view);

// The same culling for several views in one walk of the list: view v
// gets what the one-view routine gives it with distanceLimits[v] (each
// entry is read once and tested against up to four views at a time; the
// records and their order are the same).
void CullPointLightsForViews(const float* distanceLimits, const oArray<PointLightEntry*>& list,
                             oArray<PackedPointLight>* const* outs, uint32_t first, const LightCullView* views,
                             uint32_t viewCount);
void CullSpotLightsForViews(const float* distanceLimits, const oArray<SpotLightEntry*>& list,
                            oArray<PackedSpotLight>* const* outs, uint32_t first, const LightCullView* views,
                            uint32_t viewCount);

// Ascending by key.
void SortLightRecords(LightSortRecord* first, LightSortRecord* last);

namespace light_selection_detail {

constexpr std::ptrdiff_t kInsertionSortBelow = 16;

// Quicksort (median of three, two-ended partition) down to short runs, then
// an insertion sort; `before(a, b)` is the strict order.
template <typename T, typename Before>
void SortPointers(T** first, T** last, Before before) {
  while (last - first >= kInsertionSortBelow) {
    T** middle = first + (last - first) / 2;
    T* a = *first;
    T* b = *middle;
    T* c = *(last - 1);
    T* pivot = before(a, b) ? (before(b, c) ? b : (before(a, c) ? c : a)) : (before(a, c) ? a : (before(b, c) ? c : b));
    T** left = first;
    T** right = last - 1;
    for (;;) {
      while (before(*left, pivot)) ++left;
      while (before(pivot, *right)) --right;
      if (left >= right) break;
      T* swap = *left;
      *left = *right;
      *right = swap;
      ++left;
      --right;
    }
    T** split = right + 1;
    SortPointers(first, split, before);
    first = split;
  }
  for (T** i = first + 1; i < last; ++i) {
    T* value = *i;
    T** j = i;
    for (; j > first && before(value, *(j - 1)); --j) *j = *(j - 1);
    *j = value;
  }
}

}  // namespace light_selection_detail

// Descending by the object's `priority` (compared in its own type), null
// pointers after all objects.
template <typename T>
void SortByPriority(T** first, T** last) {
  light_selection_detail::SortPointers(first, last, [](const T* a, const T* b) {
    if (a == nullptr) return false;
    if (b == nullptr) return true;
    return a->priority > b->priority;
  });
}

// Descending by the star light's `sortKey`.
template <typename T>
void SortStarLights(T** first, T** last) {
  light_selection_detail::SortPointers(first, last, [](const T* a, const T* b) { return a->sortKey > b->sortKey; });
}

// Releases every unheld entry (reference count to 0, destroyed) and fills
// its slot with the last entry; `keep(entry)` runs on each kept entry as the
// walk passes it. The order of the survivors is not kept.
template <typename T, typename Keep>
void PurgeLightList(oArray<T*>& list, Keep keep) {
  uint32_t count = list.Count();
  uint32_t i = 0;
  while (i < count) {
    T* entry = list[i];
    if (entry->IsUnheld()) {
      entry->refCount = 0;
      delete entry;
      list[i] = list[count - 1];
      --count;
    } else {
      keep(entry);
      ++i;
    }
  }
  list.EraseRange(list.begin() + count, list.end());
}

template <typename T>
void PurgeLightList(oArray<T*>& list) {
  PurgeLightList(list, [](T*) {});
}

// Directional lights: as PurgeLightList, running each kept entry's
// per-frame update with the frame time.
template <typename T>
void PurgeDirectionalLights(oArray<T*>& list, float dt) {
  PurgeLightList(list, [dt](T* entry) { entry->Update(dt); });
}

// Star light entries own two sub-lights (`subLights[0]` and `[1]`). An
// entry is finished once both sub-lights are unheld (it records this in its
// `finished` byte); a finished entry leaves the array (its slot filled by
// the last entry) and its `holdCount` drops by 1; at 0 both sub-lights are
// released and the entry is destroyed. PurgeStarLights also runs, for each
// kept entry, its own per-frame update and both sub-lights' with the frame
// time.
template <typename T>
void PurgeStarLightsWithoutUpdate(oArray<T*>& list) {
  uint32_t count = list.Count();
  uint32_t i = 0;
  while (i < count) {
    T* entry = list[i];
    entry->finished = entry->subLights[0]->IsUnheld() && entry->subLights[1]->IsUnheld() ? 1 : 0;
    if (entry->finished == 0) {
      ++i;
      continue;
    }
    list[i] = list[count - 1];
    --count;
    if (--entry->holdCount == 0) {
      for (auto* subLight : entry->subLights) {
        subLight->refCount = 0;
        delete subLight;
      }
      delete entry;
    }
  }
  list.EraseRange(list.begin() + count, list.end());
}

template <typename T>
void PurgeStarLights(oArray<T*>& list, float dt) {
  PurgeStarLightsWithoutUpdate(list);
  for (T* entry : list) {
    entry->Update(dt);
    entry->subLights[0]->Update(dt);
    entry->subLights[1]->Update(dt);
  }
}
