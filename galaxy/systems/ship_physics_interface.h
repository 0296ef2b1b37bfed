// IShipPhysics: a ship's physical state as other subsystems read it (a
// stand-in declaration with the operations used today, for the ship flight
// components to extend). Declared in the galaxy band, where the in-flight
// scene reads the viewed ship's velocity; game libraries include it through
// game/interfaces/ship_physics.h. Game thread, or the physics stepping thread
// while the ship's bodies are reported.
#pragma once

#include "src/core/maths/vector.h"

namespace oPhysics {
class RigidBody;
}

class IShipPhysics {
 public:
  static constexpr const char* kInterfaceName = "IShipPhysics";

  // The ship's mass in tonnes.
  virtual float GetMass() const = 0;
  // The ship's velocity in world space.
  virtual void GetVelocity(oVector4* out) const = 0;
  // The ship's rigid body (null while it has none).
  virtual oPhysics::RigidBody* GetRigidBody() const = 0;

 protected:
  ~IShipPhysics() = default;
};
