#include "engine/physics/contact_constraint.h"

#include <cfloat>

#include "engine/physics/contact.h"
#include "engine/physics/contact_material.h"

namespace oPhysics {

ContactConstraint::ContactConstraint(Body* a, Body* b, Contact* slot) : ContactConstraint(9, a, b, slot) {}

ContactConstraint::ContactConstraint(uint32_t type, Body* a, Body* b, Contact* slot)
    : Constraint(type, a, b, kIsland | kContact) {
  contactSlot = slot;
  ReadMaterial();
}

ContactPointConstraint::ContactPointConstraint(Body* a, Body* b) : ContactConstraint(8, a, b, nullptr) {
  contactSlot = &contact;
}

void ContactConstraint::ReadMaterial() {
  const ContactMaterial* m = contactSlot != nullptr ? contactSlot->carried : nullptr;
  const ContactMaterial defaults;
  if (m == nullptr) m = &defaults;
  lowerImpulseLimit = m->values[4];
  upperImpulseLimit = FLT_MAX;
  bounceThreshold = m->values[3];
  restitution = m->values[2];
  staticFriction = m->values[0];
  dynamicFriction = m->values[1];
  rowCount = 3;
  for (int i = 0; i < 6; ++i) solverState[i] = m->solverState[i];
}

}  // namespace oPhysics
