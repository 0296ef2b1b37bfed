// Contacts between a box and a capsule, in the box's frame, where the box is
// [-h, h]: the two ends of the capsule's core segment against the box, then
// the segment against the twelve box edges, keeping only the deepest few in a
// small sorted list. Normals point from the box towards the capsule; the
// contact point is the capsule's surface point deepest in the box.
//
// Pure; the list belongs to the caller (on its stack); any thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

namespace oPhysics {

// Up to four contacts sorted by depth, the deepest first along the shallower
// links. When full, a deeper offer replaces the shallowest contact; an offer
// no deeper than the shallowest is dropped.
struct DeepestContactList {
  struct Node {
    oVector4 point;
    oVector4 normal;
    oVector4 depth;  // x is the depth, positive for penetration
    Node* shallower;
    Node* deeper;
  };

  uint32_t capacity = 2;  // at most 4; set before use
  uint32_t count = 0;
  Node slots[4];
  Node* deepest = nullptr;
  Node* shallowest = nullptr;

  void Offer(oVector4 point, oVector4 normal, float depth);
};

// size: the box's full edge lengths; capsuleFrame: the capsule's rotation
// rows and centre in the box's frame (the core segment runs along row 2);
// length: the core segment's length; radius: the capsule's radius.
void BoxCapsuleContacts(oVector4 size, const oMatrix44& capsuleFrame, float length, float radius,
                        DeepestContactList* list);

}  // namespace oPhysics
