/*
 * Tests bounding spheres against the planes of lights and collects the bits of the lights that
 * pass into one mask per item. Both updates take the sphere's centre to world space and start from
 * a mask of 0, so an item that is skipped ends up unlit. UpdateList first gathers the lights with
 * flag A, so its loop over the items does not visit the others.
 */
#include "engine/graphics/mesh_light_mask.h"

#include <cmath>
#include <vector>

#include "engine/graphics/frame_light_set.h"

oVector4 MeshLightMask::WorldCentre(const MeshLightTransform* transform, oVector4 local) {
  if (transform == nullptr) return local;
  return transform->parent.TransformPoint(transform->own.TransformPoint(local));
}

void MeshLightMask::UpdateSingle(MeshLightSingleRecord* record, const FrameLightSet& lights) {
  record->mask = 0;
  if (record->present == 0 || record->itemFlags == 0) return;
  const oVector4 centre = WorldCentre(record->transform, record->sphere);
  // The radius is used as given: the transform moves the centre only, so a scale in it does not
  // change the radius.
  const float radius = record->sphere.w();
  uint32_t mask = 0;
  for (uint32_t i = 0; i < lights.Count(); ++i) {
    const FrameLight& light = lights.Light(i);
    if ((light.flagB & 1) == 0) continue;
    if (light.planes.SphereVisible(centre, radius) != -1) mask |= light.maskBit;
  }
  record->mask = mask;
}

namespace mesh_light_mask_detail {

// What a list item's test reads of one light with flag A, gathered once a
// call.
struct ListLight {
  const oVector4* planes;
  uint32_t planeCount;
  float threshold;
  uint32_t bit;
  bool distant;
};

// The lights' planes with the sphere not outside any of them (the answer of
// FrustumPlanes::SphereVisible other than -1, plane by plane).
inline bool NotOutside(const ListLight& light, oVector4 centre, float radius) {
  // A plane rules the sphere out when the centre lies further than the radius on its positive
  // side: with plane w 10 and a centre projecting to 12, radius 1 is outside (2 > 1) and radius 3
  // is not.
  for (uint32_t p = 0; p < light.planeCount; ++p) {
    if (Dot3f(light.planes[p], centre) - light.planes[p].w() > radius) return false;
  }
  return true;
}

}  // namespace mesh_light_mask_detail

void MeshLightMask::UpdateList(MeshLightListRecord* record, const FrameLightSet& lights) {
  using mesh_light_mask_detail::ListLight;
  if (record->items == nullptr) return;
  // Kept per thread so its storage is reused between calls without being shared across jobs.
  thread_local std::vector<ListLight> candidates;
  candidates.clear();
  for (uint32_t i = 0; i < lights.Count(); ++i) {
    const FrameLight& light = lights.Light(i);
    if ((light.flagA & 1) == 0) continue;
    const bool distant = light.kind == 0 || light.kind == 3 || light.kind == 4 || light.kind == 5;
    candidates.push_back(
        ListLight{light.planes.planes, light.planes.planeCount, lights.Entry(i).x(), light.maskBit, distant});
  }
  const oVector4 origin = lights.Position();
  for (uint32_t n = 0; n < record->count; ++n) {
    MeshLightListItem& item = record->items[n];
    item.mask = 0;
    if (item.present == 0) continue;
    const oVector4 centre = WorldCentre(item.transform, item.sphere);
    const float radius = item.sphere.w();
    const float dx = centre.x() - origin.x();
    const float dy = centre.y() - origin.y();
    const float dz = centre.z() - origin.z();
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (distance > item.maxDistance) continue;
    // At distance 0 a positive radius gives infinity, which passes any finite threshold; 0 / 0
    // gives NaN, which the negated comparison below rejects.
    const float farSize = radius / distance;
    uint32_t mask = 0;
    for (const ListLight& light : candidates) {
      const float size = light.distant ? farSize : radius;
      if (!(size > light.threshold)) continue;
      if (mesh_light_mask_detail::NotOutside(light, centre, radius)) mask |= light.bit;
    }
    item.mask = mask;
  }
}
