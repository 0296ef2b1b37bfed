// The solver's constraint for one persistent contact (type 9): made by the
// contact store for each contact slot, with the slot's combined surface
// values (static and dynamic friction, restitution, bounce threshold, lower
// impulse limit) and the solver state carried between substeps. A null
// body stands for one that takes no response.
//
// Built and read on the stepping thread.
#pragma once

#include <cstdint>

#include "engine/physics/constraint.h"
#include "engine/physics/contact.h"

namespace oPhysics {

class ContactConstraint : public Constraint {
 public:
  ContactConstraint(Body* a, Body* b, Contact* slot);

  // Reads the surface values and solver state again from the slot's
  // material (the defaults when it has none).
  void ReadMaterial();

  float lowerImpulseLimit = 0.0f;
  float upperImpulseLimit = 0.0f;
  float bounceThreshold = 0.0f;
  float restitution = 0.0f;
  float staticFriction = 0.0f;
  float dynamicFriction = 0.0f;
  uint32_t rowCount = 3;
  uint32_t solverState[6] = {};

 protected:
  ContactConstraint(uint32_t type, Body* a, Body* b, Contact* slot);
};

// A contact that carries its own record and surface values (type 8): its
// owner fills `contact` and the values; it is solved like a stored contact.
class ContactPointConstraint : public ContactConstraint {
 public:
  ContactPointConstraint(Body* a, Body* b);

  Contact contact{};
};

}  // namespace oPhysics
