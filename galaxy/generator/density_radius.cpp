/*
 * Turns four masses into a radius and a mean density by way of a dimensionless scaled mass. The
 * mass fractions blend two constant tables into a scale mass and a scale radius, the relation is
 * evaluated in base-10 logarithms, and the resulting radius gives the volume for the density. The
 * constants are built once and only read afterwards.
 */
#include "galaxy/generator/density_radius.h"

#include "galaxy/generator/constants.h"

namespace density_radius_detail {

// The parts are added, so 18 and 34 give 18.34; the hundredths would pull a negative whole towards
// zero.
WideFloat Hundredths(int64_t whole, int64_t hundredths) {
  return WideFloat::Add(WideFloat::FromInt64(whole), WideFloat::FromRatio<0>(hundredths, 100));
}

struct ScaleTable {
  // Both arrays follow eMassTypes order, because the blend pairs them with the fractions by index.
  WideFloat mass[eMassTypes_Count];
  WideFloat radius[eMassTypes_Count];
  WideFloat k1, k2, k3, oneThird, fourThirds;

  ScaleTable()
      : mass{Hundredths(18, 34), Hundredths(8, 16), Hundredths(7, 38), Hundredths(4, 34)},
        radius{Hundredths(12, 76), Hundredths(4, 73), Hundredths(3, 58), Hundredths(2, 23)},
        k1(WideFloat::FromRatio<0>(-20945, 100000)),
        k2(WideFloat::FromRatio<0>(804, 10000)),
        k3(WideFloat::FromRatio<0>(394, 1000)),
        oneThird(WideFloat::Divide(WideFloat::FromInt64(1), WideFloat::FromInt64(3))),
        fourThirds(WideFloat::Divide(WideFloat::FromInt64(4), WideFloat::FromInt64(3))) {}
};

// Built on the first call; C++ makes concurrent first callers wait until the table is complete.
const ScaleTable& Scales() {
  static const ScaleTable table;
  return table;
}

}  // namespace density_radius_detail

void DensityAndRadiusFromComposition(const MassTypeComposition& composition, WideFloat* density, WideFloat* radius) {
  const density_radius_detail::ScaleTable& s = density_radius_detail::Scales();
  const WideFloat m = WideFloat::SumOfFour(composition.mass);
  if (m.IsZero()) {
    // No mass, no body: nothing to divide by.
    *radius = WideFloatZero;
    *density = WideFloatZero;
    return;
  }
  WideFloat f[eMassTypes_Count];
  MassTypeComposition::Fractions(composition, f);
  WideFloat m1 = WideFloatZero;
  WideFloat r1 = WideFloatZero;
  for (int32_t i = 0; i < eMassTypes_Count; ++i) m1 += WideFloat::Multiply(f[i], s.mass[i]);
  for (int32_t i = 0; i < eMassTypes_Count; ++i) r1 += WideFloat::Multiply(f[i], s.radius[i]);

  // For pure rock m1 is 7.38, so at 7.38 Earth masses ms is 1, l is 0, y is -0.20945 - 0.0804 =
  // -0.28985, rs is about 0.513 and the radius about 1.84 Earth radii.
  const WideFloat ms = WideFloat::Divide(m, WideFloat::Multiply(m1, EarthMass));
  const WideFloat t = WideFloat::Multiply(s.k2, WideFloat::Pow(ms, s.k3));
  const WideFloat l = WideFloat::Divide(WideFloat::Ln(ms), WideFloatLnTen);
  const WideFloat y = WideFloat::Subtract(WideFloat::Add(s.k1, WideFloat::Multiply(s.oneThird, l)), t);
  const WideFloat rs = WideFloat::Pow(WideFloat::FromInt(10, 0), y);
  const WideFloat r = WideFloat::Multiply(WideFloat::Multiply(rs, r1), EarthRadius);
  *radius = r;
  const WideFloat cube = WideFloat::Multiply(WideFloat::Multiply(r, r), r);
  *density = WideFloat::Divide(m, WideFloat::Multiply(WideFloat::Multiply(s.fourThirds, Pi), cube));
}
