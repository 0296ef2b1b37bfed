// Penetration of two convex shapes: boolean GJK on the cores decides
// overlap; only overlapping cores go on to the expanding polytope on the
// shapes inflated by 0.0125 each, which gives one contact: a point midway
// between the two witness points, a unit normal from B towards A (moving A
// along it separates the pair) and a depth max(0, |penetration| - 0.025).
// Shapes apart by any distance report no contact, even within the margin.
//
// Pure; the polytope (the largest item, about 80 KB) lives on the caller's
// stack and nothing is allocated per query. Any thread. The normal is always
// a finite unit vector.
#pragma once

#include "engine/physics/support_mapping.h"

namespace oPhysics {

// Total margin of a pair.
constexpr float kPairMargin = 0.025f;

bool ConvexPenetration(const SupportMapping& a, const SupportMapping& b, oVector4* point, oVector4* normal,
                       float* depth);
// Side A in its own frame, queried in B's (see TransformedSupportMapping).
bool ConvexPenetration(const TransformedSupportMapping& a, const SupportMapping& b, oVector4* point, oVector4* normal,
                       float* depth);

}  // namespace oPhysics
