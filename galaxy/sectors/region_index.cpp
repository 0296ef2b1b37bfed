#include "galaxy/sectors/region_index.h"

RegionIndex::~RegionIndex() {
  for (RegionSphere* sphere : spheres_) delete sphere;
}

bool RegionIndex::Build(const GalaxyRegions& root) {
  if (!MapRegions(root) || !MakeSpheres()) return false;
  InsertSpheres(0, [] { return false; });
  return true;
}

bool RegionIndex::MapRegions(const GalaxyRegions& root) {
  for (uint32_t i = 0; i < root.count; ++i) {
    const RegionRecord& record = root.Record(i);
    if (map_.Insert(record.name.Get(), &record).node == nullptr) return false;
  }
  return true;
}

bool RegionIndex::MakeSpheres() {
  for (auto* node = map_.First(); node != nullptr; node = map_.Next(node)) {
    const RegionRecord* region = node->value;
    const RegionSphereRecord* spheres = region->spheres.Get();
    for (uint32_t k = 0; k < region->sphereCount; ++k) {
      const RegionSphereRecord& s = spheres[k];
      RegionSphere* sphere = new RegionSphere;
      const float centre[3] = {s.x, s.y, s.z};
      for (int a = 0; a < 3; ++a) {
        sphere->centre[a] = centre[a];
        sphere->boxMin[a] = centre[a] - s.radius;
        sphere->boxMax[a] = centre[a] + s.radius;
      }
      sphere->radiusSquared = s.radius * s.radius;
      sphere->region = region;
      if (spheres_.Append(sphere) == nullptr) {
        delete sphere;
        return false;
      }
    }
  }
  return true;
}

const RegionRecord* RegionIndex::FindRegion(const char* name) const {
  const auto* node = map_.Find(name);
  return node == nullptr ? nullptr : node->value;
}

namespace {
float DistanceSquared(const float a[3], const float b[3]) {
  const float d[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
  return d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
}
}  // namespace

const RegionRecord* RegionIndex::NamingRegion(const float point[3]) const {
  const RegionSphere* best = nullptr;
  tree_.Query(point, 0.1f, [&](const RegionSphere* s) {
    if (DistanceSquared(point, s->centre) < s->radiusSquared &&
        (best == nullptr || s->radiusSquared < best->radiusSquared)) {
      best = s;
    }
    return true;
  });
  return best == nullptr ? nullptr : best->region;
}

uint16_t RegionIndex::RegionOfPosition(const float point[3]) const {
  uint16_t id = 0;
  tree_.Query(point, 0.05f, [&](const RegionSphere* s) {
    id = s->region->id;
    return false;
  });
  return id;
}

bool RegionIndex::IsCellCentreInRegion(SystemAddress cell) const {
  const oVector4 origin = cell.CellOriginLY();
  const float half = 5.0f * static_cast<float>(1u << cell.CellLevel());
  const float centre[3] = {origin.x() + half, origin.y() + half, origin.z() + half};
  bool inside = false;
  tree_.Query(centre, 0.1f, [&](const RegionSphere* s) {
    inside = DistanceSquared(centre, s->centre) < s->radiusSquared;
    return !inside;
  });
  return inside;
}

bool RegionIndex::IsOutsideUnflaggedRegions(const float point[3]) const {
  bool outside = true;
  tree_.Query(point, 0.1f, [&](const RegionSphere* s) {
    if (s->region->flag == 0) outside = false;
    return outside;
  });
  return outside;
}
