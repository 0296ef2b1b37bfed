/*
 * Turns one camera slice into the convex set of planes bounding whatever could cast a shadow into
 * it. BuildOpen and BuildClosed load the slice's corners, planes and edges into the current buffer
 * set, reshape them, and hand the outcome to ShadowCasterVolume::Set. Clip and Extrude read the
 * current set, write the other one and swap at the very end, so a step that fails midway leaves
 * its input current. Clip has to run before Extrude, because Extrude passes no edges on. Plane
 * normals point outwards: a point inside has a negative distance.
 */
#include "engine/renderer/shadow_volume_builder.h"

#include <algorithm>
#include <cmath>

#include "engine/renderer/render_camera.h"

namespace {

// A face almost parallel to the light counts as not facing, so the edges it shares with facing
// faces become silhouette edges.
constexpr float kFacingEpsilon = 1e-6f;
constexpr float kParallelEpsilon = 1e-12f;
constexpr float kShortEdgeSquared = 1.1920929e-7f;

// Edges of the open slice (no far face) and the closed slice as
// {face A, face B, point A, point B}; points 0-3 near, 4-7 far; face 0 near,
// 1-4 the sides, 5 far.
constexpr ShadowVolumeBuilder::Edge kOpenEdges[] = {{1, 0, 2, 0}, {3, 0, 3, 2}, {2, 0, 1, 3}, {4, 0, 0, 1},
                                                    {1, 3, 6, 2}, {3, 2, 7, 3}, {2, 4, 5, 1}, {4, 1, 4, 0}};
// The four near edges, the four far edges, then the four side edges. A side edge joins near corner
// i to far corner i + 4, and BuildOpen relies on that numbering.
constexpr ShadowVolumeBuilder::Edge kClosedEdges[] = {{1, 0, 2, 0}, {3, 0, 3, 2}, {2, 0, 1, 3}, {4, 0, 0, 1},
                                                      {5, 1, 6, 4}, {5, 3, 7, 6}, {5, 2, 5, 7}, {5, 4, 4, 5},
                                                      {1, 3, 6, 2}, {3, 2, 7, 3}, {2, 4, 5, 1}, {4, 1, 4, 0}};

// Signed distance along the normal: for plane (0, 0, 1, 5) a point at z = 7 gives 2 (outside) and
// one at z = 3 gives -2 (inside).
float VolumePlaneDistance(oVector4 plane, oVector4 point) { return Dot3f(plane, point) - plane.w(); }

bool SameVolumePoint(oVector4 a, oVector4 b) { return a.x() == b.x() && a.y() == b.y() && a.z() == b.z(); }

oVector4 VolumeForwardOf(const RenderCamera& camera) { return ClearW(camera.transform.rows[2]); }

void RefreshVolumeFrustum(RenderCamera& camera) {
  if ((camera.dirty & RenderCamera::kDirtyFrustum) != 0) camera.UpdateFrustum();
}

}  // namespace

oVector4 PlaneFromPoints(oVector4 a, oVector4 b, oVector4 c) {
  oVector4 normal = ClearW(Normalise3(Cross3(b - a, c - a)));
  // Tested before w is taken, so a degenerate triangle still yields a finite normal and a plane
  // through a instead of spreading NaN into later distances.
  if (!std::isfinite(normal.x()) || !std::isfinite(normal.y()) || !std::isfinite(normal.z())) {
    normal = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  return SetW(normal, Dot3f(normal, a));
}

ShadowCasterVolume::ShadowCasterVolume() {
  for (oVector4& p : planeStore_) p = oVector4::Zero();
  for (oVector4& p : pointStore_) p = oVector4::Zero();
  // The view points into this object's own arrays, which is why a memberwise copy would leave it
  // reading another volume's storage.
  frustum_.planes = planeStore_;
  frustum_.corners = pointStore_;
  frustum_.flags = FrustumPlanes::kApexIsDirection;
}

ShadowCasterVolume::ShadowCasterVolume(const ShadowCasterVolume& other) : ShadowCasterVolume() { *this = other; }

// Copies contents and counts but leaves the planes and corners pointers alone; they were bound by
// the default constructor, which the copy constructor runs first.
ShadowCasterVolume& ShadowCasterVolume::operator=(const ShadowCasterVolume& other) {
  if (this == &other) return *this;
  for (uint32_t i = 0; i < kMaxPlanes; ++i) planeStore_[i] = other.planeStore_[i];
  for (uint32_t i = 0; i < kMaxPoints; ++i) pointStore_[i] = other.pointStore_[i];
  frustum_.boundsMin = other.frustum_.boundsMin;
  frustum_.boundsMax = other.frustum_.boundsMax;
  frustum_.apex = other.frustum_.apex;
  frustum_.flags = other.frustum_.flags;
  frustum_.boundsTest = other.frustum_.boundsTest;
  frustum_.planeCount = other.frustum_.planeCount;
  frustum_.cornerCount = other.frustum_.cornerCount;
  return *this;
}

// Resets counts and bounds; the stored direction and the old array contents stay, and the zero
// counts hide the latter.
void ShadowCasterVolume::Clear() {
  frustum_.planeCount = 0;
  frustum_.cornerCount = 0;
  frustum_.boundsMin = frustum_.boundsMax = oVector4::Zero();
}

bool ShadowCasterVolume::Set(oVector4 direction, const oVector4* planes, uint32_t planeCount, const oVector4* points,
                             uint32_t pointCount, const oVector4* morePlanes, uint32_t morePlaneCount,
                             const oVector4* morePoints, uint32_t morePointCount) {
  Clear();
  // Checked before anything is written, so a refused call leaves the volume empty rather than half
  // filled. A null array is fine with a count of zero, since its loop never runs.
  if (planeCount + morePlaneCount > kMaxPlanes || pointCount + morePointCount > kMaxPoints) return false;
  uint32_t n = 0;
  for (uint32_t i = 0; i < planeCount; ++i) planeStore_[n++] = planes[i];
  for (uint32_t i = 0; i < morePlaneCount; ++i) planeStore_[n++] = morePlanes[i];
  uint32_t m = 0;
  for (uint32_t i = 0; i < pointCount; ++i) pointStore_[m++] = points[i];
  for (uint32_t i = 0; i < morePointCount; ++i) pointStore_[m++] = morePoints[i];
  frustum_.apex = direction;
  frustum_.flags = FrustumPlanes::kApexIsDirection;
  frustum_.planeCount = static_cast<uint16_t>(n);
  frustum_.cornerCount = static_cast<uint16_t>(m);
  // Comes last because the bounds need the points and their count in place.
  frustum_.UpdateBounds();
  return true;
}

// Overwrites the current set's counts and entries, so a builder can be used again without a reset.
// The open form has no face 5 and therefore no edges that name it.
void ShadowVolumeBuilder::LoadSlice(RenderCamera& sliceCamera, bool closed) {
  RefreshVolumeFrustum(sliceCamera);
  Buffers& set = Current();
  const FrustumPlanes& frustum = sliceCamera.frustum;
  for (uint32_t i = 0; i < 8; ++i) set.points[i] = frustum.corners[i];
  set.pointCount = 8;
  for (uint32_t i = 0; i < 5; ++i) set.planes[i] = frustum.planes[i];
  set.planeCount = 5;
  const Edge* edges = kOpenEdges;
  uint32_t edgeCount = 8;
  if (closed) {
    const bool noFarPlane =
        sliceCamera.infiniteFar != 0 || sliceCamera.projectionKind == RenderCamera::kInfinitePerspective;
    // A camera without a finite far plane still supplies far corners, so the closing face is
    // derived from three of them.
    set.planes[5] = noFarPlane ? PlaneFromPoints(set.points[5], set.points[7], set.points[4]) : frustum.planes[5];
    set.planeCount = 6;
    edges = kClosedEdges;
    edgeCount = 12;
  }
  for (uint32_t i = 0; i < edgeCount; ++i) set.edges[i] = edges[i];
  set.edgeCount = edgeCount;
}

// Keeps the faces whose normals lean along the light and adds one plane for each edge between a
// kept and a dropped face. A box lit square onto one face keeps that face and gains 4 planes, 5 in
// total; with addProjectedPoints its points are the 4 corners of that face plus their 4
// projections.
bool ShadowVolumeBuilder::Extrude(const RenderCamera& lightCamera, bool addProjectedPoints) {
  const Buffers& in = Current();
  Buffers& out = Next();
  if (in.planeCount > kCapacity || in.pointCount > kCapacity || in.edgeCount > kCapacity) return false;
  const oVector4 d = VolumeForwardOf(lightCamera);
  const oVector4 position = ClearW(lightCamera.transform.translation);

  bool facing[kCapacity] = {};
  for (uint32_t i = 0; i < in.planeCount; ++i) facing[i] = Dot3f(d, in.planes[i]) > kFacingEpsilon;
  auto faceFaces = [&](uint32_t face) { return facing[face]; };

  bool retained[kCapacity] = {};
  for (uint32_t e = 0; e < in.edgeCount; ++e) {
    const Edge& edge = in.edges[e];
    // The indices are checked here, before the later loops use them unchecked.
    if (edge.pointA >= in.pointCount || edge.pointB >= in.pointCount) return false;
    if (edge.faceA >= in.planeCount || edge.faceB >= in.planeCount) return false;
    if (faceFaces(edge.faceA) || faceFaces(edge.faceB)) retained[edge.pointA] = retained[edge.pointB] = true;
  }
  float m = 0.0f;
  oVector4 centre = oVector4::Zero();
  for (uint32_t p = 0; p < in.pointCount; ++p) {
    centre += ClearW(in.points[p]);
    if (!retained[p]) continue;
    const oVector4 a = Abs4(in.points[p]);
    // The largest coordinate among the retained points sets the step for the third point of each
    // silhouette plane. A step of similar size to the coordinates is not lost in float rounding,
    // as a unit step could be far from the origin.
    m = std::max({m, a.x(), a.y(), a.z()});
  }
  if (in.pointCount > 0) centre = centre * (1.0f / static_cast<float>(in.pointCount));

  out.planeCount = 0;
  for (uint32_t i = 0; i < in.planeCount; ++i) {
    if (facing[i]) out.planes[out.planeCount++] = in.planes[i];
  }
  bool added[kCapacity] = {};
  uint32_t addedOrder[kCapacity];
  uint32_t addedCount = 0;
  for (uint32_t e = 0; e < in.edgeCount; ++e) {
    const Edge& edge = in.edges[e];
    const bool a = faceFaces(edge.faceA), b = faceFaces(edge.faceB);
    // Both faces kept or both dropped means the edge is not on the silhouette.
    if (a == b) continue;
    const oVector4 pa = in.points[edge.pointA], pb = in.points[edge.pointB];
    // An edge of no length spans no plane; PlaneFromPoints would answer with an arbitrary one.
    if (SameVolumePoint(pa, pb)) continue;
    const oVector4 p = a ? pa : pb;
    const oVector4 q = a ? pb : pa;
    // The third point is p moved against the light, so the plane holds the edge and runs parallel
    // to d.
    oVector4 plane = PlaneFromPoints(p, q, p - d * m);
    // The slice lies inside every plane of its volume. With this camera's
    // corner numbering the edge order gives normals pointing into the slice,
    // so the plane is oriented against the slice's centre instead.
    if (VolumePlaneDistance(plane, centre) > 0.0f) plane = -plane;
    if (out.planeCount >= kCapacity) return false;
    out.planes[out.planeCount++] = plane;
    if (!addProjectedPoints) continue;
    for (uint32_t point : {edge.pointA, edge.pointB}) {
      // A corner usually ends two silhouette edges; the flag keeps its projection from being added
      // twice.
      if (added[point]) continue;
      added[point] = true;
      addedOrder[addedCount++] = point;
    }
  }
  out.pointCount = 0;
  for (uint32_t p = 0; p < in.pointCount; ++p) {
    if (retained[p]) out.points[out.pointCount++] = in.points[p];
  }
  for (uint32_t i = 0; i < addedCount; ++i) {
    if (out.pointCount >= kCapacity) return false;
    const oVector4 p = in.points[addedOrder[i]];
    // Slides the corner along the light until it is level with the camera: with d = (0, 0, 1) and
    // the camera at z = 10, (3, 4, 50) becomes (3, 4, 10).
    out.points[out.pointCount++] = SetW(p - d * Dot3f(p - position, d), p.w());
  }
  out.edgeCount = 0;
  Swap();
  return true;
}

// Keeps the part of the slice on the negative side of clipPlane and closes the cut with a new
// face. A slice wholly inside passes through without the extra plane; one wholly outside leaves an
// empty set and still answers true.
bool ShadowVolumeBuilder::Clip(oVector4 clipPlane) {
  const Buffers& in = Current();
  Buffers& out = Next();
  float s[kCapacity];
  for (uint32_t p = 0; p < in.pointCount; ++p) s[p] = VolumePlaneDistance(clipPlane, in.points[p]);
  // Strict, so a point exactly on the plane counts as outside. A cut edge thus has one nonzero
  // distance, which keeps the division for its crossing valid.
  auto inside = [&](uint32_t p) { return s[p] < 0.0f; };

  uint32_t planeMap[kCapacity];
  uint32_t pointMap[kCapacity];
  bool planeUsed[kCapacity] = {};
  bool pointUsed[kCapacity] = {};
  bool anyCut = false;
  for (uint32_t e = 0; e < in.edgeCount; ++e) {
    const Edge& edge = in.edges[e];
    const bool a = inside(edge.pointA), b = inside(edge.pointB);
    if (!a && !b) continue;
    // A face survives if one of its edges has an inside end; planeMap and pointMap are filled for
    // survivors alone and must not be read for others.
    planeUsed[edge.faceA] = planeUsed[edge.faceB] = true;
    if (a) pointUsed[edge.pointA] = true;
    if (b) pointUsed[edge.pointB] = true;
    if (a != b) anyCut = true;
  }
  out.planeCount = 0;
  for (uint32_t i = 0; i < in.planeCount; ++i) {
    if (planeUsed[i]) {
      planeMap[i] = out.planeCount;
      out.planes[out.planeCount++] = in.planes[i];
    }
  }
  const uint32_t clipFace = out.planeCount;
  if (anyCut) {
    if (out.planeCount >= kCapacity) return false;
    out.planes[out.planeCount++] = clipPlane;
  }
  out.pointCount = 0;
  for (uint32_t p = 0; p < in.pointCount; ++p) {
    if (pointUsed[p]) {
      pointMap[p] = out.pointCount;
      out.points[out.pointCount++] = in.points[p];
    }
  }
  // Kept and cut edges; a cut edge ends at its crossing point.
  struct Cut {
    uint32_t faceA, faceB, crossing;
  };
  Cut cuts[kCapacity];
  uint32_t cutCount = 0;
  out.edgeCount = 0;
  for (uint32_t e = 0; e < in.edgeCount; ++e) {
    const Edge& edge = in.edges[e];
    const bool a = inside(edge.pointA), b = inside(edge.pointB);
    if (!a && !b) continue;
    if (out.edgeCount >= kCapacity) return false;
    Edge kept{planeMap[edge.faceA], planeMap[edge.faceB], 0, 0};
    if (a && b) {
      kept.pointA = pointMap[edge.pointA];
      kept.pointB = pointMap[edge.pointB];
    } else {
      if (out.pointCount >= kCapacity) return false;
      const float sa = std::fabs(s[edge.pointA]), sb = std::fabs(s[edge.pointB]);
      // Each end is weighted by the other's distance: with distances -1 at A and 3 at B the result
      // is (B + 3A) / 4, a quarter of the way from A.
      const oVector4 crossing = (in.points[edge.pointB] * sa + in.points[edge.pointA] * sb) * (1.0f / (sa + sb));
      const uint32_t index = out.pointCount;
      out.points[out.pointCount++] = crossing;
      kept.pointA = a ? pointMap[edge.pointA] : index;
      kept.pointB = b ? pointMap[edge.pointB] : index;
      cuts[cutCount++] = {kept.faceA, kept.faceB, index};
    }
    out.edges[out.edgeCount++] = kept;
  }
  // The clip face's edges: between the crossings of two cut edges on one
  // face, wound like the slice's own edges (along face x clip normal).
  for (uint32_t i = 0; i < cutCount; ++i) {
    for (uint32_t j = i + 1; j < cutCount; ++j) {
      // kCapacity serves as "no common face", as no valid face index reaches it.
      uint32_t shared = kCapacity;
      if (cuts[i].faceA == cuts[j].faceA || cuts[i].faceA == cuts[j].faceB)
        shared = cuts[i].faceA;
      else if (cuts[i].faceB == cuts[j].faceA || cuts[i].faceB == cuts[j].faceB)
        shared = cuts[i].faceB;
      if (shared == kCapacity) continue;
      if (out.edgeCount >= kCapacity) return false;
      uint32_t p = cuts[i].crossing, q = cuts[j].crossing;
      const oVector4 along = Cross3(out.planes[shared], clipPlane);
      if (Dot3f(out.points[q] - out.points[p], along) < 0.0f) std::swap(p, q);
      out.edges[out.edgeCount++] = {shared, clipFace, p, q};
    }
  }
  Swap();
  return true;
}

bool ShadowVolumeBuilder::BuildOpen(ShadowCasterVolume* out, RenderCamera& cullingCamera, RenderCamera& sliceCamera) {
  out->Clear();
  RefreshVolumeFrustum(cullingCamera);
  LoadSlice(sliceCamera, false);
  Buffers& set = Current();
  const FrustumPlanes& box = cullingCamera.frustum;
  // Each side edge runs on from its near corner to the nearest of the
  // culling camera's side and far planes.
  for (uint32_t i = 0; i < 4; ++i) {
    const oVector4 nearCorner = set.points[i];
    const oVector4 edge = ClearW(set.points[i + 4] - nearCorner);
    const float lengthSquared = Dot3f(edge, edge);
    // Written as a negated comparison so that a NaN length is skipped too; the far corner then
    // stays as loaded.
    if (!(lengthSquared > kShortEdgeSquared)) continue;
    const oVector4 ray = edge * (1.0f / std::sqrt(lengthSquared));
    float nearest = INFINITY;
    for (uint32_t k = 1; k <= 5 && k < box.planeCount; ++k) {
      const float along = Dot3f(box.planes[k], ray);
      if (std::fabs(along) <= kParallelEpsilon) continue;
      // A corner 30 inside a plane with along = 0.5 meets it at t = 60; with along = -0.5 the
      // plane lies behind at t = -60 and is passed over.
      const float t = -VolumePlaneDistance(box.planes[k], nearCorner) / along;
      if (t >= 0.0f && t < nearest) nearest = t;
    }
    // The corner moves along its own edge, so the side planes loaded with the slice still hold it
    // and need no rebuilding.
    if (std::isfinite(nearest)) set.points[i + 4] = SetW(nearCorner + ray * nearest, nearCorner.w());
  }
  if (!Extrude(cullingCamera, false)) return false;
  const Buffers& result = Current();
  // The box's plane 0 is left out, so the volume stays open towards the light and keeps casters in
  // front of the box. At most 5 + 32 = 37 planes reach Set, within its 40.
  const uint32_t boxPlanes = std::min<uint32_t>(5, box.planeCount > 1 ? box.planeCount - 1u : 0u);
  return out->Set(VolumeForwardOf(cullingCamera), box.planes + 1, boxPlanes, box.corners, box.cornerCount,
                  result.planes, result.planeCount, result.points, result.pointCount);
}

bool ShadowVolumeBuilder::BuildClosed(ShadowCasterVolume* out, RenderCamera& lightCamera, RenderCamera& sliceCamera,
                                      oVector4 clipPlane, bool clipEnabled) {
  out->Clear();
  LoadSlice(sliceCamera, true);
  // Cutting first lets the clip face and its edges take part in the silhouette.
  if (clipEnabled && !Clip(clipPlane)) return false;
  if (!Extrude(lightCamera, true)) return false;
  const Buffers& result = Current();
  return out->Set(VolumeForwardOf(lightCamera), result.planes, result.planeCount, result.points, result.pointCount,
                  nullptr, 0, nullptr, 0);
}
