/*
 * Checks the constant table of thirteen materials against a rounded, readable copy, and pins a few
 * entries to their exact mantissa and exponent. Rows of kReadable and kNames follow the material
 * enum, and columns follow the field order of the record, so a reordering in one place must be
 * repeated in the others. Further tests rebuild each row through the computing constructor, check
 * the flags and the sign of the melting volume, and sum the three fraction columns.
 */
#include "galaxy/generator/material_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace material_table_test {

// Good enough for the relative comparisons below; exact checks go through SameBits on the raw
// pair.
double ToDouble(const WideFloat& x) { return x.mantissa / 16777216.0 * std::pow(10.0, x.exponent); }

bool SameBits(const WideFloat& a, const WideFloat& b) { return a.mantissa == b.mantissa && a.exponent == b.exponent; }

// The readable values of the table (rounded; the raw pairs are truncated
// constructions): A, B, C, D, molar mass, R/M, triple T,
// triple P, critical T, critical P, melt dV, fusion, sublimation,
// vaporisation.
constexpr double kReadable[13][14] = {
    {0.93, 0.003255, 0, 0.087, 18, 461.915, 273.16, 611.73, 647, 2.3e+07, -9.05e-05, 334000, 2.59e+06, 2.26e+06},
    {0, 0, 0, 0.003777, 32, 259.827, 54.361, 146.3, 154.581, 5.043e+06, 0.0002185, 13875, 211370, 213130},
    {0.05, 0.000175, 0, 0.029, 44, 188.965, 216.4, 518000, 301.4, 7.38e+06, 0.0006585, 184000, 571000, 574000},
    {0.0005, 1.75e-06, 0, 0.001, 64, 129.913, 197.69, 167000, 430, 788400, 0.0006585, 115500, 381000, 389000},
    {0.005, 5.83e-06, 0, 0.003, 17, 489.086, 195.4, 6060, 405.5, 1.13e+07, 0.0002425, 332500, 1.345e+06, 1.373e+06},
    {0.005, 5.83e-06, 0, 0.0529, 16, 519.654, 90.54, 11700, 190.41, 5.6e+06, 0.000345, 58700, 478000, 510000},
    {0.005, 5.83e-06, 0, 0.0003777, 28, 296.945, 63.151, 12520, 126.19, 3.4e+06, 0.000265, 25700, 183000, 200000},
    {5.5e-08, 5.5e-09, 0, 0.0003777, 2, 4157.23, 13.8, 7041, 32.9, 1.29e+06, 0.00118, 58000, 424000, 455000},
    {5.83e-07, 1.83e-08, 0, 0.0003777, 4, 2078.62, 2.177, 5043, 5.193, 227000, 0.00155, 1000, 19300, 21000},
    {1.46e-08, 4.56e-10, 0, 0.0003777, 20, 415.723, 24.556, 43370, 44.492, 2.769e+06, 0.000136, 16750, 84200, 85500},
    {5e-05, 4.25e-10, 0, 0.0003777, 40, 207.862, 83.8, 60890, 150.85, 4.89e+06, 0.000101, 29500, 152300, 163300},
    {0, 0.95, 0.05, 0.0003777, 60, 138.574, 1000, 0.01, 5200, 1e+07, 0.0088, 165000, 4.062e+06, 5.053e+06},
    {0, 0.025, 0.88, 0, 56, 148.473, 1811, 0.01, 5200, 1e+07, 1.627e-05, 247000, 5.821e+06, 6.071e+06},
};
const char* const kNames[13] = {"Water",   "Oxygen",    "CarbonDioxide", "SulphurDioxide", "Ammonia",
                                "Methane", "Nitrogen",  "Hydrogen",      "Helium",         "Neon",
                                "Argon",   "Silicates", "Iron"};

// Reads the record's wide floats as one run starting at iceFraction, so that index f matches
// column f of kReadable. This depends on the fourteen fields being declared in that order with
// nothing between them.
const WideFloat* Fields(const MaterialProperties& m) { return &m.iceFraction; }

TEST(MaterialTableTest, RawValuesReadAsTheTableSays) {
  for (int i = 0; i < eMaterials_Count; ++i) {
    const MaterialProperties& m = MaterialTable[i];
    EXPECT_STREQ(m.name, kNames[i]);
    for (int f = 0; f < 14; ++f) {
      const double expected = kReadable[i][f];
      const double actual = ToDouble(Fields(m)[f]);
      // A zero entry cannot be checked by ratio, since it would be the divisor, so it must be the
      // exact zero pair. The other entries allow 1e-5 relative error, which covers the six or so
      // digits kept in kReadable: 461.915 stands for 77496404 / 2^24 x 10^2.
      if (expected == 0) {
        EXPECT_TRUE(SameBits(Fields(m)[f], WideFloatZero)) << kNames[i] << " field " << f;
      } else {
        EXPECT_NEAR(actual / expected, 1.0, 1e-5) << kNames[i] << " field " << f;
      }
    }
  }
  EXPECT_TRUE(SameBits(MaterialTable[eMaterials_Water].specificGasConstant, {77496404, 2}));
  EXPECT_TRUE(SameBits(MaterialTable[eMaterials_Hydrogen].specificGasConstant, {69746762, 3}));
  // 5.6 x 2^24 is 93952409.6, and the stored mantissa drops the fraction.
  EXPECT_TRUE(SameBits(MaterialTable[eMaterials_Iron].molarMass, {93952409, 1}));
  // The cut goes toward zero for negative values too: -9.05 x 2^24 is -151833804.8.
  EXPECT_TRUE(SameBits(MaterialTable[eMaterials_Water].meltVolumeChange, {-151833804, -5}));
  EXPECT_TRUE(SameBits(MaterialTable[eMaterials_Helium].tripleTemperature, {36523998, 0}));  // 2.177 K
  // These two rows share exact powers of ten, 1e-2 for the triple pressure and 1e7 for the
  // critical pressure.
  for (int i : {eMaterials_Silicates, eMaterials_Iron}) {
    EXPECT_TRUE(SameBits(MaterialTable[i].triplePressure, {16777216, -2}));
    EXPECT_TRUE(SameBits(MaterialTable[i].criticalPressure, {16777216, 7}));
  }
}

TEST(MaterialTableTest, FlagsAndSigns) {
  for (int i = 0; i < eMaterials_Count; ++i) {
    const bool sulphurOrCarbon = i == eMaterials_CarbonDioxide || i == eMaterials_SulphurDioxide;
    EXPECT_EQ(MaterialTable[i].flag1, sulphurOrCarbon ? 1 : 0) << i;
    // This test compares enum positions, so inserting a material before nitrogen also changes
    // which rows are expected to carry flag2.
    EXPECT_EQ(MaterialTable[i].flag2, i <= eMaterials_Nitrogen ? 1 : 0) << i;
    // Water alone is less dense as a solid.
    EXPECT_EQ(MaterialTable[i].meltVolumeChange.mantissa < 0, i == eMaterials_Water) << i;
  }
}

TEST(MaterialTableTest, ConstructorComputesTheSpecificGasConstant) {
  // Every row's R/M is GasConstant / (1e-3 x molar mass) as the computing
  // constructor forms it.
  for (int i = 0; i < eMaterials_Count; ++i) {
    const MaterialProperties& m = MaterialTable[i];
    // The gas constant is not among the arguments, so the constructor has to derive it from the
    // molar mass. For water, 8.31446 / 0.018 gives 461.915.
    const MaterialProperties built(m.name, m.iceFraction, m.rockFraction, m.metalFraction, m.greenhouse, m.molarMass,
                                   m.tripleTemperature, m.triplePressure, m.criticalTemperature, m.criticalPressure,
                                   m.meltVolumeChange, m.heatOfFusion, m.heatOfSublimation, m.heatOfVaporisation,
                                   m.flag1, m.flag2);
    EXPECT_TRUE(SameBits(built.specificGasConstant, m.specificGasConstant)) << m.name;
    // The first block of six runs from iceFraction to specificGasConstant, and the second of eight
    // from tripleTemperature to heatOfVaporisation. Together they cover the fourteen fields and
    // show that the arguments land in their own places.
    EXPECT_EQ(std::memcmp(&built.iceFraction, &m.iceFraction, 6 * sizeof(WideFloat)), 0);
    EXPECT_EQ(std::memcmp(&built.tripleTemperature, &m.tripleTemperature, 8 * sizeof(WideFloat)), 0);
  }
}

TEST(MaterialTableTest, MassTypeAbundancesSum) {
  // The column sums are not 1, so code that uses them as shares of a whole has to account for
  // that. Metal comes from two rows only, silicates 0.05 + iron 0.88 = 0.93, while many small
  // entries add to the ice and rock sums.
  double a = 0, b = 0, c = 0;
  for (const MaterialProperties& m : MaterialTable) {
    a += ToDouble(m.iceFraction);
    b += ToDouble(m.rockFraction);
    c += ToDouble(m.metalFraction);
  }
  EXPECT_NEAR(a, 0.9956, 1e-4);
  EXPECT_NEAR(b, 0.9784, 1e-4);
  EXPECT_NEAR(c, 0.93, 1e-6);
}

}  // namespace material_table_test
