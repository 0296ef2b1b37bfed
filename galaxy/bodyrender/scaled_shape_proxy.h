// ScaledShapeProxy: another body's shape carried into the unscaled space of
// a scaled mesh for one pair query. The mesh's tree is walked with the
// proxy's box in the unscaled space; each triangle it hands over is scaled
// back by s and met with the other shape where both are at scale: spheres,
// boxes and capsules through the primitive triangle tests, other convex
// shapes through the penetration query over the triangle's three points,
// and custom shapes that are not convex through their own triangle
// operations. Triangle meshes and compounds meet nothing (empty box).
//
// Built on the querying thread's stack for one pair and only read while the
// query runs. The other shape must outlive the proxy.
#pragma once

#include <cstdint>

#include "engine/physics/custom_shape.h"
#include "engine/physics/support_mapping.h"
#include "src/core/maths/contact.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {
class Body;
}  // namespace oPhysics

class ScaledShapeProxy final : public oPhysics::CustomShape {
 public:
  static constexpr uint32_t kMarker = 0x0EA7F00Du;

  // otherInMesh: the other shape's transform in the mesh's frame (the frame
  // in which the mesh's points are its unscaled points times s). Scale lanes
  // are taken as they are (the mesh shape keeps them finite and above 0).
  ScaledShapeProxy(const oPhysics::Shape* other, oPhysics::Body* otherBody, oVector4 scale, oVector4 reciprocal,
                   const oMatrix44& otherInMesh);

  const oPhysics::Shape* Other() const { return other_; }
  oPhysics::Body* OtherBody() const { return otherBody_; }

  // The proxy itself has no place in the world: the empty box.
  void ComputeAabb(oAabb* out, const oMatrix44& world) const override;
  float BoundingRadius() const override { return 0.0f; }

  // The other shape's box in the mesh's unscaled space (the empty box for
  // triangle meshes, compounds and shapes that give no box).
  oAabb GetLocalBounds() const { return localBounds_; }

  // One triangle of the unscaled mesh against the other shape: the contact
  // polygon as the primitive triangle tests write it (normal from the other
  // shape toward the triangle, points on the other shape, in the mesh's
  // scaled frame; room for nine points), and when features is given the
  // triangle's edges it touches as {count, edge numbers} (count 0: the
  // face). False when they are apart.
  bool TriangleContact(const oTriangle& unscaled, ContactResult* contact, uint8_t features[3] = nullptr) const;
  bool TriangleOverlap(const oTriangle& unscaled) const;

  // The physics layer's mesh operations: the proxy carries its own
  // placement (rel is the same placement in the unscaled space).
  void PrepareMeshPair(const oMatrix44& rel, void* prepared, oVector4* boxMin, oVector4* boxMax) const override;
  bool CollideMeshTriangle(const void* prepared, const oTriangle& triangle, ContactResult* polygon,
                           uint8_t* features) const override;
  bool OverlapsMeshTriangle(const void* prepared, const oTriangle& triangle) const override;

  // The triangle's corners times s and its plane (unit normal by the cross
  // product of the edges, (0, 0, 1) when degenerate; distance -n . p0).
  oTriangle ScaledTriangle(const oTriangle& unscaled) const;

 private:
  enum class Kind : uint8_t { kNone, kSphere, kBox, kCapsule, kConvex, kCustom };

  const oPhysics::Shape* other_;
  oPhysics::Body* otherBody_;
  oVector4 scale_;
  oVector4 reciprocal_;
  oMatrix44 otherInMesh_;
  Kind kind_ = Kind::kNone;
  oSphere sphere_{};
  oBox box_{};
  oCapsule capsule_{};
  oPhysics::SupportMapping support_{};
  oAabb localBounds_;
  alignas(16) uint8_t customArea_[oPhysics::CustomShape::kMeshPreparedBytes] = {};
};
