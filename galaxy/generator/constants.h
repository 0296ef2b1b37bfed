// The star-system generator's shared WideFloat constants and small constant
// tables.
//
// Every WideFloat construction truncates, so a constant's bits depend on how
// it is written: 12.5 written as 12 + 1/2 is {20971519, 1}, not the exact
// {20971520, 1}. Each constant below is therefore held as its raw
// {mantissa, exponent} pair, the pair that its construction (noted beside
// it) gives with the WideFloat operations; the raw pair is authoritative.
// Notation of the notes:
//   Lit(n, k)           WideFloat::FromInt64(n, k), the integer n x 10^k
//   Frac(p, q)          WideFloat::Divide(Lit(p, 0), Lit(q, 0))
//   Mixed(w, p, q, K)   Lit(w, K) += Divide(Lit(p, K), Lit(q, 0)), the
//                       fraction negated first when w < 0
//
// All of it is constant data, in place before any generation job runs and
// read-only afterwards.
#pragma once

#include <cstdint>

#include "galaxy/generator/wide_float.h"

// --- Mathematical constants ---------------------------------------------------
inline constexpr WideFloat Pi{52707177, 0};                         // Mixed(3, 14159265359, 10^11, 0)
inline constexpr WideFloat NegativePi{-52707177, 0};                // Negate(Pi)
inline constexpr WideFloat HalfPi{26353585, 0};                     // Mixed(1, 57079632679, 10^11, 0)
inline constexpr WideFloat TwoPi{105414354, 0};                     // Lit(2, 0) x Pi
inline constexpr WideFloat PiOverSix{87845274, -1};                 // Pi x Frac(1, 6)
inline constexpr WideFloat EulerE{45605196, 0};                     // Mixed(2, 71828182845, 10^11, 0)
inline constexpr WideFloat OneThird{55924050, -1};                  // Frac(1, 3), also FromMantissa(5592405, 0)
inline constexpr WideFloat OneSixth{27962020, -1};                  // Frac(1, 6)
inline constexpr WideFloat TwoThirds{111848100, -1};                // Frac(2, 3)
inline constexpr WideFloat FourThirds{22369621, 0};                 // Frac(4, 3)
inline constexpr WideFloat OneAndOneThird{22369619, 0};             // Mixed(1, 1, 3, 0): not FourThirds
inline constexpr WideFloat TwoRootThree{58117980, 0};               // Lit(2, 0) x Sqrt(Lit(3, 0))
inline constexpr WideFloat LnTenOver100{38630965, -2};              // Mixed(2, 30258509, 10^8, -2)
inline constexpr WideFloat LnTenOver200{19315482, -2};              // Mixed(1, 151292546, 10^9, -2)
inline constexpr WideFloat LnOneThousandth{-115892896, 0};          // Lit(-6, 0) + Negate(Frac(9077552, 10^7))
inline constexpr WideFloat OneTenthTruncated{167772100, -2};        // FromMantissa(1677721, 0)
inline constexpr WideFloat TwelveAndAHalf{20971519, 1};             // Mixed(12, 1, 2, 0)
inline constexpr WideFloat NinePointNineNine{167604390, 0};         // Lit(10, 0) - Lit(1, -2)
inline constexpr WideFloat HundredLessTenThousandth{167772000, 1};  // Lit(1, 2) - Lit(1, -4) x (Lit(1, -2) x Lit(1, 2))
inline constexpr WideFloat NinePointSixEMinus7{161061270, -7};      // Mixed(9, 6, 10, -7)
inline constexpr WideFloat EToTheFourMinusOne{89922651, 1};         // Pow(EulerE, Lit(4, 0)) - WideFloatOne
inline constexpr WideFloat EToTheFiveMinusOne{24731787, 2};         // Pow(EulerE, Lit(5, 0)) - WideFloatOne
inline constexpr WideFloat EToMinusTwoMinusOne{-145066660, -1};     // Pow(EulerE, Lit(-2, 0)) - WideFloatOne
inline constexpr WideFloat EToMinusThreeMinusOne{-159419280, -1};   // Pow(EulerE, Negate(Lit(3, 0))) - WideFloatOne

// --- Physical constants (SI units) ----------------------------------------------
inline constexpr WideFloat GravitationalConstant{111970799, -11};  // Mixed(6, 67398, 100000, -11)
inline constexpr WideFloat StefanBoltzmannConstant{95133521, -8};  // Mixed(5, 6704, 10000, -8)
inline constexpr WideFloat BoltzmannConstant{23163440, -23};       // Mixed(1, 3806488, 10^7, -23)
inline constexpr WideFloat AtomicMassUnit{27859200, -27};          // Mixed(1, 660538, 10^6, -27)
inline constexpr WideFloat GasConstant{139493524, 0};              // Mixed(8, 3144621, 10^7, 0)
inline constexpr WideFloat StandardGravity{164584484, 0};          // Mixed(9, 81, 100, 0)
inline constexpr WideFloat StandardAtmosphere{16999513, 5};        // Mixed(1, 1325, 100000, 5)
inline constexpr WideFloat AstronomicalUnit{25098376, 11};         // Mixed(1, 49598, 100000, 11)
inline constexpr WideFloat LightYear{158721184, 15};               // Mixed(9, 46052, 100000, 15)
inline constexpr WideFloat SecondsPerDay{144955142, 4};            // Mixed(8, 64, 100, 4)
inline constexpr WideFloat SecondsPerHalfDay{72477571, 4};         // Mixed(4, 32, 100, 4)
inline constexpr WideFloat SecondsPerYear{52944866, 7};            // Mixed(3, 15576, 100000, 7): 365.25 days
inline constexpr WideFloat SolarMass{33368534, 30};                // Mixed(1, 98892, 100000, 30)
inline constexpr WideFloat SolarRadius{116685531, 8};              // Mixed(6, 955, 1000, 8)
inline constexpr WideFloat SolarLuminosity{64407727, 26};          // Mixed(3, 839, 1000, 26)
inline constexpr WideFloat SolarTemperature{96938754, 3};          // Lit(5778, 0)
inline constexpr WideFloat EarthMass{100196715, 24};               // Mixed(5, 97219, 100000, 24)
inline constexpr WideFloat TenEarthMasses{100196715, 25};          // Mixed(5, 97219, 100000, 25)
inline constexpr WideFloat EarthRadius{106887640, 6};              // Mixed(6, 371, 1000, 6)
inline constexpr WideFloat EarthAtmosphereMass{86402661, 18};      // Mixed(5, 15, 100, 18)
inline constexpr WideFloat EarthOceanMass{23488100, 21};           // Mixed(1, 4, 10, 21)
inline constexpr WideFloat MoonMass{123273444, 22};                // Mixed(7, 34767, 100000, 22)
inline constexpr WideFloat JupiterMass{31843150, 27};              // Mixed(1, 898, 1000, 27)
inline constexpr WideFloat ThirteenJupiterMasses{41398935, 28};    // Mixed(2, 467569, 10^6, 28)
inline constexpr WideFloat Factor3p3557eMinus11{56299301, -11};    // Mixed(3, 3557, 10000, -11)
inline constexpr WideFloat Factor7p53504eMinus13{126416990, -13};  // Mixed(7, 53504, 100000, -13)

// --- Derived constants (log10 x = Ln(x) / WideFloatLnTen) -----------------------
// -Ln(Lit(1, -7)) / (Lit(1, 7) x SecondsPerYear)
inline constexpr WideFloat DecayRateTenMillionYears{85689890, -14};
// 3 x (Mixed(3, 125, 1000, 0) - log10 4) / log10(Lit(1, 6) x Lit(1000, 0) x SecondsPerYear)
inline constexpr WideFloat DiscTimeExponent{76964027, -1};
// Pow(Lit(10, 0), Frac(625, 1000)) /
//   (Lit(280, 0) x Pow(Lit(1, 6) x Frac(1, 10) x SecondsPerYear, DiscTimeExponent))
inline constexpr WideFloat DiscGrowthScale{46634437, -8};
// Sqrt(Lit(3, 0) / (Pi x Lit(32, 0)))
inline constexpr WideFloat RootThreeOverThirtyTwoPi{28982150, -1};
// -LnOneThousandth / ((WideFloatOne - 0.15) x (WideFloatOne - 0.15))
inline constexpr WideFloat LnThousandOverSquare{160405360, 0};
// Ln(Lit(3, 0)) / (Pow(A1, p) x Pow(Lit(1, 5) x SecondsPerYear, q)), with
// A1 = 280 x 10^(-3/8), p = 0.2427842617 and q = 0.1519504726 (below).
inline constexpr WideFloat PowerLawRate{72984920, -3};
inline constexpr WideFloat PowerLawA1{19809702, 2};   // 280 x 10^(-3/8)
inline constexpr WideFloat PowerLawA2{140908738, 1};  // 1120 x 10^(-9/8)
inline constexpr WideFloat PowerLawA3{105666663, 0};  // 1120 x 10^(-9/4)
inline constexpr WideFloat PowerLawP{40732440, -1};
inline constexpr WideFloat PowerLawQ{25493059, -1};
// Cbrt(r x r) with r = Frac(1, 3), and its reciprocal: the resonance ratios
// of the pair (3, 1).
inline constexpr WideFloat ThreeToOneRatioLow{80656410, -1};
inline constexpr WideFloat ThreeToOneRatioHigh{34898020, 0};  // Divide(Lit(1, 0), ThreeToOneRatioLow)

// --- Base-2 fixed-point constants (signed 8.24) ---------------------------------
inline constexpr int32_t kFixed24Half = 8388608;                // 0.5
inline constexpr int32_t kFixed24FourFifths = 13421772;         // 0.79999995
inline constexpr int32_t kFixed24MinusTwoAndAHalf = -41943040;  // -2.5

// --- Plain literals: Lit(significant digits, exponent) --------------------------
// (k1em7 is 1e-7, k1p05 is 1.05, kMinus50 is -50.)
namespace WideFloatLiterals {
inline constexpr WideFloat kMinus50{-83886080, 1};       // -50
inline constexpr WideFloat kMinus2{-33554432, 0};        // -2
inline constexpr WideFloat kMinus1{-16777216, 0};        // -1
inline constexpr WideFloat k1em10000{16777216, -10000};  // 1e-10000
inline constexpr WideFloat k1em24{16777216, -24};        // 1e-24
inline constexpr WideFloat k1em7{16777216, -7};          // 1e-7
inline constexpr WideFloat k1em5{16777216, -5};          // 1e-5
inline constexpr WideFloat k1em4{16777216, -4};          // 1e-4
inline constexpr WideFloat k0p001{16777216, -3};         // 0.001
inline constexpr WideFloat k0p01{16777216, -2};          // 0.01
inline constexpr WideFloat k0p033{55364812, -2};         // 0.033
inline constexpr WideFloat k0p05{83886080, -2};          // 0.05
inline constexpr WideFloat k0p1{16777216, -1};           // 0.1
inline constexpr WideFloat k0p15{25165824, -1};          // 0.15
inline constexpr WideFloat k0p2{33554432, -1};           // 0.2
inline constexpr WideFloat k0p25{41943040, -1};          // 0.25
inline constexpr WideFloat k0p3{50331648, -1};           // 0.3
inline constexpr WideFloat k0p5{83886080, -1};           // 0.5
inline constexpr WideFloat k0p6{100663296, -1};          // 0.6
inline constexpr WideFloat k0p7{117440512, -1};          // 0.7
inline constexpr WideFloat k0p75{125829120, -1};         // 0.75
inline constexpr WideFloat k0p8{134217728, -1};          // 0.8
inline constexpr WideFloat k0p85{142606336, -1};         // 0.85
inline constexpr WideFloat k0p9{150994944, -1};          // 0.9
inline constexpr WideFloat k0p95{159383552, -1};         // 0.95
inline constexpr WideFloat k0p99{166094438, -1};         // 0.99
inline constexpr WideFloat k1{16777216, 0};              // 1
inline constexpr WideFloat k1p001{16793993, 0};          // 1.001
inline constexpr WideFloat k1p01{16944988, 0};           // 1.01
inline constexpr WideFloat k1p05{17616076, 0};           // 1.05
inline constexpr WideFloat k1p1{18454937, 0};            // 1.1
inline constexpr WideFloat k1p3{21810380, 0};            // 1.3
inline constexpr WideFloat k1p5{25165824, 0};            // 1.5
inline constexpr WideFloat k2{33554432, 0};              // 2
inline constexpr WideFloat k3{50331648, 0};              // 3
inline constexpr WideFloat k4{67108864, 0};              // 4
inline constexpr WideFloat k5{83886080, 0};              // 5
inline constexpr WideFloat k6{100663296, 0};             // 6
inline constexpr WideFloat k7{117440512, 0};             // 7
inline constexpr WideFloat k8{134217728, 0};             // 8
inline constexpr WideFloat k10{16777216, 1};             // 10
inline constexpr WideFloat k15{25165824, 1};             // 15
inline constexpr WideFloat k18{30198988, 1};             // 18
inline constexpr WideFloat k19{31876710, 1};             // 19
inline constexpr WideFloat k20{33554432, 1};             // 20
inline constexpr WideFloat k30{50331648, 1};             // 30
inline constexpr WideFloat k50{83886080, 1};             // 50
inline constexpr WideFloat k100{16777216, 2};            // 100
inline constexpr WideFloat k255{42781900, 2};            // 255
inline constexpr WideFloat k500{83886080, 2};            // 500
inline constexpr WideFloat k1000{16777216, 3};           // 1000
inline constexpr WideFloat k2000{33554432, 3};           // 2000
inline constexpr WideFloat k3200{53687091, 3};           // 3200
inline constexpr WideFloat k4500{75497472, 3};           // 4500
inline constexpr WideFloat k5778{96938754, 3};           // 5778
inline constexpr WideFloat k10000{16777216, 4};          // 10000
inline constexpr WideFloat k36000{60397977, 4};          // 36000
inline constexpr WideFloat k1e5{16777216, 5};            // 1e5
inline constexpr WideFloat k172800{28991029, 5};         // 172800
inline constexpr WideFloat k1e6{16777216, 6};            // 1e6
inline constexpr WideFloat k7e6{117440512, 6};           // 7e6
inline constexpr WideFloat k1e7{16777216, 7};            // 1e7
inline constexpr WideFloat k1e8{16777216, 8};            // 1e8
inline constexpr WideFloat k1e10{16777216, 10};          // 1e10
inline constexpr WideFloat k7e10{117440512, 10};         // 7e10
inline constexpr WideFloat k1e12{16777216, 12};          // 1e12
inline constexpr WideFloat k1e14{16777216, 14};          // 1e14
inline constexpr WideFloat k1p49e14{24998051, 14};       // 1.49e14
inline constexpr WideFloat k1e15{16777216, 15};          // 1e15
inline constexpr WideFloat k1e20{16777216, 20};          // 1e20
inline constexpr WideFloat k1e21{16777216, 21};          // 1e21
}  // namespace WideFloatLiterals

// --- Small constant tables --------------------------------------------------------
// The weights of the evolution outcome's choice: {10, 1}.
extern const WideFloat EvolutionOutcomeWeights[2];
// The base weights of the outcome event counts 0, 1 and 2: {100, 2, 10}.
extern const WideFloat OutcomeEventWeights[3];
// Atmosphere thickness pressure bounds in Pa: {100, 1e4, 5e5, 1e100}.
extern const WideFloat ThicknessPressureBounds[4];
// Volcanism strength bounds: {0.2, 0.7, 1.499999821, 1e100}; the third is
// Lit(1, 0) + Frac(5, 10) = {25165821, 0}, not 1.5.
extern const WideFloat VolcanismStrengthBounds[4];
// Weights of the 19 planet classes: 1, except classes 8 and 9 (1.5).
extern const WideFloat PlanetClassWeights[19];

// A composition and mass range of an extra planet: fractions of the four mass
// types and the lowest and highest mass in Earth masses (each field a Frac of
// its written decimal).
struct ExtraPlanetClass {
  WideFloat gas;
  WideFloat ice;
  WideFloat rock;
  WideFloat metal;
  WideFloat lowestMass;
  WideFloat highestMass;
};
// Four records; the fractions of record 2 add up to 1.2 and are used as
// they stand.
extern const ExtraPlanetClass ExtraPlanetClasses[4];
