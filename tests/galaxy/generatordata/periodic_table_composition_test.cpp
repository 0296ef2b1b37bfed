// The system composition over the stand-in periodic table.
#include "galaxy/generatordata/periodic_table_composition.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "galaxy/generatordata/periodic_table.h"
#include "src/core/serialisation/random.h"
#include "tools/standin_generator_data/standin_sources.h"

namespace periodic_table_composition_test {

double ToDouble(const WideFloat& v) {
  return std::ldexp(static_cast<double>(v.mantissa), -24) * std::pow(10.0, v.exponent);
}

TEST(PeriodicTableCompositionTest, StandInTableGivesASunLikeSystem) {
  LoadedPackedFile file;
  oStringA error;
  const std::string path = std::string(STANDIN_GENERATOR_DATA_ROOT) + "/" + standin::kPeriodicTablePath;
  ASSERT_TRUE(file.LoadFile(path.c_str(), &error)) << error.Text();
  PeriodicTable table;
  std::vector<oStringA> notes;
  table.Build(file, &notes);
  const PeriodicTableElementSource source(table);

  MersenneTwister twister;
  twister.SeedPair(0x7031A6Bu, 2u);
  SystemComposition c;
  ComputeComposition(source, WideFloatZero, twister, &c);
  double sum = 0;
  for (const WideFloat& f : c.elementFraction) sum += ToDouble(f);
  EXPECT_NEAR(sum, 1.0, 2e-6);
  EXPECT_NEAR(ToDouble(c.elementFraction[2]), 0.74, 0.001) << "hydrogen";
  // Group 4 (the noble gases) is its abundance exactly at B = 0, and the
  // gas is hydrogen and the noble gases.
  const double nobleGases = table.Aggregate(4).summed / 100.0;
  EXPECT_NEAR(ToDouble(c.elementFraction[4]), nobleGases, 1e-6);
  EXPECT_NEAR(ToDouble(c.massTypeFraction[eMassTypes_Gas]), ToDouble(c.elementFraction[2]) + nobleGases, 1e-6);
  // Every element 1..118 whose group has a share is listed, in number order;
  // the walk ends at 119.
  std::vector<uint32_t> expected;
  for (uint32_t k = 1; k <= 118; ++k) {
    if (!c.elementFraction[table.ElementByNumber(k)->category].IsZero()) expected.push_back(k);
  }
  EXPECT_GT(expected.size(), 60u);
  std::vector<uint32_t> listed;
  for (uint32_t n = 0; n < c.compounds.Count(); ++n) listed.push_back(c.compounds[n].compound);
  EXPECT_EQ(listed, expected);
  // Hydrogen's record is all gas: its share of the hydrogen group times
  // its molar mass over the group's (the group is hydrogen alone).
  EXPECT_NEAR(ToDouble(c.compounds[0].share[eMassTypes_Gas]), ToDouble(c.elementFraction[2]), 1e-5);

  // The same seed gives the same bits.
  MersenneTwister again;
  again.SeedPair(0x7031A6Bu, 2u);
  SystemComposition d;
  ComputeComposition(source, WideFloatZero, again, &d);
  for (uint32_t i = 0; i < kElementGroupCount; ++i) {
    EXPECT_EQ(c.elementFraction[i].mantissa, d.elementFraction[i].mantissa);
    EXPECT_EQ(c.elementFraction[i].exponent, d.elementFraction[i].exponent);
  }
}

}  // namespace periodic_table_composition_test
