/*
 * Checks copying, clearing and filling of the geology and atmosphere records and the per-material
 * array. Each test first stores non-zero values, so a field that clearing skips stays visible.
 * Clearing does not mean zero everywhere: a material's major flag and phase survive it, and an
 * atmosphere's state becomes 4.
 */
#include <gtest/gtest.h>

#include "galaxy/generator/body_atmosphere.h"
#include "galaxy/generator/geology_state.h"
#include "galaxy/generator/mass_type.h"

namespace planet_records_test {

bool Same(const WideFloat& a, const WideFloat& b) { return a.mantissa == b.mantissa && a.exponent == b.exponent; }

GeologyState Filled() {
  GeologyState geology;
  geology.hasSolidSurface = 1;
  for (uint32_t k = 0; k < MaterialStateArray::kCount; ++k) {
    MaterialState& m = geology.materials.entries[k];
    // Adding 1 keeps the first entry non-zero, so the later check for zero means something in each
    // entry.
    m.activity = WideFloat::FromInt(static_cast<int32_t>(k) + 1);
    m.vaporisation = WideFloat::FromInt(2);
    m.primaryAmount = WideFloat::FromInt(3);
    // The flag alternates 0, 1 and the phase below cycles 0, 1, 2, so neighbouring entries differ
    // and a copy taken from the wrong index shows up.
    m.isMajor = k % 2;
    m.secondaryAmount = WideFloat::FromInt(4);
    m.phase = static_cast<int32_t>(k % 3);
  }
  geology.internalTemperature = WideFloat::FromInt(900);
  geology.magneticMoment = WideFloat::FromInt(1);
  return geology;
}

TEST(PlanetRecords, MaterialStateCopyKeepsFlagAndPhaseAndClearLeavesThem) {
  const GeologyState source = Filled();
  GeologyState copy = source;
  for (uint32_t k = 0; k < MaterialStateArray::kCount; ++k) {
    EXPECT_EQ(copy.materials.entries[k].isMajor, source.materials.entries[k].isMajor);
    EXPECT_EQ(copy.materials.entries[k].phase, source.materials.entries[k].phase);
    EXPECT_TRUE(Same(copy.materials.entries[k].activity, source.materials.entries[k].activity));
  }
  // Only the copy is cleared; the flag and phase expected afterwards are recomputed from k by the
  // same formulas that Filled uses.
  copy.Clear();
  EXPECT_EQ(copy.hasSolidSurface, 0);
  EXPECT_TRUE(copy.internalTemperature.IsZero() && copy.magneticMoment.IsZero());
  for (uint32_t k = 0; k < MaterialStateArray::kCount; ++k) {
    const MaterialState& m = copy.materials.entries[k];
    EXPECT_TRUE(m.activity.IsZero() && m.vaporisation.IsZero() && m.primaryAmount.IsZero() &&
                m.secondaryAmount.IsZero());
    EXPECT_EQ(m.isMajor, k % 2) << "the flag is left as it is";
    EXPECT_EQ(m.phase, static_cast<int32_t>(k % 3)) << "the phase is left as it is";
  }
  MaterialState gas;
  gas.phase = 2;
  // Unlike Clear, filling does overwrite the phase, so this is the way to reset it across the
  // array.
  GeologyState::FillMaterials(copy.materials, gas);
  for (const MaterialState& m : copy.materials.entries) EXPECT_EQ(m.phase, 2);
}

TEST(PlanetRecords, EmptyAtmosphereIsUndecidedAndPerMaterialArraysClear) {
  BodyAtmosphere atmosphere;
  atmosphere.surfacePressure = WideFloat::FromInt(101325);
  atmosphere.materials[4].total = WideFloat::FromInt(7);
  // Set to something other than 4, so that the value found after Clear must come from Clear.
  atmosphere.state = 3;
  atmosphere.earthlike = 1;
  atmosphere.liquidFlags = 1;
  // Taken before Clear, the copy has to carry the per-material amounts along with the plain
  // fields.
  const BodyAtmosphere copy = atmosphere;
  EXPECT_TRUE(Same(copy.materials[4].total, WideFloat::FromInt(7)));
  atmosphere.Clear();
  EXPECT_EQ(atmosphere.state, 4u);
  EXPECT_EQ(atmosphere.earthlike + atmosphere.liquidFlags, 0u);
  EXPECT_TRUE(atmosphere.surfacePressure.IsZero() && atmosphere.materials[4].total.IsZero());

  PerMaterialArray amounts;
  PerMaterialEntry one;
  // Slot 1 alone is non-zero, and the loop below checks each slot of each entry after clearing.
  one.values[1] = WideFloat::FromInt(1);
  amounts.Fill(one);
  amounts.Clear();
  for (const PerMaterialEntry& entry : amounts.entries) {
    for (const WideFloat& value : entry.values) EXPECT_TRUE(value.IsZero());
  }
}

}  // namespace planet_records_test
