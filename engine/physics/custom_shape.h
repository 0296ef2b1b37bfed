// The base of collision shapes whose geometry their own class provides. The
// physics layer calls the operations below; a class that sets ConvexFlag
// must also answer MakeSupportMapping. The contact, overlap, ray and sweep
// operations of custom shapes join this interface with the pair dispatch and
// the scene queries that call them.
#pragma once

#include "engine/physics/shape.h"

namespace oPhysics {

struct BodyProxy;
struct KernelResult;
struct SupportMapping;

class CustomShape : public Shape {
 public:
  // The box of the shape under the world transform.
  virtual void ComputeAabb(oAabb* out, const oMatrix44& world) const = 0;
  virtual float BoundingRadius() const = 0;
  // Closest points within a distance, as Shape::ClosestPointsWithin; none by
  // default.
  virtual uint32_t ClosestPointsWithin(oVector4 point, float maxDistance, const oMatrix44& world,
                                       const CollisionFilter& filter, oVector4* out, uint32_t count,
                                       uint32_t mask) const;
  // The support mapping under the world transform; convex classes only.
  virtual void MakeSupportMapping(SupportMapping* out, const oMatrix44& world) const;
  // Contacts with another shape (this shape is the second side), written as
  // a contact kernel writes them; none by default.
  virtual void CollideContacts(const BodyProxy& /*first*/, const BodyProxy& /*second*/,
                               KernelResult* /*result*/) const {}
  // Whether the two sides overlap (this shape is the second side); no by
  // default.
  virtual bool TestOverlap(const BodyProxy& /*first*/, const BodyProxy& /*second*/) const { return false; }
  // The class's first parameter word: two custom shapes that are not convex
  // are ordered by it (the smaller first).
  uint32_t parameterWord = 0;

 protected:
  explicit CustomShape(uint32_t flags) : Shape(ShapeType::Custom, flags) {}
};

}  // namespace oPhysics
