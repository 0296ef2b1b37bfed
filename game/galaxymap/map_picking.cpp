#include "game/galaxymap/map_picking.h"

#include <cmath>

#include "galaxy/sectors/sector_stars.h"

namespace map_picking {

namespace {

constexpr float kGalaxyX = 163838.0f, kGalaxyY = 81918.0f, kGalaxyZ = 163838.0f;
constexpr float kLargest = 3.4028235e38f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

}  // namespace

float PickRadius(float size, float d3) {
  const float r = kBaseRadius * size / d3 + kPickOffset;
  return std::fmax(kSmallestRadius, std::fmin(kLargestRadius, r));
}

oVector4 ClampFocusPosition(oVector4 p) {
  return oVector4(Clamp(p.x(), kFocusMargin, kGalaxyX - kFocusMargin),
                  Clamp(p.y(), kFocusMargin, kGalaxyY - kFocusMargin),
                  Clamp(p.z(), kFocusMargin, kGalaxyZ - kFocusMargin), 0.0f);
}

bool IsPickable(const SystemRequestRef& request) {
  if (!request) return false;
  if (request->State() == SystemRequest::kUnresolved) request.Resolve();
  const SectorStar* star = request->State() == SystemRequest::kResolved ? request->Star() : nullptr;
  return star != nullptr && star->source == 5;
}

bool InQuery(const OctreePointEntry& entry, oVector4 c, float r) {
  const float dx = entry.x - c.x(), dy = entry.y - c.y(), dz = entry.z - c.z();
  if (std::fabs(dx) > r || std::fabs(dy) > r || std::fabs(dz) > r) return false;
  return std::sqrt(dx * dx + dy * dy + dz * dz) < r;
}

SystemRequestRef PickUnderPointer(const GalaxyOctree& octree, const PointerPick& pick,
                                  const IScreenProjection& screen) {
  SystemRequestRef picked;
  float best = kLargest;
  for (OctreeEntryIterator<octree_walk::Points> it(octree, pick.planes); !it.Done(); it.Advance()) {
    const OctreePointEntry& entry = it.Current();
    if (entry.weight == 0.0f) continue;
    // The entry's own position is projected and pre-tested before its
    // request is looked at: the request lies elsewhere in memory, and most
    // stars are rejected by the pre-test. The answer is the same.
    const oVector4 p(entry.x, entry.y, entry.z, 0.0f);
    float sx, sy;
    if (!screen.Project(p, &sx, &sy)) continue;
    const float ex = sx - pick.x, ey = sy - pick.y;
    const float d2 = std::sqrt(ex * ex + ey * ey);
    if (!(d2 < kPreTestRadius) || !IsPickable(entry.request)) continue;
    SectorStar* star = entry.request->Star();
    const float size = sector_star::IsFaint(*star) ? pick.faintSize : pick.otherSize;
    const float d3 = Length3f(p - pick.camera);
    if (d2 < PickRadius(size, d3) && d3 < best) {
      best = d3;
      picked = entry.request;
    }
  }
  return picked;
}

SystemRequestRef PickAtCentre(const GalaxyOctree& octree, oVector4 focus, float snapRadius, float viewRadius) {
  SystemRequestRef picked;
  float bestH = snapRadius, bestV = kLargest;
  const float r = viewRadius * (1.0f - 2.0f / 3.0f);
  SphereQuery(octree, focus, r, [&](const OctreePointEntry& entry) {
    if (entry.weight < 1.0f || !entry.request) return true;
    if (entry.request->State() == SystemRequest::kUnresolved) entry.request.Resolve();
    if (entry.request->State() != SystemRequest::kResolved) return true;
    const oVector4 d = entry.request.GetPosition() - focus;
    const float h = std::sqrt(d.x() * d.x() + d.z() * d.z());
    const float v = std::fabs(d.y());
    if (h < bestH || (h == bestH && v < bestV)) {
      bestH = h;
      bestV = v;
      picked = entry.request;
    }
    return true;
  });
  return picked;
}

}  // namespace map_picking
