// What can be done with a contact record: making it from a world point,
// normal and depth; exchanging its sides; measuring its depth, normal and
// point under the bodies' transforms; matching it against the previous
// substep's contact; and testing whether an old contact still holds.
// Pure functions on the records they are given; any thread.
#pragma once

#include "engine/physics/contact.h"
#include "src/core/maths/matrix.h"

namespace oPhysics {

struct PersistentManifold;

// The body's world transform, identity for a null body (the world).
oMatrix44 BodyTransform(const Body* body);

// point A = local_A(c - d/2 n), point B = local_B(c + d/2 n), normal = n
// in B's frame, carried word cleared; part ids are left as they are.
void InitContact(Contact* contact, oVector4 point, oVector4 normal, float depth, uint32_t feature, Body* bodyA,
                 Body* bodyB, Shape* shapeA, Shape* shapeB, const oMatrix44& transformA, const oMatrix44& transformB);
// Exchanges the sides; the normal is turned into the old side A's frame
// and reversed.
void SwapSides(Contact* contact, const oMatrix44& oldA, const oMatrix44& oldB);
void SwapSidesInPlace(Contact* contact);
float ContactDepth(const Contact& contact, const oMatrix44& transformA, const oMatrix44& transformB);
oVector4 ContactWorldNormal(const Contact& contact);
oVector4 ContactWorldPoint(const Contact& contact, const oMatrix44& transformA, const oMatrix44& transformB);

// Same bodies, same feature, and both local points closer than tolerance
// (strict).
bool ContactsMatch(const Contact& older, const Contact& newer, float tolerance);
// The old contact still holds under the bodies' current transforms: its
// points are close, it has not drifted sideways and it is deep enough.
bool IsStillValid(const Contact& older, const PersistentManifold& previous);

}  // namespace oPhysics
