// Small formula routines of the generator's bodies: which mass types are
// solid at a temperature, the equilibrium temperature under a luminosity,
// the radiated power of a warm body, the surface density of an annulus, the
// bin of a value, the compression model of a material, the orbit of a
// pair's second member, and the ranking of a body's top three materials.
//
// Pure WideFloat arithmetic in the order each comment writes it (regrouping
// changes the low digits and with them the generated system). No random
// draws, no state; any thread.
#pragma once

#include <cstdint>

#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generator/wide_float.h"

// Bit i set when temperature < thresholds[i] (the mass types that are solid
// at that temperature, given their condensation temperatures).
uint32_t CondensedMassTypes(const WideFloat& temperature, const WideFloat thresholds[eMassTypes_Count]);

// Kelvin at distance d from a source of luminosity L (W), for albedo A and
// emissivity f: D = ((f x ((16 x pi) x sigma)) x d^2);
// T = Sqrt(Sqrt(L x ((1 - A) / D))). A zero distance gives 0.
WideFloat EquilibriumTemperatureFromLuminosity(const WideFloat& luminosity, const WideFloat& distance,
                                               const WideFloat& albedo, const WideFloat& emissivity);

// Watts radiated by a body of radius R (m) at temperature T (K):
// (((4 x pi) x R^2) x sigma) x (T^2)^2; 0 when T is not above 0.
WideFloat RadiantLuminosity(const WideFloat& radius, const WideFloat& temperature);

// Kilograms per square metre of the selected mass types of an annulus:
// SumSelected(composition, mask) / (pi x (outer^2 - inner^2)). An annulus
// without area gives 0.
WideFloat AnnulusSurfaceDensity(const MassTypeComposition& composition, const WideFloat& inner, const WideFloat& outer,
                                uint32_t mask);

// The bin of x among count equal bins spanning [lo, hi]:
// t = (x - lo) / (hi - lo); 0 when t <= 0, count - 1 when t >= 1, else
// ToInt(t x count). count must be at least 1.
uint32_t BinIndex(uint32_t count, const WideFloat& lo, const WideFloat& hi, const WideFloat& x);

// The coefficients of one material's compression model.
struct CompressionModelRecord {
  WideFloat x0;    // threshold
  WideFloat yTop;  // the second output above x1
  WideFloat x1;    // upper limit
  WideFloat k[6];  // k1 .. k6
};

// Two outputs u and v of a material's compression model at x:
//   x >= x0: v = yTop and x := x1 when x > x1, else
//            v = 1 / (1 / k2 - (k1 x Ln(x / x0)) / k6);
//            then u = k2 x e^((k3 x (x - x0)) / k4) with that x;
//   x <  x0: u = v = 1 / (1 / k2 - (k1 x Ln(x / x0)) / k5).
// Both outputs are k2 at x0.
void CompressionModel(const CompressionModelRecord& record, const WideFloat& x, WideFloat* u, WideFloat* v);

// pi as the float constant gives it in WideFloat.
WideFloat FloatPi();
// An angle turned half way round: angle - pi when it is at least pi, else
// angle + pi (pi being FloatPi()).
WideFloat TurnedByPi(const WideFloat& angle);

// The orbit of a pair's second member from the first member's: a copy with
// the separation (the first element) replaced by `distance` and the third
// element, an angle, turned by pi. Orbit is a record of six elements in
// the order semiMajorAxis, eccentricity, phaseAngle, ...
template <class Orbit>
Orbit PartnerOrbit(const Orbit& orbit, const WideFloat& distance) {
  Orbit partner = orbit;
  partner.semiMajorAxis = distance;
  partner.phaseAngle = TurnedByPi(orbit.phaseAngle);
  return partner;
}

// The three largest material amounts of a body and their shares of the
// total: indices best first (eMaterials_Count where none), fractions in the
// same order, count 0 to 3.
struct TopMaterials {
  uint32_t index[3] = {eMaterials_Count, eMaterials_Count, eMaterials_Count};
  WideFloat fraction[3];
  uint32_t count = 0;
};

// Walks the thirteen amounts in material order, adding each to a total and
// placing it ahead of the first ranked amount that is strictly smaller (an
// empty place holds 0; the third drops out), so equal amounts keep the
// earlier material ahead and no amount at or below 0 is ranked; then each
// ranked amount becomes amount / total.
TopMaterials RankTopMaterials(const WideFloat amounts[eMaterials_Count]);
