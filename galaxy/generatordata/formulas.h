// Orbital and physical formulas that the star-system generator computes in
// WideFloat arithmetic. Each is a pure function of its arguments; the
// operations are carried out in the order written beside them, each result
// normalised as WideFloat arithmetic does (regrouping would change the low
// digits and with them the generated system).
//
// Divisions by an argument that can be zero are checked: such a call answers
// {0, 0} instead of dividing.
#pragma once

#include "galaxy/generator/wide_float.h"

struct MaterialProperties;

// Seconds per orbit of semi-major axis a (m) around mass M (kg):
// TwoPi x Sqrt((a x (a x a)) / (M x G)).
WideFloat OrbitalPeriod(const WideFloat& a, const WideFloat& mass);
// The semi-major axis of period P around mass M:
// Cbrt((M x G) x (P / TwoPi)^2), the square a floor product.
WideFloat SemiMajorAxisForPeriod(const WideFloat& period, const WideFloat& mass);
// Seconds per orbit of a pair with separation a: with s = Sqrt(a),
// TwoPi x ((s x (s x s)) / Sqrt(G x (m1 + m2))).
WideFloat PairPeriod(const WideFloat& a, const WideFloat& m1, const WideFloat& m2);
// The distance of equal pull from m1 on an orbit of semi-major axis a and
// eccentricity e: ((a x (1 - e)) x sqrt(m1)) / (sqrt(m1) + sqrt(m2)). Two
// massless bodies give 0. (It is also the Hill radius of a binary member m
// with the other member's mass M: StabilityLimit(m, M, d, e).)
WideFloat StabilityLimit(const WideFloat& m1, const WideFloat& m2, const WideFloat& a, const WideFloat& e);
// Cbrt(m / (M x 3)) x (a x (1 - e)). A massless primary (M = 0) gives 0.
WideFloat HillRadius(const WideFloat& primaryMass, const WideFloat& a, const WideFloat& e, const WideFloat& mass);

// The Roche factors as raw 8.24 mantissas: 2.45499 (fluid), 1.43999 (rigid).
inline constexpr int32_t kRocheFactorFluid = 41188065;
inline constexpr int32_t kRocheFactorRigid = 24159191;
// (radius x k) x Cbrt(density / satelliteDensity), k the fluid or the rigid
// factor: the distance inside which a satellite of the given density is torn
// apart by a primary of the given density and radius. (The same law holds
// for the ratio of the masses with the satellite's radius.) A zero
// satellite density gives 0.
WideFloat RocheLimit(const WideFloat& density, const WideFloat& radius, const WideFloat& satelliteDensity, bool fluid);

// Melting and boiling temperatures (K) of a material at pressure P (Pa),
// with triple point (Tt, Pt), critical point (Tc, Pc), specific gas
// constant Rm, heats Lv, Ls, Lf and melting volume change dV:
//   P < Pt:  both = -1 / ((Ln(P / Pt) x Rm) / Ls - 1 / Tt)  (sublimation)
//   else:    boiling = Tc when P > Pc, else -1 / ((Ln(P / Pt) x Rm) / Lv - 1 / Tt);
//            melting = e^(((P - Pt) x dV) / Lf) x Tt.
// A pressure of 0 or less gives 0 K for both.
void MaterialPhaseTemperatures(const MaterialProperties& material, const WideFloat& pressure, WideFloat* melting,
                               WideFloat* boiling);

// The vapour above a liquid, in Earth atmosphere masses, for an amount A (in
// Earth atmosphere masses) at temperature T (K) on a body of surface gravity
// g (in 9.81 m/s^2) and radius r (in Earth radii):
//   0 when A is 0; else
//   pv := e^((-Lv / Rm) x (1 / T - 1 / Tt)) x Pt
//   x  := ((A x EarthAtmosphereMass) / EarthOceanMass) / r^2
//   f  := 0.214 when x > 5, else (1 - e^(-(1 + 0.2) x x)) x 0.214
//   result := (r^2 x (f x pv)) / (g x StandardAtmosphere)
// A zero temperature, radius or gravity gives 0.
WideFloat LiquidVapourAmount(const MaterialProperties& material, const WideFloat& amount, const WideFloat& temperature,
                             const WideFloat& gravity, const WideFloat& radius);

// A curve saturating from 0 at b = 0 to a at b = c, steep near 0:
// r := b / c; a x ((e^(-10 x r) - 1) / (e^(-10) - 1)). c = 0 gives 0.
WideFloat SaturationCurve(const WideFloat& a, const WideFloat& b, const WideFloat& c);
