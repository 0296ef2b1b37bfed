// Support mappings: the value record through which the convex algorithms see
// a convex shape. Support(d) answers the point of the shape, in world space,
// furthest along d; the reference point lies inside the shape; the bounding
// sphere encloses it. Everything that depends only on the shape and its
// transform is prepared when the record is built, so a query is a few vector
// operations with no branch on the shape type.
//
// Records are values built on the querying thread's stack; building one only
// reads the shape. Degenerate directions never give a NaN: a zero direction
// falls back to (0, 0, 1) for the round terms and to the disc centre for the
// in-plane term of the axial kinds.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

class Shape;
class SupportVertexTree;

struct SupportMapping {
  using SupportFn = const oVector4* (*)(oVector4 d, oVector4* out, const SupportMapping* self);
  using ReferenceFn = const oVector4* (*)(oVector4* out, const SupportMapping* self);
  // out[0].x is the radius, out[1] the centre.
  using BoundingSphereFn = void (*)(const SupportMapping* self, oVector4* out);

  SupportFn support = nullptr;
  ReferenceFn referencePoint = nullptr;
  BoundingSphereFn boundingSphere = nullptr;
  const SupportVertexTree* hull = nullptr;
  // Per kind; slots 8-10 hold the columns of the rotation (the transposed
  // rows), which turn a world direction into the shape's frame.
  oVector4 params[11];

  oVector4 Support(oVector4 d) const {
    oVector4 out;
    return *support(d, &out, this);
  }
  oVector4 GetReferencePoint() const {
    oVector4 out;
    return *referencePoint(&out, this);
  }
  // {radius in x, centre}; a triangle mapping writes nothing.
  void GetBoundingSphere(oVector4 out[2]) const {
    if (boundingSphere != nullptr) boundingSphere(this, out);
  }
  void Copy(const SupportMapping& other) { *this = other; }

  // The kinds, from parameters and a world transform.
  static void Sphere(SupportMapping* out, float radius, const oMatrix44& world);
  static void Box(SupportMapping* out, oVector4 size, const oMatrix44& world);
  static void Capsule(SupportMapping* out, float radius, float length, const oMatrix44& world);
  static void Cylinder(SupportMapping* out, float radius, float length, const oMatrix44& world);
  static void Ellipsoid(SupportMapping* out, oVector4 radii, const oMatrix44& world);
  static void Cone(SupportMapping* out, float bottomRadius, float topRadius, float length, const oMatrix44& world);
  static void RoundedBox(SupportMapping* out, oVector4 size, float cornerRadius, const oMatrix44& world);
  static void RoundedCylinder(SupportMapping* out, float radius, float length, float edgeRadius,
                              const oMatrix44& world);
  static void Hull(SupportMapping* out, const SupportVertexTree* tree, const oMatrix44& world);
};

// The mapping of a convex shape (types 0-8, and custom shapes with the
// convex flag through their own slot) under a world transform. Triangle
// meshes, compounds and unknown codes leave the record untouched.
void MakeSupportMapping(SupportMapping* out, const Shape& shape, const oMatrix44& world);
// A single point, and a triangle (a, b, c).
void PointSupportMapping(SupportMapping* out, oVector4 point);
void TriangleSupportMapping(SupportMapping* out, oVector4 a, oVector4 b, oVector4 c);

// A mapping queried in another frame: support(d) = the mapping's support of
// the direction turned into its frame, carried back out through `frame`.
struct TransformedSupportMapping {
  const SupportMapping* mapping;
  oMatrix44 frame;

  oVector4 Support(oVector4 d) const {
    const oVector4 local(Dot3f(frame.rows[0], d), Dot3f(frame.rows[1], d), Dot3f(frame.rows[2], d), 0.0f);
    return frame.TransformPoint(mapping->Support(local));
  }
  oVector4 GetReferencePoint() const { return frame.TransformPoint(mapping->GetReferencePoint()); }
};

}  // namespace oPhysics
