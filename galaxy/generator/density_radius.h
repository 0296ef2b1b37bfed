// The radius and mean density of a solid body from its mass and make-up.
//
// The mass-radius relation for solid planets of Seager et al. (2007):
//   log10(R / (r1 x EarthRadius)) = -0.20945 + log10(Ms) / 3 - 0.0804 x Ms^0.394
// with Ms the mass in units of m1 x EarthMass, and the scale mass m1 and
// scale radius r1 blended from the four mass types by the body's mass
// fractions (Gas 18.34 / 12.76, Ice 8.16 / 4.73, Rock 7.38 / 3.58,
// Metal 4.34 / 2.23 Earth masses / Earth radii).
//
// Pure WideFloat arithmetic in the written order; no random draws, no state;
// any thread. A composition without mass gives radius 0 and density 0.
#pragma once

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/wide_float.h"

// Writes the radius (m) and the mean density (kg/m^3) of a body whose
// composition holds kilograms of Gas, Ice, Rock and Metal.
void DensityAndRadiusFromComposition(const MassTypeComposition& composition, WideFloat* density, WideFloat* radius);
