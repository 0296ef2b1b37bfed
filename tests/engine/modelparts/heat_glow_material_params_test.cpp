// The heat glow's two material values: the input's clamp (never 0, never
// above 1, not finite taken as the smallest), the exponent's curve between
// the cold and hot settings, change counters that move only on a change,
// and the values bound into their material's group by reference.
#include "engine/modelparts/heat_glow_material_params.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "src/core/text/symbol.h"

namespace heat_glow_test {
namespace {

// Cold scales (1, 1, 1) to hot (3, 5, 9); cold emissive 0 to hot (2, 1, 0.5).
HeatGlowSettings Settings(float exponent) {
  // In order: cold and hot map scales, cold and hot emissive, rise time, fall time, exponent.
  return HeatGlowSettings{
      {1.0f, 1.0f, 1.0f}, {3.0f, 5.0f, 9.0f}, {0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 0.5f}, 0.5f, 2.0f, exponent};
}

// The parameters carry symbol names, so the symbol table must exist before one is made. Each test
// releases its object before TearDown gives the table up.
class HeatGlowTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

TEST_F(HeatGlowTest, TheInputIsClampedAndCurvedBetweenTheColdAndHotSettings) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    float exponent, x, input, weight;  // weight: the share of the way to hot
  };
  // The weight is the clamped input raised to the exponent: 0.5 squared gives 0.25. The smallest
  // input is the float epsilon, about 1.19e-7. Infinity ends there too and not at 1, because the
  // test for finite values decides before the upper limit does.
  const Case cases[] = {
      {1.0f, 0.5f, 0.5f, 0.5f},
      {2.0f, 0.5f, 0.5f, 0.25f},  // the glow stays dark longer
      {1.0f, 0.0f, 1.1920929e-7f, 1.1920929e-7f},
      {1.0f, -3.0f, 1.1920929e-7f, 1.1920929e-7f},
      {1.0f, 7.0f, 1.0f, 1.0f},
      {1.0f, nan, 1.1920929e-7f, 1.1920929e-7f},
      {1.0f, inf, 1.1920929e-7f, 1.1920929e-7f},
  };
  for (const Case& c : cases) {
    HeatGlowMaterialParams* glow = HeatGlowMaterialParams::Create("Radiator", Settings(c.exponent));
    glow->SetInput(c.x);
    EXPECT_EQ(glow->Input(), c.input) << c.x;
    EXPECT_FLOAT_EQ(glow->CurvedInput(), c.weight) << c.x;
    const float* scales = glow->MapScales().value.v;
    const float* emissive = glow->Emissive().value.v;
    // Each value is cold + (hot - cold) * weight. At a weight of 0.25 the scales are 1.5, 2 and 3,
    // and the emissive is 0.5, 0.25 and 0.125.
    EXPECT_FLOAT_EQ(scales[0], 1.0f + 2.0f * c.weight);
    EXPECT_FLOAT_EQ(scales[1], 1.0f + 4.0f * c.weight);
    EXPECT_FLOAT_EQ(scales[2], 1.0f + 8.0f * c.weight);
    // Only three components are blended, and the fourth stays 0.
    EXPECT_EQ(scales[3], 0.0f);
    EXPECT_FLOAT_EQ(emissive[0], 2.0f * c.weight);
    EXPECT_FLOAT_EQ(emissive[1], 1.0f * c.weight);
    EXPECT_FLOAT_EQ(emissive[2], 0.5f * c.weight);
    glow->Release();
  }
}

TEST_F(HeatGlowTest, ChangeCountersMoveOnlyWhenAValueChanges) {
  HeatGlowMaterialParams* glow = HeatGlowMaterialParams::Create(nullptr, Settings(1.0f));
  // Creation already counts as the first version, with the cold values in place.
  EXPECT_EQ(glow->MapScales().header.version, 1u);
  EXPECT_EQ(glow->Emissive().header.version, 1u);
  EXPECT_EQ(glow->MapScales().value.v[1], 1.0f) << "made cold";
  EXPECT_FLOAT_EQ(glow->RiseTime(), 0.5f);
  EXPECT_FLOAT_EQ(glow->FallTime(), 2.0f);
  glow->SetInput(0.5f);
  // Repeating the same input must leave both counters alone, so they stand at 2 after two calls
  // and not at 3.
  glow->SetInput(0.5f);
  EXPECT_EQ(glow->MapScales().header.version, 2u);
  EXPECT_EQ(glow->Emissive().header.version, 2u);
  glow->SetInput(0.75f);
  EXPECT_EQ(glow->MapScales().header.version, 3u);
  glow->Release();
}

TEST_F(HeatGlowTest, ApplyingBindsBothValuesIntoTheGroupOfItsMaterialByReference) {
  struct Case {
    const char* name;
    const char* group;
  };
  for (const Case& c : {Case{"Radiator", "Radiator"}, Case{nullptr, ""}, Case{"", ""}}) {
    HeatGlowMaterialParams* glow = HeatGlowMaterialParams::Create(c.name, Settings(1.0f));
    MaterialParamBindings bindings;
    glow->Contribute(bindings);
    const oSymbol group{oStringA(c.group)};
    EXPECT_NE(bindings.Find(group), nullptr) << "'" << c.group << "'";
    // Both values go into one group, so a single material is counted.
    EXPECT_EQ(bindings.PerMaterialCount(), 1u);
    EXPECT_EQ(glow->MapScales().header.useCount, 1u);
    EXPECT_EQ(glow->Emissive().header.useCount, 1u);
    EXPECT_STREQ(glow->MapScales().header.name.Text(), "gStandardMapScales");
    EXPECT_STREQ(glow->Emissive().header.name.Text(), "pEmissiveColour");
    // The bindings refer to values stored inside the glow object, so they have to let go before it
    // is released. The use count falling back to 0 shows that they did.
    bindings.ClearAll();
    EXPECT_EQ(glow->MapScales().header.useCount, 0u);
    glow->Release();
  }
}

}  // namespace
}  // namespace heat_glow_test
