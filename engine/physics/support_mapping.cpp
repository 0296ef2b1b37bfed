/*
 * Fills SupportMapping records and answers their queries. A builder calls Set to install the
 * kind's functions, then writes the params slots those functions read, so the two must agree on
 * what each slot holds. Boxes, hulls and the kinds with an axis turn the world direction into the
 * shape's frame with LocalDirection, pick a local point and carry it out with ToWorld; both
 * helpers depend on StoreTransform. The ellipsoid, point and triangle keep world-space data and
 * use neither. Support and reference functions write to the caller's storage and return that
 * pointer.
 */
#include "engine/physics/support_mapping.h"

#include <cmath>

#include "engine/physics/support_vertex_tree.h"

namespace oPhysics {

namespace mapping_detail {

// Slots of params: the world transform sits in 4..7 for every kind but the
// ellipsoid, which keeps its translation and derived rows instead.
constexpr int kRow0 = 4;

// Slots 8 to 10 are the last of params, so a kind that uses StoreTransform has only 0 to 3 for its
// own values; the cone and the rounded cylinder fill all four.
constexpr int kColumn0 = 8;

// Gives the dot product of d with each row of the world transform, summed over the stored columns.
// It undoes the rotation because the inverse of a rotation is its transpose.
inline oVector4 LocalDirection(const SupportMapping* m, oVector4 d) {
  return SplatX(d) * m->params[kColumn0] + SplatY(d) * m->params[kColumn0 + 1] + SplatZ(d) * m->params[kColumn0 + 2];
}
// The stored rows have w = 0, so the result takes its w from the translation.
inline oVector4 ToWorld(const SupportMapping* m, oVector4 p) {
  return SplatX(p) * m->params[kRow0] + SplatY(p) * m->params[kRow0 + 1] + SplatZ(p) * m->params[kRow0 + 2] +
         m->params[kRow0 + 3];
}
// Keeps the same rows twice, as they are for ToWorld and transposed for LocalDirection; the two
// sets must change together.
inline void StoreTransform(SupportMapping* m, const oMatrix44& world) {
  const oVector4 r0 = ClearW(world.rows[0]), r1 = ClearW(world.rows[1]), r2 = ClearW(world.rows[2]);
  m->params[kRow0] = r0;
  m->params[kRow0 + 1] = r1;
  m->params[kRow0 + 2] = r2;
  m->params[kRow0 + 3] = world.translation;
  m->params[kColumn0] = oVector4(r0.x(), r1.x(), r2.x(), 0.0f);
  m->params[kColumn0 + 1] = oVector4(r0.y(), r1.y(), r2.y(), 0.0f);
  m->params[kColumn0 + 2] = oVector4(r0.z(), r1.z(), r2.z(), 0.0f);
}
// (x, y, 0) / its length, or zero when that is not a number.
inline oVector4 InPlane(oVector4 l) {
  const oVector4 q = And(l, oVector4::FromBits(~0u, ~0u, 0, 0));
  // A direction along the axis has length zero here, so the quotient is not finite and the zero
  // vector is taken; the callers then answer the centre of a disc.
  const oVector4 n = q * Reciprocal4(Length3(q));
  return Select(AnyXYZ(NotFiniteMask4(n)), oVector4::Zero(), n);
}
// A zero component picks the positive side: with half extents (1, 2, 3), l = (-1, 0, 5) gives (-1,
// 2, 3).
inline oVector4 BoxCorner(oVector4 l, oVector4 negative, oVector4 positive) {
  return Select(CmpGe4(l, oVector4::Zero()), positive, negative);
}

const oVector4* TranslationReference(oVector4* out, const SupportMapping* m) {
  *out = m->params[kRow0 + 3];
  return out;
}

// A rotation does not change a sphere, so d is used in world space as it comes.
const oVector4* SphereSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  *out = m->params[kRow0 + 3] + m->params[0] * Normalise3(d);
  return out;
}
void SphereBounds(const SupportMapping* m, oVector4* out) {
  out[0] = m->params[0];
  out[1] = m->params[kRow0 + 3];
}

const oVector4* BoxSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  *out = ToWorld(m, BoxCorner(LocalDirection(m, d), m->params[0], m->params[1]));
  return out;
}
// The radius is the half diagonal: size (2, 4, 4) gives h = (1, 2, 2) and radius 3. It comes from
// local extents alone, so it fits the support points only while the world rows have unit length.
void BoxBounds(const SupportMapping* m, oVector4* out) {
  out[0] = oVector4::Splat(Length3f(m->params[1]));
  out[1] = m->params[kRow0 + 3];
}

const oVector4* CapsuleSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  const oVector4 l = LocalDirection(m, d);
  // The sign along the axis picks an end sphere's centre. The radius is added in the shape's frame
  // too, so one ToWorld turns both.
  const oVector4 end = l.z() > 0.0f ? m->params[1] : m->params[0];
  *out = ToWorld(m, end + m->params[2] * Normalise3(l));
  return out;
}
void CapsuleBounds(const SupportMapping* m, oVector4* out) {
  out[0] = oVector4::Splat(m->params[1].z() + m->params[2].x());
  out[1] = m->params[kRow0 + 3];
}

const oVector4* CylinderSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  const oVector4 l = LocalDirection(m, d);
  const oVector4 end = l.z() >= 0.0f ? m->params[1] : m->params[0];
  *out = ToWorld(m, end + m->params[2] * InPlane(l));
  return out;
}
void CylinderBounds(const SupportMapping* m, oVector4* out) {
  // The rim is the furthest part from the centre: radius 3 and length 8 give a = 4 and a sphere of
  // radius 5.
  const float r = m->params[2].x(), a = m->params[1].z();
  out[0] = oVector4::Splat(std::sqrt(r * r + a * a));
  out[1] = m->params[kRow0 + 3];
}

// Ellipsoid: params 0 = translation, 1..3 = scaled rows, 4..6 = their
// columns, 7 = largest radius.
const oVector4* EllipsoidSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  // The scaled rows turn d into a frame where the ellipsoid is a unit sphere. The support there is
  // the normalised vector, and the same rows carry it back. With radii (2, 1, 1), no rotation and
  // d = (1, 1, 0), s is (2, 1, 0), n about (0.89, 0.45, 0), and the point lies (1.79, 0.45, 0)
  // from the centre.
  const oVector4 s(Dot3f(m->params[1], d), Dot3f(m->params[2], d), Dot3f(m->params[3], d), 0.0f);
  const oVector4 n = Normalise3(s);
  *out = SplatX(n) * m->params[1] + SplatY(n) * m->params[2] + SplatZ(n) * m->params[3] + m->params[0];
  return out;
}
// TranslationReference would read slot 7, which holds the largest radius for this kind.
const oVector4* EllipsoidReference(oVector4* out, const SupportMapping* m) {
  *out = m->params[0];
  return out;
}
void EllipsoidBounds(const SupportMapping* m, oVector4* out) {
  out[0] = m->params[7];
  out[1] = m->params[0];
}

// Cone: params 0 = bottom, 1 = top, 2 = top radius, 3 = bottom radius.
const oVector4* ConeSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  const oVector4 l = LocalDirection(m, d);
  // The answer is on one of the two rims, at its point facing l, and a tie goes to the top. With
  // bottom radius 2, top radius 0 and length 2, l = (1, 0, 0.5) compares top (0, 0, 1) with bottom
  // (2, 0, -1): the dot product is -2 + 1 = -1, so the bottom is taken.
  const oVector4 q = InPlane(l);
  const oVector4 top = m->params[1] + m->params[2] * q;
  const oVector4 bottom = m->params[0] + m->params[3] * q;
  *out = ToWorld(m, Dot3f(l, top - bottom) >= 0.0f ? top : bottom);
  return out;
}
void ConeBounds(const SupportMapping* m, oVector4* out) {
  // Both rims lie at distance a from the middle, so the wider one sets the sphere.
  const float r = std::fmax(m->params[2].x(), m->params[3].x()), a = m->params[1].z();
  out[0] = oVector4::Splat(std::sqrt(r * r + a * a));
  out[1] = m->params[kRow0 + 3];
}

// Rounded box: params 0 = -h, 1 = +h, 2 = corner radius.
const oVector4* RoundedBoxSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  *out = ToWorld(m, BoxCorner(LocalDirection(m, d), m->params[0], m->params[1])) + m->params[2] * Normalise3(d);
  return out;
}
void RoundedBoxBounds(const SupportMapping* m, oVector4* out) {
  out[0] = oVector4::Splat(m->params[2].x() + Length3f(m->params[1]));
  out[1] = m->params[kRow0 + 3];
}

// Rounded cylinder: params 0 = bottom, 1 = top, 2 = inner radius, 3 = edge
// radius.
const oVector4* RoundedCylinderSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  // The point of the inner cylinder is found in the shape's frame, but the edge radius is added
  // after ToWorld, along the world direction d.
  const oVector4 l = LocalDirection(m, d);
  const oVector4 end = l.z() >= 0.0f ? m->params[1] : m->params[0];
  *out = ToWorld(m, end + m->params[2] * InPlane(l)) + m->params[3] * Normalise3(d);
  return out;
}
void RoundedCylinderBounds(const SupportMapping* m, oVector4* out) {
  const float r = m->params[2].x(), a = m->params[1].z();
  out[0] = oVector4::Splat(m->params[3].x() + std::sqrt(r * r + a * a));
  out[1] = m->params[kRow0 + 3];
}

const oVector4* HullSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  *out = ToWorld(m, m->hull->GetSupportVertex(LocalDirection(m, d)));
  return out;
}
// The shape's origin may lie outside the hull, so the hull's own centre serves as the inner point.
const oVector4* HullReference(oVector4* out, const SupportMapping* m) {
  *out = ToWorld(m, m->hull->Centre());
  return out;
}
// The hull's radius is measured from its own centre, so the sphere is
// centred there (a sphere of that radius about the shape's origin need not
// hold the hull).
void HullBounds(const SupportMapping* m, oVector4* out) {
  out[0] = oVector4::Splat(m->hull->BoundingRadius());
  out[1] = ToWorld(m, m->hull->Centre());
}

const oVector4* PointSupport(oVector4, oVector4* out, const SupportMapping* m) {
  *out = m->params[0];
  return out;
}
const oVector4* PointReference(oVector4* out, const SupportMapping* m) {
  *out = m->params[0];
  return out;
}
void PointBounds(const SupportMapping* m, oVector4* out) {
  out[0] = oVector4::Zero();
  out[1] = m->params[0];
}

const oVector4* TriangleSupport(oVector4 d, oVector4* out, const SupportMapping* m) {
  // The strict comparisons settle ties: b wins over both others and a wins over c, so a zero
  // direction answers b.
  const float pa = Dot3f(m->params[0], d), pb = Dot3f(m->params[1], d), pc = Dot3f(m->params[2], d);
  if (pc > std::fmax(pa, pb)) {
    *out = m->params[2];
  } else {
    *out = pa > pb ? m->params[0] : m->params[1];
  }
  return out;
}
const oVector4* TriangleReference(oVector4* out, const SupportMapping* m) {
  *out = (m->params[0] + m->params[1] + m->params[2]) * 0.33333334f;
  return out;
}

// Clearing hull keeps a reused record from holding the tree of an earlier shape.
void Set(SupportMapping* out, SupportMapping::SupportFn s, SupportMapping::ReferenceFn r,
         SupportMapping::BoundingSphereFn b) {
  out->support = s;
  out->referencePoint = r;
  out->boundingSphere = b;
  out->hull = nullptr;
}

oVector4 LocalAxialEnd(float a) { return oVector4(0.0f, 0.0f, a, 0.0f); }

}  // namespace mapping_detail

using namespace mapping_detail;

void SupportMapping::Sphere(SupportMapping* out, float radius, const oMatrix44& world) {
  Set(out, SphereSupport, TranslationReference, SphereBounds);
  out->params[0] = oVector4::Splat(radius);
  StoreTransform(out, world);
}

void SupportMapping::Box(SupportMapping* out, oVector4 size, const oMatrix44& world) {
  Set(out, BoxSupport, TranslationReference, BoxBounds);
  const oVector4 h = ClearW(size * 0.5f);
  out->params[0] = -h;
  out->params[1] = h;
  StoreTransform(out, world);
}

void SupportMapping::Capsule(SupportMapping* out, float radius, float length, const oMatrix44& world) {
  Set(out, CapsuleSupport, TranslationReference, CapsuleBounds);
  // The length runs between the centres of the end spheres, without the caps: radius 1 and length
  // 4 put the ends at z = -2 and 2, for a total height of 6.
  const float a = length * 0.5f;
  out->params[0] = LocalAxialEnd(-a);
  out->params[1] = LocalAxialEnd(a);
  out->params[2] = oVector4::Splat(radius);
  StoreTransform(out, world);
}

void SupportMapping::Cylinder(SupportMapping* out, float radius, float length, const oMatrix44& world) {
  // The slots are the capsule's. Set must follow, because Capsule installs its own functions.
  Capsule(out, radius, length, world);
  Set(out, CylinderSupport, TranslationReference, CylinderBounds);
}

void SupportMapping::Ellipsoid(SupportMapping* out, oVector4 radii, const oMatrix44& world) {
  Set(out, EllipsoidSupport, EllipsoidReference, EllipsoidBounds);
  out->params[0] = world.translation;
  const oVector4 s0 = ClearW(world.rows[0] * radii.x());
  const oVector4 s1 = ClearW(world.rows[1] * radii.y());
  const oVector4 s2 = ClearW(world.rows[2] * radii.z());
  out->params[1] = s0;
  out->params[2] = s1;
  out->params[3] = s2;
  out->params[4] = oVector4(s0.x(), s1.x(), s2.x(), 0.0f);
  out->params[5] = oVector4(s0.y(), s1.y(), s2.y(), 0.0f);
  out->params[6] = oVector4(s0.z(), s1.z(), s2.z(), 0.0f);
  out->params[7] = oVector4::Splat(std::fmax(radii.x(), std::fmax(radii.y(), radii.z())));
}

void SupportMapping::Cone(SupportMapping* out, float bottomRadius, float topRadius, float length,
                          const oMatrix44& world) {
  Set(out, ConeSupport, TranslationReference, ConeBounds);
  const float a = length * 0.5f;
  out->params[0] = LocalAxialEnd(-a);
  out->params[1] = LocalAxialEnd(a);
  out->params[2] = oVector4::Splat(topRadius);
  out->params[3] = oVector4::Splat(bottomRadius);
  StoreTransform(out, world);
}

void SupportMapping::RoundedBox(SupportMapping* out, oVector4 size, float cornerRadius, const oMatrix44& world) {
  Set(out, RoundedBoxSupport, TranslationReference, RoundedBoxBounds);
  // The stored box is shrunk by the radius, which the rounding adds back: a side of 4 with radius
  // 0.5 gives h = 1.5. The radius must not exceed half the shortest side, or h turns negative and
  // BoxCorner picks the opposite side.
  const oVector4 h = ClearW(size * 0.5f - oVector4::Splat(cornerRadius));
  out->params[0] = -h;
  out->params[1] = h;
  out->params[2] = oVector4::Splat(cornerRadius);
  StoreTransform(out, world);
}

void SupportMapping::RoundedCylinder(SupportMapping* out, float radius, float length, float edgeRadius,
                                     const oMatrix44& world) {
  Set(out, RoundedCylinderSupport, TranslationReference, RoundedCylinderBounds);
  // Both measures shrink by the edge radius: radius 2, length 6 and edge radius 0.5 store a = 2.5
  // and an inner radius of 1.5, and the rounding restores 3 and 2.
  const float a = length * 0.5f - edgeRadius;
  out->params[0] = LocalAxialEnd(-a);
  out->params[1] = LocalAxialEnd(a);
  out->params[2] = oVector4::Splat(radius - edgeRadius);
  out->params[3] = oVector4::Splat(edgeRadius);
  StoreTransform(out, world);
}

void SupportMapping::Hull(SupportMapping* out, const SupportVertexTree* tree, const oMatrix44& world) {
  // The queries walk the tree and read its vertices at once: start bringing
  // both into the cache while the record is filled.
  const char* nodes = reinterpret_cast<const char*>(tree->Nodes().Data());
  const char* vertices = reinterpret_cast<const char*>(tree->Vertices().Data());
  const size_t nodeBytes = tree->Nodes().Count() * sizeof(SupportVertexTree::Node);
  const size_t vertexBytes = tree->Vertices().Count() * sizeof(oVector4);
  // At most 4096 bytes of each array are requested, which is 256 nodes of 16 bytes.
  for (size_t at = 0; at < nodeBytes && at < 4096; at += 64) __builtin_prefetch(nodes + at);
  for (size_t at = 0; at < vertexBytes && at < 4096; at += 64) __builtin_prefetch(vertices + at);
  Set(out, HullSupport, HullReference, HullBounds);
  // This must come after Set, which clears hull. The record only points at the tree, so the tree
  // must outlive it.
  out->hull = tree;
  StoreTransform(out, world);
}

void PointSupportMapping(SupportMapping* out, oVector4 point) {
  Set(out, PointSupport, PointReference, PointBounds);
  out->params[0] = point;
}

void TriangleSupportMapping(SupportMapping* out, oVector4 a, oVector4 b, oVector4 c) {
  // GetBoundingSphere tests for the null function and then leaves the caller's array as it was.
  Set(out, TriangleSupport, TriangleReference, nullptr);
  out->params[0] = a;
  out->params[1] = b;
  out->params[2] = c;
}

}  // namespace oPhysics
