// The contacts one touching pair keeps between substeps: up to 15 slots
// (a mask says which hold a contact), each with its material and contact
// constraint through the slot's carried word, and the three distances the
// narrow phase measures old contacts by (scaled by the pair's smallest box
// side).
//
// Owned by the contact store; written on the stepping thread, read by the
// collision jobs.
#pragma once

#include <cstdint>

#include "engine/physics/contact.h"

namespace oPhysics {

class Body;

struct alignas(16) PersistentManifold {
  static constexpr uint32_t kSlots = 15;

  float maxPointDistance;
  float maxTangentialDrift;
  float separationAllowance;
  uint32_t count;
  uint32_t mask;
  Body* objectA;
  Body* objectB;
  Body* bodyA;
  Body* bodyB;
  Contact slots[kSlots];
};

}  // namespace oPhysics
