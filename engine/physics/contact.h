// One contact point between two bodies, kept in the local frames of both so
// that it can be measured again after they moved. Records are copied word
// for word between the contact stream and persistent manifolds. The carried
// word holds the contact's material record once the contact persists (it
// is an address, so it is pointer-wide).
//
// Plain data: any thread may read a record it was handed.
#pragma once

#include <cstdint>

#include "src/core/maths/vector.h"

namespace oPhysics {

class Body;
class Shape;
struct ContactMaterial;

struct alignas(16) Contact {
  Shape* shapeA;
  Shape* shapeB;
  Body* bodyA;
  Body* bodyB;  // null: the world frame
  uint32_t partIdA;
  uint32_t partIdB;
  uint32_t feature;
  ContactMaterial* carried;
  oVector4 pointA;  // in A's frame
  oVector4 pointB;  // in B's frame
  oVector4 normal;  // in B's frame, from B toward A
};

}  // namespace oPhysics
