// The combined surface values and solver state of one persistent contact:
// static friction, dynamic friction, restitution, bounce threshold speed
// and lower normal impulse limit, the two material values it was made
// from, its contact slot and the slot's contact constraint.
//
// Owned by the contact store; read by collision jobs through contacts'
// carried words, written only on the stepping thread.
#pragma once

#include <cstdint>

namespace oPhysics {

class ContactConstraint;
struct Contact;

struct ContactMaterial {
  static constexpr float kDefaults[5] = {0.8f, 0.8f, 0.2f, 0.2f, 0.0f};

  float values[5] = {kDefaults[0], kDefaults[1], kDefaults[2], kDefaults[3], kDefaults[4]};
  uint32_t surfaceA = ~0xE000u;
  uint32_t surfaceB = ~0xE000u;
  Contact* slot = nullptr;
  ContactConstraint* constraint = nullptr;
  uint32_t solverState[6] = {};
};

}  // namespace oPhysics
