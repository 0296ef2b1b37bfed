// ShadowVolumeBuilder: the region whose objects can throw a shadow into one
// cascade's slice of the view, as a convex volume of planes with its corner
// points: the slice's faces that face the light plus one plane through each
// silhouette edge, parallel to the light. Two methods: the open slice (no
// far face, side edges stretched to the culling camera's box) and the closed
// slice (all six faces, optionally cut by a clip plane).
//
// The builder works in two fixed buffer sets of 32 planes, points and edges,
// each step reading one set and writing the other; it never allocates. An
// input that would overflow a buffer (none of the two slice shapes does)
// fails the build: the call answers false and leaves the volume without
// planes, so nothing is culled by it.
//
// Threads: one builder per thread; the cameras are read (their frusta
// brought up to date first).
#pragma once

#include <cstdint>

#include "engine/renderer/frustum_planes.h"
#include "src/core/maths/vector.h"

class RenderCamera;

// A built culling volume: its planes and points in storage of its own,
// tested through the FrustumPlanes view (apex = the light direction). It
// holds more planes and points than a free-standing FrustumPlanes, so the
// view itself must not be copied on its own; copying the volume rebinds it.
class ShadowCasterVolume {
 public:
  static constexpr uint32_t kMaxPlanes = 40;
  static constexpr uint32_t kMaxPoints = 40;

  ShadowCasterVolume();
  ShadowCasterVolume(const ShadowCasterVolume& other);
  ShadowCasterVolume& operator=(const ShadowCasterVolume& other);

  const FrustumPlanes& Planes() const { return frustum_; }
  oVector4 Direction() const { return frustum_.apex; }
  // Empty: no planes and no points.
  void Clear();
  // Sets the direction, appends planes and points (false when full) and
  // finalises the bounds.
  bool Set(oVector4 direction, const oVector4* planes, uint32_t planeCount, const oVector4* points, uint32_t pointCount,
           const oVector4* morePlanes, uint32_t morePlaneCount, const oVector4* morePoints, uint32_t morePointCount);

 private:
  oVector4 planeStore_[kMaxPlanes];
  oVector4 pointStore_[kMaxPoints];
  FrustumPlanes frustum_;
};

// A plane through three points: normal = normalise((b - a) x (c - a)),
// (0, 0, 1) when that is not finite; w = normal . a.
oVector4 PlaneFromPoints(oVector4 a, oVector4 b, oVector4 c);

class ShadowVolumeBuilder {
 public:
  static constexpr uint32_t kCapacity = 32;

  struct Edge {
    uint32_t faceA;
    uint32_t faceB;
    uint32_t pointA;
    uint32_t pointB;
  };
  struct Buffers {
    oVector4 planes[kCapacity];
    oVector4 points[kCapacity];
    Edge edges[kCapacity];
    uint32_t planeCount = 0;
    uint32_t pointCount = 0;
    uint32_t edgeCount = 0;
  };

  // Method 1: the culling camera's five planes 1-5 and eight corners, then
  // the extruded open slice.
  bool BuildOpen(ShadowCasterVolume* out, RenderCamera& cullingCamera, RenderCamera& sliceCamera);
  // Method 0: the extruded closed slice, cut by the clip plane when enabled.
  bool BuildClosed(ShadowCasterVolume* out, RenderCamera& lightCamera, RenderCamera& sliceCamera, oVector4 clipPlane,
                   bool clipEnabled);
  // The silhouette step on the current buffers, along the light camera's
  // forward axis; with the flag, the silhouette points are also added once,
  // projected onto the plane through the camera's position across the light.
  bool Extrude(const RenderCamera& lightCamera, bool addProjectedPoints);

  // The current buffer set (tests and the builders' steps).
  Buffers& Current() { return sets_[current_]; }
  const Buffers& Current() const { return sets_[current_]; }

 private:
  Buffers& Next() { return sets_[current_ ^ 1]; }
  void Swap() { current_ ^= 1; }
  bool Clip(oVector4 clipPlane);
  void LoadSlice(RenderCamera& sliceCamera, bool closed);

  Buffers sets_[2];
  uint32_t current_ = 0;
};
