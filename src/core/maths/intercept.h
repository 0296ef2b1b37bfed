// The lead of a shot and the growth of bounding spheres.
//
// SolveInterceptDirection gives the direction in which a projectile of a
// given speed must leave a moving shooter to meet a moving target, and the
// time of flight. Weapons, guided munitions, AI pilots and the lead
// indicator all use this one routine; only the first three lanes of the
// vectors carry geometry. A target that cannot be reached gives a direction
// whose four lanes are all not-a-number: callers test for that.
//
// MergeBoundingSphere grows sphere A so that it also encloses sphere B. A
// sphere is two vectors: the radius in lane 0 of the first, the centre in
// the first three lanes of the second.
//
// Pure functions: any thread.
#pragma once

#include "src/core/maths/vector.h"

// direction: always written. time (may be null): lane 0 receives the time of
// flight, written only when a solution (or the direct case) applies.
void SolveInterceptDirection(oVector4* direction, oVector4 targetPosition, oVector4 targetVelocity,
                             oVector4 shooterPosition, oVector4 shooterVelocity, float projectileSpeed,
                             oVector4* time = nullptr);

struct BoundingSphere {
  oVector4 radius;  // lane 0
  oVector4 centre;  // lanes 0-2
};

// A is updated in place. True, except when the centres lie closer than
// 0.0001 and neither sphere holds the other: A then takes the larger radius
// and keeps its centre.
bool MergeBoundingSphere(BoundingSphere& a, const BoundingSphere& b);
