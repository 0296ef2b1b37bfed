/*
 * Answers geometric queries on collision shapes by switching on the type code and casting to the
 * concrete type: world boxes, bounding radii, nearest points and support mappings. Spheres, boxes,
 * capsules, cylinders, cones and ellipsoids use closed primitives, while rounded shapes and hulls
 * go through a support mapping and GJK. Compounds recurse into their children, composing each
 * child's local transform with the incoming world transform on the way down. A compound also
 * caches a local box and a combined filter, and its child operations must keep both in step with
 * the child list. Children and meshes are held by counted references, taken on entry and dropped
 * on removal or destruction.
 */
#include "engine/physics/shape.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/physics/body.h"
#include "engine/physics/closest_point_primitives.h"
#include "engine/physics/compound_shape.h"
#include "engine/physics/convex_hull.h"
#include "engine/physics/convex_hull_shape.h"
#include "engine/physics/custom_shape.h"
#include "engine/physics/gjk.h"
#include "engine/physics/mesh_query.h"
#include "engine/physics/primitive_shapes.h"
#include "engine/physics/support_mapping.h"
#include "engine/physics/triangle_mesh_shape.h"
#include "src/core/platform/engine_assert.h"

namespace oPhysics {

namespace shape_detail {

// Distances are compared squared to save the root, so a limit has to be squared as well before it
// is tested against this.
float SquaredLength(oVector4 a) { return Dot3f(a, a); }

oAabb Centred(oVector4 centre, oVector4 extent) { return {centre - extent, centre + extent}; }

// Row 2 of the transform is the axis of capsules, cylinders and cones, and the translation is the
// middle of that axis. A length of 4 therefore has its ends at a = -2 and a = 2.
oVector4 AxialEnd(const oMatrix44& world, float a) { return world.translation + world.rows[2] * a; }

// Box of a cylinder of the given radius and length under the transform.
oAabb CylinderBox(const oMatrix44& world, float radius, float length) {
  // A disc of radius r whose unit normal is n reaches r * sqrt(1 - n.i * n.i) along world axis i.
  // With axis (0.6, 0, 0.8), radius 1 and length 4, the ends lie at +/-(1.2, 0, 1.6) and the disc
  // adds (0.8, 1, 0.6), giving half extents (2, 1, 2.2).
  const oVector4 c1 = AxialEnd(world, -0.5f * length);
  const oVector4 c2 = AxialEnd(world, 0.5f * length);
  const oVector4 axis = world.rows[2];
  // Rounding can push a squared axis component just above 1; the clamp to zero keeps the root from
  // turning into NaN. The formula needs a unit axis, so the transform must carry no scale.
  const oVector4 disc = Sqrt4(Max4(oVector4::Zero(), oVector4::Splat(1.0f) - axis * axis)) * radius;
  return {Min4(c1, c2) - disc, Max4(c1, c2) + disc};
}

// Projects the three half edges on each world axis and adds them as absolute values. A cube of
// half extent 1 turned 45 degrees about z reaches 0.707 + 0.707 = 1.414 in x and y. The grow term
// is added after rotation, which suits a rounding radius because a sphere looks the same from
// every direction.
oAabb BoxExtentBox(const oMatrix44& world, oVector4 h, float grow) {
  const oVector4 e =
      Abs4(world.rows[0]) * h.x() + Abs4(world.rows[1]) * h.y() + Abs4(world.rows[2]) * h.z() + oVector4::Splat(grow);
  return Centred(world.translation, e);
}

// EmptyBox is the neutral element here: its minimum loses every Min4 and its maximum every Max4,
// so accumulating loops can start from it.
oAabb Union(const oAabb& a, const oAabb& b) { return {Min4(a.min, b.min), Max4(a.max, b.max)}; }

// The GJK closest point of a shape with a support mapping to a point: the
// point itself when it lies inside.
bool ClosestByGjk(const Shape& shape, const oMatrix44& world, oVector4 point, oVector4* out, bool* separated) {
  SupportMapping mapping;
  MakeSupportMapping(&mapping, shape, world);
  // MakeSupportMapping leaves the mapping untouched for types that have none, so a null support
  // function is how that case shows up here.
  if (mapping.support == nullptr) return false;
  SupportMapping target;
  PointSupportMapping(&target, point);
  GjkResult result;
  // The point is wrapped as a shape of its own, and the search starts along the line from it to
  // the shape's reference point. Any result state other than kGjkApart counts as touching or
  // inside, and then the query point itself is the answer.
  GjkClosestPoints(&mapping, &target, mapping.GetReferencePoint() - point, &result);
  *separated = result.state == kGjkApart;
  *out = *separated ? result.pointA : point;
  return true;
}

// The nearest point of a primitive or hull; false for the other types.
bool PrimitiveClosestPoint(const Shape& shape, const oMatrix44& world, oVector4 p, bool withinForm, oVector4* out,
                           bool* separated) {
  *separated = true;
  // The separated flag starts as true and is changed only by the GJK route. For the closed
  // primitives it says nothing about whether the point is inside; callers must not read it that
  // way.
  const oVector4 t = world.translation;
  switch (shape.Type()) {
    case ShapeType::Sphere: {
      *out = ClosestPointInSphere({t, static_cast<const SphereShape&>(shape).radius}, p);
      return true;
    }
    case ShapeType::Box: {
      oBox box;
      box.centre = t;
      for (int i = 0; i < 3; ++i) box.axes[i] = world.rows[i];
      // The stored size is the full edge length, while the oriented box wants half extents.
      box.halfExtents = static_cast<const BoxShape&>(shape).size * 0.5f;
      *out = ClosestPointInOrientedBox(box, p);
      return true;
    }
    case ShapeType::Capsule: {
      const auto& c = static_cast<const CapsuleShape&>(shape);
      *out = ClosestPointInCapsule({AxialEnd(world, -0.5f * c.length), AxialEnd(world, 0.5f * c.length), c.radius}, p);
      return true;
    }
    case ShapeType::Cylinder: {
      const auto& c = static_cast<const CylinderShape&>(shape);
      *out = ClosestPointInCylinderGuarded(
          {AxialEnd(world, -0.5f * c.length), AxialEnd(world, 0.5f * c.length), c.radius}, p);
      return true;
    }
    case ShapeType::Cone: {
      const auto& c = static_cast<const ConeShape&>(shape);
      const ConeRecord cone{AxialEnd(world, -0.5f * c.length), AxialEnd(world, 0.5f * c.length), c.bottomRadius,
                            c.topRadius};
      *out = withinForm ? ClosestPointInConeGuarded(cone, p) : ClosestPointInCone(cone, p);
      return true;
    }
    case ShapeType::Ellipsoid: {
      EllipsoidRecord e;
      for (int i = 0; i < 3; ++i) e.rows[i] = world.rows[i];
      e.centre = t;
      e.radii = static_cast<const EllipsoidShape&>(shape).radii;
      *out = ClosestPointInEllipsoid(e, p);
      return true;
    }
    // These types have no closed formula here. This is the one case that can report separated as
    // false, or fail for want of a support mapping.
    case ShapeType::RoundedBox:
    case ShapeType::RoundedCylinder:
    case ShapeType::ConvexHull:
      return ClosestByGjk(shape, world, p, out, separated);
    default:
      return false;
  }
}

// The radius of the bounding-sphere rejection of ClosestPointsWithin; < 0
// for the types that skip it.
float RejectionRadius(const Shape& shape) {
  // The radius is measured from the shape's origin and may be too large but never too small, since
  // a small one would reject points that are in range. The box uses its whole diagonal, twice the
  // distance to a corner, so its test merely rejects less.
  switch (shape.Type()) {
    case ShapeType::Sphere:
      return static_cast<const SphereShape&>(shape).radius;
    case ShapeType::Box:
      return Length3f(static_cast<const BoxShape&>(shape).size);
    case ShapeType::Capsule: {
      const auto& c = static_cast<const CapsuleShape&>(shape);
      return c.length * 0.5f + c.radius;
    }
    case ShapeType::Cylinder: {
      const auto& c = static_cast<const CylinderShape&>(shape);
      return std::sqrt(c.length * 0.5f * c.length * 0.5f + c.radius * c.radius);
    }
    case ShapeType::Cone: {
      const auto& c = static_cast<const ConeShape&>(shape);
      const float r = std::max(c.bottomRadius, c.topRadius);
      return std::sqrt(c.length * 0.5f * c.length * 0.5f + r * r);
    }
    case ShapeType::Ellipsoid: {
      const oVector4 r = static_cast<const EllipsoidShape&>(shape).radii;
      return std::max(r.x(), std::max(r.y(), r.z()));
    }
    // A negative value is the signal for no rejection test; ClosestPointsWithin also uses it to
    // recognise the types answered by GJK.
    default:
      return -1.0f;
  }
}

}  // namespace shape_detail

using namespace shape_detail;

// The rows are directions and take only the rotation, while the translation is a point and takes
// both. With world row 0 = (0, 1, 0) and world translation (5, 0, 0), a local offset of (1, 0, 0)
// ends at (5, 1, 0).
oMatrix44 ComposeTransform(const oMatrix44& local, const oMatrix44& world) {
  oMatrix44 out;
  for (int i = 0; i < 3; ++i) out.rows[i] = world.TransformVector(local.rows[i]);
  out.translation = SetW(world.TransformPoint(local.translation), 1.0f);
  return out;
}

oAabb EmptyBox() { return {oVector4::Splat(FLT_MAX), oVector4::Splat(-FLT_MAX)}; }

void Shape::Release() {
  // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
  // reference. Acquire-release ordering makes writes done by other threads before their own
  // releases visible to the destructor. After calling this, a caller without another reference
  // must not touch the shape.
  if (references_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

// Reads through the pointer straight away, so it must not be null.
bool Shape::IsSane(const Shape* shape) {
  return shape->type_ < kShapeTypeCount && shape->state <= 3 && shape->ReferenceCount() != 0;
}

// The base version serves the primitives, rounded shapes and hulls, with no distance limit. Meshes
// and compounds override it, because PrimitiveClosestPoint returns false for them.
bool Shape::ClosestPoint(oVector4 point, const oMatrix44& world, oVector4* out, const CollisionFilter& filter,
                         uint32_t mask) const {
  if ((mask & filter.category) == 0) return false;
  bool separated;
  return PrimitiveClosestPoint(*this, world, point, false, out, &separated);
}

oAabb Shape::ComputeAABB(const oMatrix44& world) const {
  const oVector4 t = world.translation;
  switch (Type()) {
    case ShapeType::Sphere:
      return Centred(t, oVector4::Splat(static_cast<const SphereShape*>(this)->radius));
    case ShapeType::Box:
      return BoxExtentBox(world, static_cast<const BoxShape*>(this)->size * 0.5f, 0.0f);
    case ShapeType::Capsule: {
      const auto* c = static_cast<const CapsuleShape*>(this);
      // The capsule's length is that of its inner segment, without the round ends. Upright with
      // length 2 and radius 0.5, it reaches 1 + 0.5 = 1.5 above its centre.
      return Centred(t, Abs4(world.rows[2]) * (c->length * 0.5f) + oVector4::Splat(c->radius));
    }
    case ShapeType::Cylinder: {
      const auto* c = static_cast<const CylinderShape*>(this);
      return CylinderBox(world, c->radius, c->length);
    }
    case ShapeType::Ellipsoid: {
      const oVector4 r = static_cast<const EllipsoidShape*>(this)->radii;
      // The extent along a world axis is the root of the summed squares of the scaled rows in that
      // lane. Radii 3 and 4 turned 45 degrees in their plane give sqrt(4.5 + 8), about 3.54.
      const oVector4 s0 = world.rows[0] * r.x(), s1 = world.rows[1] * r.y(), s2 = world.rows[2] * r.z();
      return Centred(t, Sqrt4(s0 * s0 + s1 * s1 + s2 * s2));
    }
    case ShapeType::Cone: {
      const auto* c = static_cast<const ConeShape*>(this);
      const oVector4 c1 = AxialEnd(world, -0.5f * c->length);
      const oVector4 c2 = AxialEnd(world, 0.5f * c->length);
      const oVector4 axis = world.rows[2];
      // Same disc formula as in CylinderBox, but each end has its own radius, so the ends are
      // widened separately before being merged. The absolute value keeps the root real when
      // rounding takes the difference below zero.
      const oVector4 root = Sqrt4(Abs4(oVector4::Splat(1.0f) - axis * axis));
      const oVector4 d1 = root * c->bottomRadius, d2 = root * c->topRadius;
      return {Min4(c1 - d1, c2 - d2), Max4(c1 + d1, c2 + d2)};
    }
    case ShapeType::RoundedBox: {
      const auto* b = static_cast<const RoundedBoxShape*>(this);
      // A rounded box is a smaller sharp box swept by a sphere. The corner radius is taken off the
      // half extents before rotation and added back after it: size 4 with radius 0.5 gives 1.5 +
      // 0.5 = 2 when unrotated.
      return BoxExtentBox(world, b->size * 0.5f - oVector4::Splat(b->cornerRadius), b->cornerRadius);
    }
    case ShapeType::RoundedCylinder: {
      const auto* c = static_cast<const RoundedCylinderShape*>(this);
      // The same idea for a cylinder: radius 1, length 4 and edge radius 0.25 leave a core of
      // radius 0.75 and length 3.5, and growing it by 0.25 restores 1 across and 2 along the axis.
      oAabb box = CylinderBox(world, c->radius - c->edgeRadius, c->length - 2.0f * c->edgeRadius);
      return {box.min - oVector4::Splat(c->edgeRadius), box.max + oVector4::Splat(c->edgeRadius)};
    }
    case ShapeType::ConvexHull:
      return static_cast<const ConvexHullShape*>(this)->LocalBox().Transform(world);
    case ShapeType::Custom: {
      oAabb box;
      static_cast<const CustomShape*>(this)->ComputeAabb(&box, world);
      return box;
    }
    case ShapeType::TriangleMesh: {
      const TriangleMesh* mesh = static_cast<const TriangleMeshShape*>(this)->Mesh();
      // Without a mesh or triangles there are no bounds worth transforming, so the empty box is
      // returned as it is and drops out of any Union.
      if (mesh == nullptr) return EmptyBox();
      if (mesh->triangleCount == 0) return EmptyBox();
      const oAabb local{oVector4(mesh->boundsMin[0], mesh->boundsMin[1], mesh->boundsMin[2]),
                        oVector4(mesh->boundsMax[0], mesh->boundsMax[1], mesh->boundsMax[2])};
      return local.Transform(world);
    }
    case ShapeType::Compound: {
      const auto* compound = static_cast<const CompoundShape*>(this);
      if (compound->Children().IsEmpty()) return EmptyBox();
      // The cached box is cheap but is boxed again after rotation, which loosens it. Exact bounds
      // visit every child with its composed transform instead, at a cost that grows with the
      // number of children and with nesting.
      if (!compound->ExactBounds()) return compound->LocalBox().Transform(world);
      oAabb box = EmptyBox();
      for (const CompoundChild& child : compound->Children()) {
        box = Union(box, child.shape->ComputeAABB(ComposeTransform(child.local, world)));
      }
      return box;
    }
    default:
      return EmptyBox();
  }
}

float Shape::GetBoundingRadius() const {
  switch (Type()) {
    case ShapeType::Sphere:
      return static_cast<const SphereShape*>(this)->radius;
    case ShapeType::Box:
      return Length3f(static_cast<const BoxShape*>(this)->size) * 0.5f;
    case ShapeType::Capsule: {
      const auto* c = static_cast<const CapsuleShape*>(this);
      return c->length * 0.5f + c->radius;
    }
    case ShapeType::Cylinder: {
      const auto* c = static_cast<const CylinderShape*>(this);
      return std::sqrt(c->radius * c->radius + c->length * 0.5f * c->length * 0.5f);
    }
    case ShapeType::Ellipsoid: {
      const oVector4 r = static_cast<const EllipsoidShape*>(this)->radii;
      return std::max(r.x(), std::max(r.y(), r.z()));
    }
    case ShapeType::Cone: {
      const auto* c = static_cast<const ConeShape*>(this);
      const float r = std::max(c->bottomRadius, c->topRadius);
      return std::sqrt(c->length * 0.5f * c->length * 0.5f + r * r);
    }
    case ShapeType::RoundedBox: {
      const auto* b = static_cast<const RoundedBoxShape*>(this);
      // Half the diagonal of the sharp core plus the corner radius. Size (5, 5, 3) with radius 0.5
      // has a core of (4, 4, 2), whose diagonal is 6, so the result is 3 + 0.5 = 3.5.
      return Length3f(b->size - oVector4::Splat(2.0f * b->cornerRadius)) * 0.5f + b->cornerRadius;
    }
    case ShapeType::RoundedCylinder: {
      const auto* c = static_cast<const RoundedCylinderShape*>(this);
      const float a = (c->length - 2.0f * c->edgeRadius) * 0.5f, r = c->radius - c->edgeRadius;
      return std::sqrt(a * a + r * r) + c->edgeRadius;
    }
    case ShapeType::ConvexHull:
      return static_cast<const ConvexHullShape*>(this)->BoundingRadius();
    case ShapeType::Custom:
      return static_cast<const CustomShape*>(this)->BoundingRadius();
    case ShapeType::TriangleMesh: {
      const TriangleMesh* mesh = static_cast<const TriangleMeshShape*>(this)->Mesh();
      return mesh != nullptr ? mesh->boundingRadius : 0.0f;
    }
    case ShapeType::Compound: {
      const auto* compound = static_cast<const CompoundShape*>(this);
      // No children: nothing to bound (the empty local box has no size).
      if (compound->Children().IsEmpty()) return 0.0f;
      if (!compound->ExactBounds()) return Length3f(compound->LocalBox().max - compound->LocalBox().min) * 0.5f;
      float radius = 0.0f;
      for (const CompoundChild& child : compound->Children()) {
        // By the triangle inequality, a child's reach from the compound's origin is at most its
        // own radius plus its offset. A child of radius 1 at (3, 4, 0) contributes 6. Its rotation
        // does not matter.
        radius = std::max(radius, child.shape->GetBoundingRadius() + Length3f(child.local.translation));
      }
      return radius;
    }
    default:
      return 0.0f;
  }
}

// Uses a radius rather than a box, so the result holds for any rotation during the move. Only the
// length of the displacement counts: radius 1 and a move of length 3 give a cube of half extent 4
// around the centre, whichever way the shape travels.
oAabb Shape::ComputeSweptBounds(oVector4 centre, oVector4 displacement) const {
  if (type_ >= kShapeTypeCount) return EmptyBox();
  const float r = GetBoundingRadius() + Length3f(displacement);
  return Centred(centre, oVector4::Splat(r));
}

uint32_t Shape::ClosestPointsWithin(oVector4 point, float maxDistance, const oMatrix44& world,
                                    const CollisionFilter& filter, oVector4* out, uint32_t count, uint32_t mask) const {
  // A count of zero must leave here, since the compound path below relies on having room for at
  // least one point.
  if (count == 0 || (mask & filter.category) == 0) return 0;
  const ShapeType type = Type();
  if (type == ShapeType::Custom) {
    return static_cast<const CustomShape*>(this)->ClosestPointsWithin(point, maxDistance, world, filter, out, count,
                                                                      mask);
  }
  if (type == ShapeType::Compound) {
    const auto* compound = static_cast<const CompoundShape*>(this);
    const float limit = maxDistance * maxDistance;
    // A single result needs no list, so this path avoids the two arrays. Both comparisons are
    // strict: on a tie the earlier child wins, and a point at exactly maxDistance is dropped.
    if (count == 1) {
      float best = FLT_MAX;
      bool found = false;
      for (const CompoundChild& child : compound->Children()) {
        if ((child.filter.category & mask) == 0) continue;
        oVector4 q;
        if (child.shape->ClosestPointsWithin(point, maxDistance, ComposeTransform(child.local, world), child.filter, &q,
                                             1, mask) == 0) {
          continue;
        }
        const float d = SquaredLength(q - point);
        if (d < best && d < limit) {
          best = d;
          *out = q;
          found = true;
        }
      }
      return found ? 1 : 0;
    }
    // A list sorted by squared distance, ending in a sentinel of FLT_MAX.
    oArray<oVector4> list;  // point with its squared distance in w
    // Scratch space for one child's results. It is reused for the next child, which works because
    // accepted points are copied into the list first.
    oArray<oVector4> found;
    list.Append(SetW(oVector4::Zero(), FLT_MAX));
    found.Resize(count, oVector4::Zero());
    for (const CompoundChild& child : compound->Children()) {
      if ((child.filter.category & mask) == 0) continue;
      const uint32_t n = child.shape->ClosestPointsWithin(point, maxDistance, ComposeTransform(child.local, world),
                                                          child.filter, found.Data(), count, mask);
      for (uint32_t i = 0; i < n; ++i) {
        const float d = SquaredLength(found[i] - point);
        // The last entry is the one to beat: the sentinel while there is room, the worst kept
        // point afterwards. With count 2, squared distances 4, 9, 1 and 16 give [4, end], [4, 9],
        // [1, 4], and then 16 is refused.
        if (!(d < list.Back().w() && d < limit)) continue;
        uint32_t at = 0;
        while (at < list.Count() && !(list[at].w() > d)) ++at;
        list.Insert(at, SetW(found[i], d));
        // The entry pushed off the end is the sentinel the first time the list overflows, and the
        // farthest point after that.
        if (list.Count() > count) list.EraseRange(list.end() - 1, list.end());
      }
    }
    // The sentinel is still there if fewer than count points were found, and must not reach the
    // caller.
    if (!list.IsEmpty() && list.Back().w() == FLT_MAX) list.EraseRange(list.end() - 1, list.end());
    // During the search w held the squared distance; it is replaced by the query point's w before
    // the points are handed out.
    for (uint32_t i = 0; i < list.Count(); ++i) out[i] = SetW(list[i], point.w());
    return list.Count();
  }
  if (type == ShapeType::TriangleMesh) {
    const TriangleMesh* mesh = static_cast<const TriangleMeshShape*>(this)->Mesh();
    if (mesh == nullptr || mesh->triangleCount == 0) return 0;
    // Points farther than the distance from the mesh's world box are
    // rejected before the tree is searched.
    const oAabb box = ComputeAABB(world);
    // Clamping to the box gives its nearest point. The mesh lies within the box, so it cannot be
    // nearer than this, and a box beyond the limit rules out the whole mesh.
    const oVector4 clamped = Min4(Max4(point, box.min), box.max);
    const float limit = maxDistance * maxDistance;
    if (SquaredLength(clamped - point) > limit) return 0;
    const oVector4 q = MeshClosestPoint(*mesh, point, world);
    if (SquaredLength(q - point) > limit) return 0;
    *out = q;
    return 1;
  }
  if (type_ >= kShapeTypeCount) return 0;
  const float rejection = RejectionRadius(*this);
  // The distance from the origin less the radius is a lower bound on the distance to the shape, so
  // this rejects far points before the costlier query.
  if (rejection >= 0.0f && Length3f(point - world.translation) - rejection > maxDistance) return 0;
  oVector4 q;
  bool separated;
  if (!PrimitiveClosestPoint(*this, world, point, true, &q, &separated)) return 0;
  // For rounded shapes and hulls, a point touching or inside the shape yields no result. The
  // closed primitives do not take this exit and report their point at whatever distance it has.
  if (rejection < 0.0f && !separated) return 0;
  if (Length3f(q - point) > maxDistance) return 0;
  *out = q;
  return 1;
}

uint32_t Shape::ClosestPointsWithin(oVector4 point, float maxDistance, const Body& body, oVector4* out, uint32_t count,
                                    uint32_t mask, const oMatrix44* local, const CollisionFilter* filter) const {
  // A given local transform replaces the body's shape-local one and is not combined with it.
  const oMatrix44 world = ComposeTransform(local != nullptr ? *local : body.shapeLocal, body.transform);
  return ClosestPointsWithin(point, maxDistance, world, filter != nullptr ? *filter : body.GetCollisionFilter(), out,
                             count, mask);
}

// Spheres, capsules and cylinders pass their own dimensions on in an identity frame, as their axis
// is already z; a sphere becomes a capsule of length 0. Every other type is fitted through its
// local box.
void Shape::MakeBoundingCapsule(const Shape& shape, float shrink, float scale, float* radius, float* length,
                                oMatrix44* frame) {
  *frame = oMatrix44::Identity();
  float r = 0.0f, l = 0.0f;
  if (shape.Type() == ShapeType::Sphere) {
    r = static_cast<const SphereShape&>(shape).radius;
  } else if (shape.Type() == ShapeType::Capsule) {
    r = static_cast<const CapsuleShape&>(shape).radius;
    l = static_cast<const CapsuleShape&>(shape).length;
  } else if (shape.Type() == ShapeType::Cylinder) {
    r = static_cast<const CylinderShape&>(shape).radius;
    l = static_cast<const CylinderShape&>(shape).length;
  } else {
    const oAabb box = shape.ComputeAABB(oMatrix44::Identity());
    const oVector4 extent = box.max - box.min;
    const float ex = extent.x(), ey = extent.y(), ez = extent.z();
    float longest, a, b;
    // The frame's z row is turned to the box's longest side, and the other two rows are chosen to
    // keep the frame right-handed. On ties the later axis wins, so a cube keeps the identity
    // rotation.
    if (ex > ey && ex > ez) {
      longest = ex;
      a = ey;
      b = ez;
      frame->rows[0] = oVector4(0, 0, -1, 0);
      frame->rows[1] = oVector4(0, 1, 0, 0);
      frame->rows[2] = oVector4(1, 0, 0, 0);
    } else if (ey > ez) {
      longest = ey;
      a = ex;
      b = ez;
      frame->rows[0] = oVector4(1, 0, 0, 0);
      frame->rows[1] = oVector4(0, 0, -1, 0);
      frame->rows[2] = oVector4(0, 1, 0, 0);
    } else {
      longest = ez;
      a = ex;
      b = ey;
    }
    frame->translation = SetW((box.min + box.max) * 0.5f, 1.0f);
    // The radius is half the diagonal of the cross-section, so the cylindrical part encloses the
    // two shorter sides.
    r = std::sqrt(a * a + b * b) * 0.5f;
    // shrink says how much of the round ends is taken out of the length. A box of 10 x 3 x 4 has
    // radius 2.5: shrink 0 keeps length 10, shrink 1 leaves 5, so the capsule measures 10 from tip
    // to tip. Short boxes would go negative and are held at 0.
    l = std::max(0.0f, longest - 2.0f * r * shrink);
  }
  *radius = r * scale;
  *length = l * scale;
}

// ---------------------------------------------------------------------------

void MakeSupportMapping(SupportMapping* out, const Shape& shape, const oMatrix44& world) {
  // Meshes, compounds, custom shapes without ConvexFlag and unknown types leave the output as the
  // caller set it up, so callers should start from a fresh mapping and check its support function.
  switch (shape.Type()) {
    case ShapeType::Sphere:
      SupportMapping::Sphere(out, static_cast<const SphereShape&>(shape).radius, world);
      break;
    case ShapeType::Box:
      SupportMapping::Box(out, static_cast<const BoxShape&>(shape).size, world);
      break;
    case ShapeType::Capsule: {
      const auto& c = static_cast<const CapsuleShape&>(shape);
      SupportMapping::Capsule(out, c.radius, c.length, world);
      break;
    }
    case ShapeType::Cylinder: {
      const auto& c = static_cast<const CylinderShape&>(shape);
      SupportMapping::Cylinder(out, c.radius, c.length, world);
      break;
    }
    case ShapeType::Ellipsoid:
      SupportMapping::Ellipsoid(out, static_cast<const EllipsoidShape&>(shape).radii, world);
      break;
    case ShapeType::Cone: {
      const auto& c = static_cast<const ConeShape&>(shape);
      SupportMapping::Cone(out, c.bottomRadius, c.topRadius, c.length, world);
      break;
    }
    case ShapeType::RoundedBox: {
      const auto& b = static_cast<const RoundedBoxShape&>(shape);
      SupportMapping::RoundedBox(out, b.size, b.cornerRadius, world);
      break;
    }
    case ShapeType::RoundedCylinder: {
      const auto& c = static_cast<const RoundedCylinderShape&>(shape);
      SupportMapping::RoundedCylinder(out, c.radius, c.length, c.edgeRadius, world);
      break;
    }
    case ShapeType::ConvexHull:
      // The mapping receives the address of the shape's own tree, so the shape should be kept
      // alive while the mapping is in use.
      SupportMapping::Hull(out, &static_cast<const ConvexHullShape&>(shape).Tree(), world);
      break;
    case ShapeType::Custom:
      if (shape.IsConvex()) static_cast<const CustomShape&>(shape).MakeSupportMapping(out, world);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------

ConvexHullShape::ConvexHullShape(const HullPointList& points) : Shape(ShapeType::ConvexHull, ConvexFlag) {
  localBox_ = EmptyBox();
  ConvexHull hull;
  ConvexHull::Build(&hull, points);
  // The order matters: the tree must be built before the mapping that points at it, and the
  // mapping before the box. The identity transform makes the resulting box local to the shape.
  tree_.Build(hull);
  SupportMapping mapping;
  SupportMapping::Hull(&mapping, &tree_, oMatrix44::Identity());
  localBox_ = BoundsFromSupport(mapping);
  float furthest = 0.0f;
  // The radius is measured from the shape's origin, not from the middle of the points, so a hull
  // built off-centre gets a larger one. Comparing squares leaves a single root for the end.
  for (const oVector4& v : tree_.Vertices()) furthest = std::max(furthest, SquaredLength(v));
  boundingRadius_ = std::sqrt(furthest);
}

// The basic answer of a custom shape: no points, with the output left unwritten.
uint32_t CustomShape::ClosestPointsWithin(oVector4, float, const oMatrix44&, const CollisionFilter&, oVector4*,
                                          uint32_t, uint32_t) const {
  return 0;
}

// Leaves the mapping untouched, which callers see in the same way as a type that has no mapping.
void CustomShape::MakeSupportMapping(SupportMapping*, const oMatrix44&) const {}

TriangleMeshShape::TriangleMeshShape(TriangleMesh* mesh) : Shape(ShapeType::TriangleMesh, 0), mesh_(mesh) {
  // The shape takes a reference of its own, so the creator still has to release the one it holds.
  // A null mesh is accepted and gives a shape without points or bounds.
  if (mesh_ != nullptr) mesh_->AddReference();
}

TriangleMeshShape::~TriangleMeshShape() {
  if (mesh_ != nullptr) mesh_->Release();
}

bool TriangleMeshShape::ClosestPoint(oVector4 point, const oMatrix44& world, oVector4* out,
                                     const CollisionFilter& filter, uint32_t mask) const {
  if ((mask & filter.category) == 0 || mesh_ == nullptr) return false;
  *out = MeshClosestPoint(*mesh_, point, world);
  return true;
}

// ---------------------------------------------------------------------------

CompoundShape::CompoundShape(bool exactBounds)
    : Shape(ShapeType::Compound, 0), localBox_(EmptyBox()), exactBounds_(exactBounds) {}

CompoundShape::~CompoundShape() {
  // Balances the Attach of AddChild or ReplaceChild; a child held by nobody else is deleted here.
  for (CompoundChild& child : children_) child.shape->Detach();
}

bool CompoundShape::ClosestPoint(oVector4 point, const oMatrix44& world, oVector4* out, const CollisionFilter& filter,
                                 uint32_t mask) const {
  // The combined category is the OR of the children's categories, so a mask that misses it cannot
  // match any child and the loop is skipped.
  if ((mask & filter.category) == 0 || (mask & combined_.category) == 0 || children_.IsEmpty()) return false;
  bool found = false;
  float best = 0.0f;
  for (const CompoundChild& child : children_) {
    // Parent and child filters are ANDed, so a nested compound can only narrow what is visible.
    // Parent category 6 and child category 3 leave 2, and the child then answers only masks
    // containing that bit.
    const CollisionFilter childFilter{filter.category & child.filter.category, filter.mask & child.filter.mask};
    oVector4 q;
    if (!child.shape->ClosestPoint(point, ComposeTransform(child.local, world), &q, childFilter, mask)) continue;
    const float d = SquaredLength(q - point);
    // The found flag lets the first answer in whatever its distance, so best needs no sentinel
    // value. Equal distances keep the earlier child.
    if (!found || d < best) {
      best = d;
      *out = q;
      found = true;
    }
  }
  return found;
}

// Adds a reference and a use for the entry without consuming the caller's reference. The box and
// filter only ever grow when a child is added, so they are extended in place instead of being
// rebuilt. The returned index is valid until an earlier entry is removed.
uint32_t CompoundShape::AddChild(Shape* child, const oMatrix44& local, const CollisionFilter& filter) {
  child->Attach();
  CompoundChild entry;
  entry.shape = child;
  entry.filter = filter;
  entry.local = local;
  children_.Append(entry);
  localBox_ = Union(localBox_, child->ComputeAABB(local));
  combined_.category |= filter.category;
  combined_.mask |= filter.mask;
  return children_.Count() - 1;
}

uint32_t CompoundShape::AddChildDefaultFilter(Shape* child, const oMatrix44& local) {
  // A nested compound brings its own combined filter, so the outer entry admits just what its
  // children can match. Other shapes get the default filter with all bits set.
  const CollisionFilter* own = child->Type() == ShapeType::Compound ? child->GetFilterMask() : nullptr;
  return AddChild(child, local, own != nullptr ? *own : CollisionFilter{});
}

void CompoundShape::SetChildTag(uint32_t index, uint32_t tag) {
  // An index out of range is ignored here, whereas RemoveChildAt asserts on it.
  if (index < children_.Count()) children_[index].tag = tag;
}

void CompoundShape::RemoveChildAt(uint32_t index) {
  ENGINE_ASSERT(index < children_.Count());
  // Detach may delete the child, so its pointer must not be used beyond this line. Erasing then
  // moves later entries down by one, which changes their indices.
  children_[index].shape->Detach();
  children_.EraseRange(children_.begin() + index, children_.begin() + index + 1);
  // Neither a union of boxes nor an OR of bits can be undone for one member, so both caches are
  // rebuilt from the remaining children.
  RecomputeBounds();
  RecomputeFilter();
}

// Removes only the first entry holding this shape, even if it was added several times, and does
// nothing if there is none.
void CompoundShape::RemoveChild(Shape* child) {
  for (uint32_t i = 0; i < children_.Count(); ++i) {
    if (children_[i].shape == child) {
      RemoveChildAt(i);
      return;
    }
  }
}

// Moves the first entry that holds this shape. Filters do not depend on placement, so only the
// bounds are rebuilt.
void CompoundShape::SetChildTransform(Shape* child, const oMatrix44& local) {
  bool found = false;
  for (CompoundChild& entry : children_) {
    if (entry.shape == child) {
      entry.local = local;
      found = true;
      break;
    }
  }
  ENGINE_ASSERT(found);
  RecomputeBounds();
}

void CompoundShape::ReplaceChild(Shape* oldChild, Shape* newChild) {
  bool found = false;
  for (CompoundChild& entry : children_) {
    if (entry.shape == oldChild) {
      // The new shape is attached before the old one is detached. If both are the same shape and
      // this entry holds its last reference, the other order would delete it while still in use.
      // The entry keeps its transform and filter.
      newChild->Attach();
      entry.shape = newChild;
      oldChild->Detach();
      found = true;
      break;
    }
  }
  ENGINE_ASSERT(found);
  RecomputeBounds();
}

// Each child box is taken under its local transform, which puts it in the compound's frame. The
// result is a snapshot: changing a nested compound later does not update the box of the compound
// around it.
void CompoundShape::RecomputeBounds() {
  localBox_ = EmptyBox();
  for (const CompoundChild& child : children_) localBox_ = Union(localBox_, child.shape->ComputeAABB(child.local));
}

void CompoundShape::RecomputeFilter() {
  // Starts from zero bits, the neutral value for OR, so a compound without children matches no
  // mask.
  combined_ = {0, 0};
  for (const CompoundChild& child : children_) {
    combined_.category |= child.filter.category;
    combined_.mask |= child.filter.mask;
  }
}

}  // namespace oPhysics
