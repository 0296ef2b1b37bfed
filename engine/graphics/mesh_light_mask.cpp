#include "engine/graphics/mesh_light_mask.h"

#include <cmath>

#include "engine/graphics/frame_light_set.h"

oVector4 MeshLightMask::WorldCentre(const MeshLightTransform* transform, oVector4 local) {
  if (transform == nullptr) return local;
  return transform->parent.TransformPoint(transform->own.TransformPoint(local));
}

void MeshLightMask::UpdateSingle(MeshLightSingleRecord* record, const FrameLightSet& lights) {
  record->mask = 0;
  if (record->present == 0 || record->itemFlags == 0) return;
  const oVector4 centre = WorldCentre(record->transform, record->sphere);
  const float radius = record->sphere.w();
  uint32_t mask = 0;
  for (uint32_t i = 0; i < lights.Count(); ++i) {
    const FrameLight& light = lights.Light(i);
    if ((light.flagB & 1) == 0) continue;
    if (light.planes.SphereVisible(centre, radius) != -1) mask |= light.maskBit;
  }
  record->mask = mask;
}

void MeshLightMask::UpdateList(MeshLightListRecord* record, const FrameLightSet& lights) {
  if (record->items == nullptr) return;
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
    uint32_t mask = 0;
    for (uint32_t i = 0; i < lights.Count(); ++i) {
      const FrameLight& light = lights.Light(i);
      if ((light.flagA & 1) == 0) continue;
      const bool distant = light.kind == 0 || light.kind == 3 || light.kind == 4 || light.kind == 5;
      const float size = distant ? radius / distance : radius;
      if (!(size > lights.Entry(i).x())) continue;
      if (light.planes.SphereVisible(centre, radius) != -1) mask |= light.maskBit;
    }
    item.mask = mask;
  }
}
