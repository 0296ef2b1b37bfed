// The shape-against-mesh routines of a body pair: contacts (through the
// pair's mesh contact buffer) and the overlap-only test of a sensor pair.
// The other shape is brought into the mesh's frame once per pair; the
// triangles near it come from a box walk of the mesh tree and are tested
// one by one. Spheres, boxes and capsules use the primitive triangle
// tests; other convex shapes use the convex penetration query against each
// triangle; custom shapes without ConvexFlag prepare themselves once and
// test each triangle through their own mesh operations (at most nine
// polygon points and two feature edges are read back). Other shape types
// yield nothing (the application's UnsupportedPairHook, when set, hears of
// them).
//
// Run by a collision job for one pair, on its stack; the mesh and shapes
// are only read. Triangles whose plane is not finite (no area) are skipped.
#pragma once

#include <cstdint>

namespace oPhysics {

class Body;
class PairCollider;
struct BodyProxy;

// Told of a pair whose shape types have no mesh routine (null: nobody).
using UnsupportedPairHookFunction = void (*)(Body* first, Body* second);
extern UnsupportedPairHookFunction UnsupportedPairHook;

// Contacts of first against the mesh side into the collider's open
// manifold (flushed before returning).
void RunMeshContacts(PairCollider* collider, const BodyProxy& first, const BodyProxy& meshSide);
// True as soon as one triangle overlaps first.
bool TestMeshOverlap(const BodyProxy& first, const BodyProxy& meshSide);

}  // namespace oPhysics
