// libFuzzer target for the convex hull builder and the geometry behind it.
// Each 6 bytes of the input make one point: three signed 16-bit coordinates
// scaled by 1/256, where 0x7FFF stands for NaN, 0x7FFE for +infinity and
// 0x8000 for -infinity, so that empty, repeated, non-finite, flat and
// collinear sets all occur. Checked: the build ends with a closed half-edge
// mesh (or the one-vertex hull), every vertex finite; the support tree ends
// and 64 support queries answer a hull vertex as far along as any (to within
// the faces the tree's split test leaves out); a GJK run
// and a penetration query against a unit sphere end with finite answers.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_penetration.h"
#include "engine/physics/gjk.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/support_vertex_tree.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Finite(oVector4 v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }

float Coordinate(const uint8_t* p) {
  const int16_t raw = static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
  if (raw == 0x7FFF) return std::numeric_limits<float>::quiet_NaN();
  if (raw == 0x7FFE) return std::numeric_limits<float>::infinity();
  if (raw == -0x8000) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(raw) / 256.0f;
}

void CheckHull(const oPhysics::ConvexHull& hull) {
  const int32_t edges = static_cast<int32_t>(hull.edges.Count());
  const int32_t faces = static_cast<int32_t>(hull.faces.Count());
  const int32_t vertices = static_cast<int32_t>(hull.vertices.Count());
  Check(vertices >= 1);
  Check(std::isfinite(hull.radius));
  Check(edges == 3 * faces);
  for (int32_t e = 0; e < edges; ++e) {
    const auto& h = hull.edges[e];
    Check(h.twin >= 0 && h.twin < edges && h.next >= 0 && h.next < edges);
    Check(h.face >= 0 && h.face < faces && h.origin >= 0 && h.origin < vertices);
    Check(hull.edges[h.twin].twin == e);
    Check(hull.edges[hull.edges[h.next].next].next == e);
    Check(hull.edges[h.twin].origin == hull.edges[h.next].origin);
  }
  for (int32_t v = 0; v < vertices; ++v) Check(Finite(hull.VertexPosition(v)));
  for (const auto& f : hull.faces) Check(std::isfinite(f.nx) && std::isfinite(f.ny) && std::isfinite(f.nz));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace oPhysics;
  HullPointList list;
  const size_t n = size / 6;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t* p = data + i * 6;
    list.points.Append(HullPoint{Coordinate(p), Coordinate(p + 2), Coordinate(p + 4)});
  }
  ConvexHull hull;
  ConvexHull::Build(&hull, list);
  CheckHull(hull);

  SupportVertexTree tree;
  tree.Build(hull);
  float extent = 0.0f;
  for (const oVector4& v : tree.Vertices()) extent = std::fmax(extent, Length3f(v));
  uint32_t seed = 2166136261u;
  for (size_t i = 0; i < size; ++i) seed = (seed ^ data[i]) * 16777619u;
  for (int q = 0; q < 64; ++q) {
    seed = seed * 1664525u + 1013904223u;
    const oVector4 d(float(int32_t(seed & 0x3FF) - 512), float(int32_t((seed >> 10) & 0x3FF) - 512),
                     float(int32_t((seed >> 20) & 0x3FF) - 512));
    const oVector4 s = tree.GetSupportVertex(d);
    Check(Finite(s));
    float best = Dot3f(tree.Vertices()[0], d);
    for (const oVector4& v : tree.Vertices()) best = std::fmax(best, Dot3f(v, d));
    // Faces within 1e-5 of parallel to a split edge are left out of the
    // split, which can cost a vertex that much nearer; nothing more.
    Check(Dot3f(s, d) >= best - 1e-4f * extent * Length3f(d));
  }

  SupportMapping hullMapping, sphere;
  SupportMapping::Hull(&hullMapping, &tree, oMatrix44::Identity());
  oMatrix44 at = oMatrix44::Identity();
  at.translation = oVector4(0.5f, 0.25f, -0.125f, 1.0f);
  SupportMapping::Sphere(&sphere, 1.0f, at);
  GjkResult result;
  GjkClosestPoints(&hullMapping, &sphere, hullMapping.GetReferencePoint() - sphere.GetReferencePoint(), &result);
  Check(result.state == kGjkApart || result.state == kGjkIntersecting);
  Check(Finite(result.v));
  if (result.state == kGjkApart) Check(Finite(result.pointA) && Finite(result.pointB) && Finite(result.normal));
  oVector4 point, normal;
  float depth;
  if (ConvexPenetration(hullMapping, sphere, &point, &normal, &depth)) {
    Check(Finite(point) && Finite(normal) && std::isfinite(depth) && depth >= 0.0f);
  }
  return 0;
}
