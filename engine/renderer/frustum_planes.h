// FrustumPlanes: a culling volume given by up to 13 planes (n·p ≤ w inside,
// normals pointing out) and up to 8 corner points with their bounding box,
// and the box, sphere and point tests of visibility. Every set carries its
// own inline storage for the planes and corners, so copies never share
// arrays.
//
// Threads: a set is a plain value; concurrent readers are fine, writers own
// it. Bad input: counts above the inline room are asserted.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class FrustumPlanes {
 public:
  static constexpr uint16_t kMaxPlanes = 13;
  static constexpr uint16_t kMaxCorners = 8;
  // Flag bit 0: the apex is a direction (transformed without translation).
  static constexpr uint32_t kApexIsDirection = 1;

  FrustumPlanes();
  FrustumPlanes(const FrustumPlanes& other);
  FrustumPlanes& operator=(const FrustumPlanes& other);

  // -1 outside, 1 inside, 0 crossing. With a non-zero bounds test a crossing
  // box that misses the corners' bounds counts as outside.
  int32_t TestBox(oVector4 min, oVector4 max) const;
  // -1 outside, 1 inside, 0 crossing; planes four at a time, the rest singly.
  int32_t SphereVisible(oVector4 centre, float radius) const;
  // The same answer with every plane tested singly.
  int32_t SphereVisibleSingly(oVector4 centre, float radius) const;
  // 1 when n·p − w ≤ 0 for every plane (also for a set without planes), else -1.
  int32_t ContainsPoint(oVector4 point) const;

  // Re-expresses the set in the local frame of a rigid transform (axis rows
  // and position).
  void TransformToLocal(const oMatrix44& transform);
  void TransformInto(FrustumPlanes* destination, const oMatrix44& transform) const;
  // TestBox of (centre ± halfExtent) in the transform's local frame.
  int32_t TestBoxInFrame(oVector4 centre, oVector4 halfExtent, const oMatrix44& transform) const;
  // Bounds = component-wise minimum and maximum of the corners.
  void UpdateBounds();

  // Counts within the inline room (asserted).
  void SetCounts(uint16_t planes, uint16_t corners);

  oVector4 boundsMin;
  oVector4 boundsMax;
  oVector4 apex;
  oVector4* planes;
  oVector4* corners;
  uint32_t flags = 0;
  uint16_t planeCount = 0;
  uint16_t cornerCount = 0;
  uint32_t boundsTest = 0;

 private:
  void CopyFrom(const FrustumPlanes& other);

  oVector4 planeStore_[kMaxPlanes];
  oVector4 cornerStore_[kMaxCorners];
};
