/*
 * Computes the opacity of a name and collects the grid cells that a segment passes through.
 * Marking takes the box of cells spanned by the two end cells and tests each cell not yet in the
 * set with a cube-against-segment check. Nothing is kept between calls but the caller's set, which
 * is only added to, so several segments can share one.
 */
#include "game/galaxymap/map_renderer_rules.h"

#include <algorithm>
#include <cmath>

namespace map_renderer {

namespace {

constexpr float kCellEdge = 10.0f;
constexpr float kAxisTolerance = 1.1920929e-7f;

// Does the cube [lo, lo + 10]^3 overlap the segment a-b?
bool CubeMeetsSegment(const float lo[3], const float a[3], const float b[3]) {
  float centre[3], m[3], d[3];
  const float half = kCellEdge * 0.5f;
  for (int i = 0; i < 3; ++i) {
    centre[i] = lo[i] + half;
    const float mid = (a[i] + b[i]) * 0.5f;
    d[i] = (b[i] - a[i]) * 0.5f;  // half the segment
    m[i] = mid - centre[i];
  }
  float ad[3];
  for (int i = 0; i < 3; ++i) {
    ad[i] = std::fabs(d[i]);
    if (std::fabs(m[i]) > half + ad[i]) return false;
  }
  // The cross products of the segment with the coordinate axes.
  const float e = kAxisTolerance;
  if (std::fabs(m[1] * d[2] - m[2] * d[1]) > half * (ad[2] + ad[1]) + e) return false;
  if (std::fabs(m[2] * d[0] - m[0] * d[2]) > half * (ad[2] + ad[0]) + e) return false;
  // Segment (4,2,5)-(18,12,5) against the cube at (0,10,0): d = (7,5,0), m = (6,-8,0). The box
  // tests pass, but here 30 + 56 = 86 exceeds 5 * 12 = 60, so it misses.
  if (std::fabs(m[0] * d[1] - m[1] * d[0]) > half * (ad[1] + ad[0]) + e) return false;
  return true;
}

}  // namespace

oVector4 SystemNameAlpha(uint64_t population, uint32_t threshold, float distance, float maxNameDistance) {
  const double scale = std::log(static_cast<double>(threshold));
  // A threshold of 0 or 1 has no positive logarithm and gives full strength. Population 99999
  // against 1000000 gives 5/6; 999 or fewer gives the floor of 0.5.
  double alpha = scale > 0.0 ? std::log(static_cast<double>(population) + 1.0) / scale : 1.0;
  alpha = std::clamp(alpha, 0.5, 1.0);
  float result = static_cast<float>(alpha);
  if (distance > maxNameDistance) result *= 1.0f - std::min(1.0f, std::max(0.0f, distance - maxNameDistance));
  return oVector4(result, 0.0f, 0.0f, 0.0f);
}

void MarkSegmentCells(const oVector4& p, const oVector4& q, std::unordered_set<uint64_t>& cells) {
  const SystemAddress cp = SystemAddress::CellFromPosition(p, 0);
  const SystemAddress cq = SystemAddress::CellFromPosition(q, 0);
  cells.insert(cp.Value());
  cells.insert(cq.Value());
  const float a[3] = {p.x(), p.y(), p.z()};
  const float b[3] = {q.x(), q.y(), q.z()};
  const uint32_t x0 = std::min(cp.FullX(), cq.FullX()), x1 = std::max(cp.FullX(), cq.FullX());
  const uint32_t y0 = std::min(cp.FullY(), cq.FullY()), y1 = std::max(cp.FullY(), cq.FullY());
  const uint32_t z0 = std::min(cp.FullZ(), cq.FullZ()), z1 = std::max(cp.FullZ(), cq.FullZ());
  for (uint32_t x = x0; x <= x1; ++x) {
    for (uint32_t y = y0; y <= y1; ++y) {
      for (uint32_t z = z0; z <= z1; ++z) {
        const float lo[3] = {x * kCellEdge, y * kCellEdge, z * kCellEdge};
        // Addressed by the cube's middle, so rounding at a face cannot pick a neighbour.
        const SystemAddress cell =
            SystemAddress::CellFromPosition(oVector4(lo[0] + 5.0f, lo[1] + 5.0f, lo[2] + 5.0f, 0.0f), 0);
        if (cells.count(cell.Value()) != 0) continue;
        if (CubeMeetsSegment(lo, a, b)) cells.insert(cell.Value());
      }
    }
  }
}

}  // namespace map_renderer
