// The blend of a planet's atmosphere towards its authored composition: every
// material amount moves towards the authored amount by the body's authored
// share, the terraforming state and the authored (liquid) flag follow the
// share, and the derived temperature, scale height and ocean measure are
// recomputed from the blended amounts.
//
// Pure function over caller-owned records; any thread. The pair of surface
// factors (f1, f2) of the generator's atmosphere model comes through a
// callable so that the model stays in one place. A body without mass or
// radius, or blended amounts without molecular mass, leave the scale height
// and ocean measure at 0 rather than dividing by zero.
#pragma once

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/wide_float.h"

// The atmosphere model's factors for a body of relative surface gravity and
// relative radius (Earth = 1): f1 scales the base temperature, f2 divides
// the molar mass sum.
using AtmosphereSurfaceFactors = void (*)(const WideFloat& relativeGravity, const WideFloat& relativeRadius,
                                          WideFloat* f1, WideFloat* f2);

// The share above which a blended body counts as authored (liquid flag).
inline constexpr WideFloat kAuthoredShareThreshold{125829120, -1};  // 0.75

// Blends `atmosphere` towards `authored` (13 materials) by x in (0, 1]:
// state 0 when the earthlike byte (lock) is set, else 2 below 0.99 and 3
// from it; liquid flag set when x > 0.75 (never cleared); amounts q += (a -
// q) x; with g = G M / R^2, T = f1 x the equilibrium temperature, m = sum
// of molar mass x gas amount / f2, H = k T / (m g u), N = (sum of surface
// amounts) x 5.15e18 / 1.4e21 / (R / 6370999.8)^2.
void BlendAuthoredComposition(BodyAtmosphere* atmosphere, const WideFloat& bodyMass, const WideFloat& bodyRadius,
                              const MaterialAmounts authored[13], const WideFloat& x, AtmosphereSurfaceFactors factors);
