/*
 * Classifies boxes, spheres and points against outward-facing planes, and moves a whole set into
 * another frame. The box and sphere tests answer outside at the first plane the shape lies wholly
 * beyond, and otherwise inside unless some plane cuts it. Planes and corners are reached through
 * pointers into the set's own arrays, while the bounds are derived from the corners and must
 * follow them.
 */
#include "engine/renderer/frustum_planes.h"

#include <xmmintrin.h>

#include "src/core/platform/engine_assert.h"

FrustumPlanes::FrustumPlanes()
    : boundsMin(oVector4::Zero()),
      boundsMax(oVector4::Zero()),
      apex(oVector4::Zero()),
      planes(planeStore_),
      corners(cornerStore_) {
  for (oVector4& p : planeStore_) p = oVector4::Zero();
  for (oVector4& c : cornerStore_) c = oVector4::Zero();
}

FrustumPlanes::FrustumPlanes(const FrustumPlanes& other) : planes(planeStore_), corners(cornerStore_) {
  for (oVector4& p : planeStore_) p = oVector4::Zero();
  for (oVector4& c : cornerStore_) c = oVector4::Zero();
  CopyFrom(other);
}

FrustumPlanes& FrustumPlanes::operator=(const FrustumPlanes& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void FrustumPlanes::CopyFrom(const FrustumPlanes& other) {
  // Copying the other set's pointers would tie this set to storage that may die first. Entries
  // above the copied counts keep their old values.
  planes = planeStore_;
  corners = cornerStore_;
  boundsMin = other.boundsMin;
  boundsMax = other.boundsMax;
  apex = other.apex;
  flags = other.flags;
  boundsTest = other.boundsTest;
  SetCounts(other.planeCount, other.cornerCount);
  for (uint16_t i = 0; i < planeCount; ++i) planeStore_[i] = other.planes[i];
  for (uint16_t i = 0; i < cornerCount; ++i) cornerStore_[i] = other.corners[i];
}

void FrustumPlanes::SetCounts(uint16_t planeTotal, uint16_t cornerTotal) {
  ENGINE_ASSERT(planeTotal <= kMaxPlanes && cornerTotal <= kMaxCorners);
  planeCount = planeTotal;
  cornerCount = cornerTotal;
}

int32_t FrustumPlanes::TestBox(oVector4 min, oVector4 max) const {
  bool crossing = false;
  const oVector4 zero = oVector4::Zero();
  for (uint16_t i = 0; i < planeCount; ++i) {
    const oVector4 plane = planes[i];
    // The signs of the normal pick the box corner with the smallest n·p (low) and the largest
    // (high). For the plane x ≤ 5, a box from x 6 to 8 is outside, 4 to 8 crosses, and 2 to 5 is
    // inside, since touching is not crossing.
    const oVector4 positive = CmpGt4(plane, zero);
    const oVector4 low = Select(positive, min, max);
    const oVector4 high = Select(positive, max, min);
    const float w = plane.w();
    if (w < Dot3f(plane, low)) return -1;
    if (w < Dot3f(plane, high)) crossing = true;
  }
  if (!crossing) return 1;
  // A large box can cut several planes beyond the volume's edges without lying wholly outside one;
  // the bounds catch some of these. The 7 keeps x, y and z.
  if (boundsTest != 0) {
    const int missesBelow = MoveMask(CmpLt4(max, boundsMin)) & 7;
    const int missesAbove = MoveMask(CmpLt4(boundsMax, min)) & 7;
    if ((missesBelow | missesAbove) != 0) return -1;
  }
  return 0;
}

int32_t FrustumPlanes::SphereVisibleSingly(oVector4 centre, float radius) const {
  bool crossing = false;
  for (uint16_t i = 0; i < planeCount; ++i) {
    // A distance only if the normal has unit length. For x ≤ 5 and radius 2, centre x 8 gives 3
    // (outside), 6 gives 1 (crossing), 3 gives −2 (inside).
    const float h = Dot3f(planes[i], centre) - planes[i].w();
    if (h > radius) return -1;
    if (h > -radius) crossing = true;
  }
  return crossing ? 0 : 1;
}

int32_t FrustumPlanes::SphereVisible(oVector4 centre, float radius) const {
  const __m128 cx = SplatX(centre).v;
  const __m128 cy = SplatY(centre).v;
  const __m128 cz = SplatZ(centre).v;
  const __m128 r = _mm_set1_ps(radius);
  const __m128 negR = _mm_set1_ps(-radius);
  bool crossing = false;
  uint16_t i = 0;
  for (; i + 4 <= planeCount; i += 4) {
    __m128 a = planes[i].v, b = planes[i + 1].v, c = planes[i + 2].v, d = planes[i + 3].v;
    // Afterwards a, b and c hold the x, y and z of four normals and d their w. Thirteen planes
    // make three groups and one single test.
    _MM_TRANSPOSE4_PS(a, b, c, d);
    // Sum in the order x, y, z as the single test does.
    __m128 h = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, cx), _mm_mul_ps(b, cy)), _mm_mul_ps(c, cz));
    h = _mm_sub_ps(h, d);
    if (_mm_movemask_ps(_mm_cmpgt_ps(h, r)) != 0) return -1;
    if (_mm_movemask_ps(_mm_cmpgt_ps(h, negR)) != 0) crossing = true;
  }
  for (; i < planeCount; ++i) {
    const float h = Dot3f(planes[i], centre) - planes[i].w();
    if (h > radius) return -1;
    if (h > -radius) crossing = true;
  }
  return crossing ? 0 : 1;
}

int32_t FrustumPlanes::ContainsPoint(oVector4 point) const {
  for (uint16_t i = 0; i < planeCount; ++i) {
    if (Dot3f(planes[i], point) - planes[i].w() > 0.0f) return -1;
  }
  return 1;
}

namespace {

// Dotting with the axis rows inverts the rotation only while they are orthonormal. Points need the
// position subtracted beforehand; directions do not.
oVector4 IntoFrame(oVector4 v, const oMatrix44& t) {
  return oVector4(Dot3f(v, t.rows[0]), Dot3f(v, t.rows[1]), Dot3f(v, t.rows[2]), 0.0f);
}

}  // namespace

void FrustumPlanes::TransformInto(FrustumPlanes* destination, const oMatrix44& transform) const {
  const oVector4 position = ClearW(transform.translation);
  const oVector4 localApex = (flags & kApexIsDirection) != 0 ? apex : apex - position;
  // Read everything before writing: the destination may be this set.
  oVector4 newCorners[kMaxCorners];
  oVector4 newPlanes[kMaxPlanes];
  for (uint16_t i = 0; i < cornerCount; ++i) newCorners[i] = IntoFrame(corners[i] - position, transform);
  for (uint16_t i = 0; i < planeCount; ++i) {
    const oVector4 n = planes[i];
    const oVector4 local = IntoFrame(n, transform);
    // With p = position + rotated q, n·p ≤ w becomes local·q ≤ w − n·position: x ≤ 5 seen from
    // position x 2 has w 3.
    newPlanes[i] = SetW(local, n.w() - Dot3f(n, position));
  }
  destination->flags = flags;
  destination->boundsTest = boundsTest;
  destination->SetCounts(planeCount, cornerCount);
  destination->apex = IntoFrame(localApex, transform);
  for (uint16_t i = 0; i < cornerCount; ++i) destination->corners[i] = newCorners[i];
  for (uint16_t i = 0; i < planeCount; ++i) destination->planes[i] = newPlanes[i];
  destination->UpdateBounds();
}

void FrustumPlanes::TransformToLocal(const oMatrix44& transform) { TransformInto(this, transform); }

// The box is given in the local frame, with a non-negative halfExtent so that minimum and maximum
// do not swap. This set stays unchanged.
int32_t FrustumPlanes::TestBoxInFrame(oVector4 centre, oVector4 halfExtent, const oMatrix44& transform) const {
  FrustumPlanes local;
  TransformInto(&local, transform);
  return local.TestBox(centre - halfExtent, centre + halfExtent);
}

void FrustumPlanes::UpdateBounds() {
  // Starting inverted lets the first finite corner replace both ends; without corners the bounds
  // stay inverted.
  oVector4 lo = oVector4::Splat(3.4028235e38f);
  oVector4 hi = oVector4::Splat(-3.4028235e38f);
  for (uint16_t i = 0; i < cornerCount; ++i) {
    lo = Min4(lo, corners[i]);
    hi = Max4(hi, corners[i]);
  }
  boundsMin = lo;
  boundsMax = hi;
}
