#include "game/galaxymap/map_picking.h"

#include <cmath>

#include "galaxy/sectors/sector_stars.h"

namespace map_picking {

namespace {

constexpr float kGalaxyX = 163838.0f, kGalaxyY = 81918.0f, kGalaxyZ = 163838.0f;
constexpr float kLargest = 3.4028235e38f;

float Clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Each generated node with point entries, in the point walk's order: roots
// x fastest, then y, then z, each tree in pre-order with children 0 to 7
// and at most eight levels; a node not generated is skipped with its
// subtree, and so is a node for which enter answers false. Holds the
// octree's lock shared while it runs.
template <class Enter, class Visit>
void VisitTree(const GalaxyOctreeNode* node, uint32_t depth, Enter& enter, Visit& visit) {
  if (!octree_walk::Ready(node) || !enter(node)) return;
  if (!node->points.empty()) visit(node);
  if (depth == 7) return;
  for (const GalaxyOctreeNode* child : node->children) VisitTree(child, depth + 1, enter, visit);
}

template <class Enter, class Visit>
void ForEachPointNode(const GalaxyOctree& octree, Enter&& enter, Visit&& visit) {
  octree.Lock().LockShared();
  for (uint32_t z = 0; z < octree.ExtentZ(); ++z) {
    for (uint32_t y = 0; y < octree.ExtentY(); ++y) {
      for (uint32_t x = 0; x < octree.ExtentX(); ++x) VisitTree(octree.Root(x, y, z), 0, enter, visit);
    }
  }
  octree.Lock().UnlockShared();
}

// The distance from a point to a cell's closed box.
double BoxDistance(SystemAddress cell, const oVector4& p) {
  oVector4 min, max;
  octree_walk::CellBox(cell, 0.0f, &min, &max);
  const double at[3] = {p.x(), p.y(), p.z()};
  const double from[3] = {min.x(), min.y(), min.z()}, to[3] = {max.x(), max.y(), max.z()};
  double sum = 0.0;
  for (int axis = 0; axis < 3; ++axis) {
    const double d = at[axis] < from[axis] ? from[axis] - at[axis] : (at[axis] > to[axis] ? at[axis] - to[axis] : 0.0);
    sum += d * d;
  }
  return std::sqrt(sum);
}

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
  // A star lies in its cell's closed box, and its children's cells inside
  // that box: a box farther from the camera than the best so far (with a
  // margin far above the rounding of the star's distance) holds no star
  // that could win, so its subtree is passed over.
  const auto enter = [&](const GalaxyOctreeNode* node) {
    return best == kLargest || !(BoxDistance(node->address, pick.camera) > best * (1.0 + 1e-5) + 1e-3);
  };
  // The point walk's order and culling, a node's entries in one plain loop.
  ForEachPointNode(octree, enter, [&](const GalaxyOctreeNode* node) {
    bool inside = pick.planes == nullptr;
    if (!inside) {
      oVector4 min, max;
      octree_walk::CellBox(node->address, 0.0f, &min, &max);
      inside = pick.planes->TestBox(min, max) == 1;
    }
    for (const OctreePointEntry& entry : node->points) {
      if (!inside && octree_walk::Points::Test(*pick.planes, entry) == -1) continue;
      if (entry.weight == 0.0f) continue;
      // Everything the entry's own position decides comes before its request
      // is looked at: the request and its star lie elsewhere in memory. A star
      // no nearer the camera than the best so far, or outside the larger of
      // the two pick circles, cannot be picked whatever its kind, so the
      // answer is the same.
      const oVector4 p(entry.x, entry.y, entry.z, 0.0f);
      float sx, sy;
      if (!screen.Project(p, &sx, &sy)) continue;
      // The pre-test on the squared distance: where the two forms differ
      // the distance rounds to 90 pixels, outside every pick circle.
      const float ex = sx - pick.x, ey = sy - pick.y;
      if (!(ex * ex + ey * ey < kPreTestRadius * kPreTestRadius)) continue;
      const float d2 = std::sqrt(ex * ex + ey * ey);
      const float d3 = Length3f(p - pick.camera);
      if (!(d3 < best)) continue;
      const float faintRadius = PickRadius(pick.faintSize, d3);
      const float otherRadius = PickRadius(pick.otherSize, d3);
      if (!(d2 < std::fmax(faintRadius, otherRadius)) || !IsPickable(entry.request)) continue;
      SectorStar* star = entry.request->Star();
      if (d2 < (sector_star::IsFaint(*star) ? faintRadius : otherRadius)) {
        best = d3;
        picked = entry.request;
      }
    }
  });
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
