/*
 * Meets one foreign shape with the triangles of a scaled mesh, working in two spaces. The
 * constructor sorts the shape into a kind, places it at scale in the mesh's frame and multiplies
 * its box by 1/s for the tree walk. Each unscaled triangle then passes through ScaledTriangle
 * before the test that the kind selects, either with a contact or as a plain overlap. Kind and
 * placed geometry are fixed at construction, so the queries just read them.
 */
#include "galaxy/bodyrender/scaled_shape_proxy.h"

#include <cfloat>
#include <cmath>

#include "engine/physics/gjk.h"
#include "engine/physics/primitive_shapes.h"
#include "galaxy/bodyrender/convex_queries.h"
#include "src/core/maths/contact_manifold.h"

namespace {

// Inverted on purpose: min lies above max in x, y and z, so the box overlaps nothing and the order
// check in the constructor can tell it from a filled one.
oAabb ProxyEmptyBox() {
  return oAabb{oVector4(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), oVector4(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f)};
}

oVector4 ProxyPoint(oVector4 v) { return oVector4(v.x(), v.y(), v.z(), 0.0f); }

// Edges a primitive test's feature touches: a count and edge numbers.
void ProxyFeatureList(const TriangleFeature& f, uint8_t list[3]) {
  if (f.kind == kTriangleEdge) {
    list[0] = 1;
    list[1] = f.edge;
  } else if (f.kind == kTriangleVertex) {
    // Corner v lies on edge v and on the edge before it, (v + 2) % 3: corner 0 gives {2, 0, 2},
    // corner 1 gives {2, 1, 0}.
    list[0] = 2;
    list[1] = f.vertex;
    list[2] = static_cast<uint8_t>((f.vertex + 2) % 3);
  } else {
    list[0] = 0;
  }
}

}  // namespace

ScaledShapeProxy::ScaledShapeProxy(const oPhysics::Shape* other, oPhysics::Body* otherBody, oVector4 scale,
                                   oVector4 reciprocal, const oMatrix44& otherInMesh)
    : CustomShape(0),
      other_(other),
      otherBody_(otherBody),
      scale_(scale),
      reciprocal_(reciprocal),
      otherInMesh_(otherInMesh),
      localBounds_(ProxyEmptyBox()) {
  parameterWord = kMarker;
  // A null shape keeps kind kNone and the empty box, so both triangle queries answer false before
  // touching other_.
  if (other_ == nullptr) return;
  const oVector4 centre = ProxyPoint(otherInMesh_.translation);
  // The box at scale; turned into the unscaled space below.
  oAabb box = ProxyEmptyBox();
  switch (other_->Type()) {
    case oPhysics::ShapeType::Sphere: {
      const float r = static_cast<const oPhysics::SphereShape*>(other_)->radius;
      kind_ = Kind::kSphere;
      sphere_ = {centre, r};
      box = {centre - oVector4(r, r, r, 0.0f), centre + oVector4(r, r, r, 0.0f)};
      break;
    }
    case oPhysics::ShapeType::Box: {
      const oVector4 h = Abs4(static_cast<const oPhysics::BoxShape*>(other_)->size) * 0.5f;
      kind_ = Kind::kBox;
      box_.centre = centre;
      for (int i = 0; i < 3; ++i) box_.axes[i] = ProxyPoint(otherInMesh_.rows[i]);
      box_.halfExtents = oVector4(h.x(), h.y(), h.z(), 0.0f);
      // Each turned axis adds its absolute share to the reach along the frame's axes: halves (2,
      // 1, 1) turned 45 degrees about z reach 2 * 0.707 + 1 * 0.707 = 2.12 in x and y, and 1 in z.
      const oVector4 reach = Abs4(box_.axes[0] * h.x()) + Abs4(box_.axes[1] * h.y()) + Abs4(box_.axes[2] * h.z());
      box = {centre - reach, centre + reach};
      break;
    }
    case oPhysics::ShapeType::Capsule: {
      const auto* c = static_cast<const oPhysics::CapsuleShape*>(other_);
      kind_ = Kind::kCapsule;
      // The capsule's axis is its local z row, and length spans the cap centres without the caps:
      // length 4 and radius 1 reach 3 from the centre along it.
      const oVector4 half = ProxyPoint(otherInMesh_.rows[2]) * (c->length * 0.5f);
      capsule_ = {centre + half, centre - half, c->radius};
      const oVector4 r(c->radius, c->radius, c->radius, 0.0f);
      box = {Min4(capsule_.p0, capsule_.p1) - r, Max4(capsule_.p0, capsule_.p1) + r};
      break;
    }
    case oPhysics::ShapeType::TriangleMesh:
    case oPhysics::ShapeType::Compound:
      return;
    default:
      // Convexity is asked first, so a custom shape that is convex uses the support mapping and
      // just the non-convex ones reach the branch below.
      if (other_->IsConvex()) {
        kind_ = Kind::kConvex;
        // The mapping is built with the placement in it, so later queries pass support_ on without
        // a transform.
        oPhysics::MakeSupportMapping(&support_, *other_, otherInMesh_);
        box = oPhysics::BoundsFromSupport(support_);
      } else if (other_->Type() == oPhysics::ShapeType::Custom) {
        // A custom shape prepares itself against the triangles at scale.
        kind_ = Kind::kCustom;
        // Starts inverted so that a shape that writes no box is caught by the check after the
        // switch.
        oVector4 low(FLT_MAX, FLT_MAX, FLT_MAX, 0.0f), high(-FLT_MAX, -FLT_MAX, -FLT_MAX, 0.0f);
        static_cast<const oPhysics::CustomShape*>(other_)->PrepareMeshPair(otherInMesh_, customArea_, &low, &high);
        box = {low, high};
      }
      break;
  }
  // The negated form also rejects a NaN in these lanes, as well as a box that no case filled.
  // kNone then turns off the triangle tests together with the box. For a box that passes, a sphere
  // of radius 1 at x = 4 under s = 2 spans 3 to 5 here and 1.5 to 2.5 in the unscaled space.
  if (!(box.min.x() <= box.max.x() && box.min.y() <= box.max.y() && box.min.z() <= box.max.z())) {
    kind_ = Kind::kNone;
    return;
  }
  // s is above 0 in every lane, so the corners stay in order.
  localBounds_ = {ProxyPoint(box.min * reciprocal_), ProxyPoint(box.max * reciprocal_)};
}

void ScaledShapeProxy::ComputeAabb(oAabb* out, const oMatrix44& /*world*/) const { *out = ProxyEmptyBox(); }

oTriangle ScaledShapeProxy::ScaledTriangle(const oTriangle& unscaled) const {
  oTriangle t;
  for (int k = 0; k < 3; ++k) t.v[k] = ProxyPoint(unscaled.v[k] * scale_);
  // The normal is taken from the scaled corners because an uneven scale tilts it: a face facing
  // (1, 1, 0) under s = (2, 1, 1) ends up facing along (0.5, 1, 0), not (2, 1, 0).
  const oVector4 n = Normalise3(Cross3(t.v[1] - t.v[0], t.v[2] - t.v[0]));
  t.plane = oVector4(n.x(), n.y(), n.z(), -Dot3f(n, t.v[0]));
  return t;
}

bool ScaledShapeProxy::TriangleContact(const oTriangle& unscaled, ContactResult* contact, uint8_t features[3]) const {
  if (kind_ == Kind::kNone || contact == nullptr) return false;
  const oTriangle t = ScaledTriangle(unscaled);
  TriangleFeature feature{};
  bool hit = false;
  switch (kind_) {
    case Kind::kSphere:
      hit = SphereTriangleOverlap(sphere_, t, contact, false, &feature);
      break;
    case Kind::kBox:
      hit = BoxTriangleOverlap(box_, t, contact, false, &feature);
      break;
    case Kind::kCapsule:
      hit = CapsuleTriangleOverlap(capsule_, t, contact, false, &feature);
      break;
    case Kind::kConvex: {
      oPhysics::SupportMapping corners;
      oPhysics::TriangleSupportMapping(&corners, t.v[0], t.v[1], t.v[2]);
      body_convex::PenetrationResult found;
      // Triangle first: the normal runs from the shape toward the triangle.
      if (!body_convex::ComputePenetration(body_convex::CallbackOf(corners), body_convex::CallbackOf(support_),
                                           &found)) {
        return false;
      }
      contact->normal = found.normal;
      contact->depth = found.depth;
      contact->code = 0;
      // This path yields a single point, and the caller may leave the point array out.
      if (contact->points != nullptr) contact->points[0] = found.point;
      if (features != nullptr) features[0] = 0;
      return true;
    }
    case Kind::kCustom: {
      // A local list lets the custom shape write edges even when the caller wants none; it is
      // copied out on a hit alone.
      uint8_t list[3] = {0, 0, 0};
      if (!static_cast<const oPhysics::CustomShape*>(other_)->CollideMeshTriangle(customArea_, t, contact, list)) {
        return false;
      }
      if (features != nullptr) {
        for (int i = 0; i < 3; ++i) features[i] = list[i];
      }
      return true;
    }
    default:
      return false;
  }
  // On a miss the caller's feature list stays untouched.
  if (hit && features != nullptr) ProxyFeatureList(feature, features);
  return hit;
}

// Uses the same kinds and the same scaled triangle as TriangleContact, but convex shapes need just
// the GJK yes or no here, with no depth or normal.
bool ScaledShapeProxy::TriangleOverlap(const oTriangle& unscaled) const {
  if (kind_ == Kind::kNone) return false;
  const oTriangle t = ScaledTriangle(unscaled);
  switch (kind_) {
    case Kind::kSphere:
      return SphereTriangleOverlap(sphere_, t, nullptr, false, nullptr);
    case Kind::kBox:
      return BoxTriangleOverlap(box_, t, nullptr, false, nullptr);
    case Kind::kCapsule:
      return CapsuleTriangleOverlap(capsule_, t, nullptr, false, nullptr);
    case Kind::kConvex: {
      oPhysics::SupportMapping corners;
      oPhysics::TriangleSupportMapping(&corners, t.v[0], t.v[1], t.v[2]);
      return body_convex::GjkOverlap(corners, support_);
    }
    case Kind::kCustom:
      return static_cast<const oPhysics::CustomShape*>(other_)->OverlapsMeshTriangle(customArea_, t);
    default:
      return false;
  }
}

// Both placement arguments are ignored because the constructor has already placed the shape. With
// kind kNone the caller's box is left as it came in, so the caller must start from an empty one.
void ScaledShapeProxy::PrepareMeshPair(const oMatrix44& /*rel*/, void* /*prepared*/, oVector4* boxMin,
                                       oVector4* boxMax) const {
  if (kind_ == Kind::kNone) return;
  *boxMin = localBounds_.min;
  *boxMax = localBounds_.max;
}

// The prepared area passed in is unused: what a custom shape prepared lives in customArea_, inside
// the proxy.
bool ScaledShapeProxy::CollideMeshTriangle(const void* /*prepared*/, const oTriangle& triangle, ContactResult* polygon,
                                           uint8_t* features) const {
  return TriangleContact(triangle, polygon, features);
}

bool ScaledShapeProxy::OverlapsMeshTriangle(const void* /*prepared*/, const oTriangle& triangle) const {
  return TriangleOverlap(triangle);
}
