// A stand-in of a body inside a body group's local grid (object kind 2):
// either a member proxy (group key 0) for one compound child of a member
// body, or for its whole shape, or a mirror proxy (group key 1) for an
// outside object whose box overlaps the group's. Pairs between the two
// kinds go to the world's pair cache; the narrow phase resolves each proxy
// to its owner body and uses the owner's shape, or the child it stands for.
//
// Created and destroyed by the group on the stepping thread inside the
// world's exclusive section; read by collision jobs while their step runs.
// The owner must outlive the proxy (the group drops proxies before their
// owners leave the broad phase). A child index past the owner's compound
// children stands for the whole shape.
#pragma once

#include <cstdint>

#include "engine/physics/body.h"

namespace oPhysics {

struct BodyProxy;

class ChildProxy : public Body {
 public:
  static constexpr uint32_t kMemberKey = 0;
  static constexpr uint32_t kMirrorKey = 1;

  // childIndex -1: the owner's whole shape.
  ChildProxy(uint32_t groupKeyIn, Body* ownerIn, int32_t childIndexIn);

  // True when the proxy stands for its owner's whole shape (a mirror, a
  // member whose shape is not a compound, or a bad index).
  bool IsWhole() const;
  // The owner's shape under its shape world transform, or the child under
  // the child's world transform.
  oAabb GetChildBounds() const;

  uint32_t groupKey;
  Body* ownerBody;
  int32_t childIndex;
};

// The body a broad-phase object stands for: a body itself, a child proxy's
// owner; null for any other kind.
Body* ResolveBody(Body* object);
const Body* ResolveBody(const Body* object);

// One side of a pair for the narrow phase: an ordinary body is its own body
// and owner; a child proxy is the side's body with its owner's transform and
// filter, and the owner's shape or the compound child it stands for. False
// (side untouched) for other kinds or when the owner has no shape.
bool MakeObjectSide(Body* object, BodyProxy* side);

// The world bounds the narrow phase compares with for an object: a body's
// own (brought up to date), a whole-shape proxy's owner's, a child's bounds
// otherwise. False for other kinds.
bool ObjectBounds(Body* object, oAabb* out);

}  // namespace oPhysics
