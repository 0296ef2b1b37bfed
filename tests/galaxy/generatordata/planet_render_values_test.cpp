#include "galaxy/generatordata/planet_render_values.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "galaxy/generator/material_table.h"
#include "galaxy/generator/planet_class_record.h"
#include "galaxy/generatordata/atmosphere_colours_interface.h"
#include "galaxy/generatordata/colour_swatch_collection.h"
#include "galaxy/generatordata/formulas.h"
#include "galaxy/generatordata/planet_colours.h"
#include "pack_fixture.h"
#include "src/core/serialisation/random.h"
#include "tests/galaxy/generator/wide_float_checks.h"
#include "tools/standin_generator_data/record_writers.h"

namespace planet_render_values_test {

using namespace wide_float_checks;

// Distinct values per query, so a swapped table shows.
class FakeAtmosphereColours : public IAtmosphereColours {
 public:
  Colour4 DefaultColour() const override { return {0.1f, 0.2f, 0.3f, 1.0f}; }
  Colour4 ClassColour(uint32_t atmosphereClass) const override {
    return {0.5f, static_cast<float>(atmosphereClass) / 100.0f, 0.25f, 1.0f};
  }
  float FirstMaterialValue(uint32_t material) const override { return 1.0f + static_cast<float>(material); }
  float SecondMaterialValue(uint32_t material) const override { return 100.0f + static_cast<float>(material); }
  float CloudValue(uint32_t index) const override { return 0.125f * static_cast<float>(index + 1); }
};

bool SameVector(const RenderVector& v, float x, float y, float z, float w) {
  return v.x == x && v.y == y && v.z == z && v.w == w;
}

class PlanetRenderValuesTest : public ::testing::Test {
 protected:
  PlanetRenderValuesTest() {
    // One swatch per group kind 0 to 2, each with its own colour.
    RecordPackWriter pack;
    std::vector<standin::SwatchSource> swatches;
    for (int kind = 0; kind < 3; ++kind) {
      standin::SwatchSource swatch;
      swatch.kind = kind;
      swatch.lower = 0.0f;
      swatch.upper = 20000.0f;
      swatch.width = 2;
      const uint8_t r = static_cast<uint8_t>(60 + 40 * kind);
      swatch.rows = {{{{r, 90, 140}}, {{r, 90, 140}}}};
      swatches.push_back(swatch);
    }
    standin::AddColourSwatchCollection(pack, "Colours", swatches);
    LoadPack(pack, &file);
    EXPECT_TRUE(collection.ReadFrom(file, "Colours", nullptr));
    colours.Bind(&collection);
  }

  PlanetRenderValues Giant(int32_t planetClass, double temperature, uint64_t seed, bool authored = false,
                           double density = 1300.0) const {
    PlanetClassRecord record;
    record.planetClass = planetClass;
    PlanetRenderValues out;
    colours.ComputeRenderValues(&out, temperature, record, density, seed, authored, &atmosphere);
    return out;
  }

  LoadedPackedFile file;  // the swatches' views read its data
  ColourSwatchCollection collection;
  PlanetColours colours;
  FakeAtmosphereColours atmosphere;
};

// Raised floors of the hottest giant classes, the first range list's band
// base and the cap of the second list.
TEST_F(PlanetRenderValuesTest, GiantBaseTemperatureAndCap) {
  struct Case {
    int32_t planetClass;
    double temperature;
    float lo, hi;  // band 0 temperature (the base B) lies in [lo, hi)
  } cases[] = {
      {13, 100.0, 250.0f, 280.0f},    // floor 250 + U(0, 30)
      {16, 800.0, 1000.0f, 1500.0f},  // floor 1000 + U(0, 500)
      {14, 100.0, 365.0f, 415.0f},   {15, 100.0, 500.0f, 700.0f},
      {13, 400.0, 400.0f, 400.001f},  // already above its floor
      {8, 50.0, 50.0f, 50.001f},      // below the first pair's 80 K: B = T
      {8, 100.0, 99.0f, 121.0f},      // C = 110 + U(-10, 10), taken as it is above T
      {8, 200.0, 200.0f, 200.001f},   // C below T: B = T
  };
  for (uint64_t seed : {1ull, 77ull, 0x123456789ABCDEFull}) {
    for (const Case& c : cases) {
      const PlanetRenderValues v = Giant(c.planetClass, c.temperature, seed);
      EXPECT_EQ(v.giantFilled, 1);
      const float B = v.giantBlock.BandTemperature(0);
      EXPECT_GE(B, c.lo) << c.planetClass << " at " << c.temperature;
      EXPECT_LT(B, c.hi) << c.planetClass << " at " << c.temperature;
      if (c.planetClass == 8 && c.temperature == 100.0) {
        EXPECT_GT(B, 100.0f) << "only a C above T replaces it";
      }
    }
  }

  // At 50 K the cap is 100 (pair (0, 100); (75, 340) does not apply): with
  // density 1300 the uncapped top would be 110.7 K, so the bands step by
  // 50 / 7. Without the cap they would reach beyond 100 K.
  const PlanetRenderValues cold = Giant(8, 50.0, 9);
  for (int band = 0; band < 7; ++band) {
    EXPECT_FLOAT_EQ(cold.giantBlock.BandTemperature(band), static_cast<float>(50.0 + band * (50.0 / 7.0))) << band;
  }
  // Bands are stored from band 6 down to band 0.
  EXPECT_EQ(cold.giantBlock.bandTemperatures[6], 50.0f);
  EXPECT_GT(cold.giantBlock.bandTemperatures[0], 90.0f);

  // The class limits of the band step: class 13's step is at most 20 K (at
  // 700 K the cap is 1200 K, a step of 71 K before the limit).
  const PlanetRenderValues hot13 = Giant(13, 700.0, 3, false, 5000.0);
  EXPECT_FLOAT_EQ(hot13.giantBlock.BandTemperature(1) - hot13.giantBlock.BandTemperature(0), 20.0f);
}

// Parameter ranges that tell the regimes apart.
TEST_F(PlanetRenderValuesTest, GiantRegimes) {
  struct Case {
    const char* name;
    int32_t planetClass;
    double temperature;
    double p8lo, p8hi;  // param8's range in the regime
    double p9lo, p9hi;
  } cases[] = {
      {"C at 200 K", 8, 200.0, -0.4, 0.7, -1.0, 0.0},         {"D at 280 K", 8, 280.0, 0.3, 0.35, -1.0, -0.5},
      {"B at 60 K", 9, 60.0, 0.3, 0.35, -1.0, -0.5},          {"A, class 14 hot", 14, 1200.0, 0.3, 0.35, -1.0, -0.75},
      {"A, class 14 cold", 14, 60.0, 0.3, 0.35, -1.0, -0.75}, {"E", 16, 1000.0, 0.6, 0.9, -1.0, -0.5},
  };
  for (const Case& c : cases) {
    bool outsideD = false;
    for (uint64_t seed = 1; seed <= 60; ++seed) {
      const GiantRenderBlock& g = Giant(c.planetClass, c.temperature, seed * 7919).giantBlock;
      EXPECT_GE(g.Param(8), c.p8lo) << c.name;
      EXPECT_LT(g.Param(8), c.p8hi) << c.name;
      EXPECT_GE(g.Param(9), c.p9lo) << c.name;
      EXPECT_LT(g.Param(9), c.p9hi) << c.name;
      if (g.Param(8) < 0.3 || g.Param(8) >= 0.35) outsideD = true;
      if (c.planetClass == 14) {
        // Regime A's third and fourth parameters lie in [-1, -0.9).
        EXPECT_LT(g.Param(3), -0.9) << c.name;
        EXPECT_LT(g.Param(4), -0.9) << c.name;
      }
    }
    if (std::strcmp(c.name, "C at 200 K") == 0) {
      EXPECT_TRUE(outsideD) << "regime C draws param8 over [-0.4, 0.7)";
    }
  }

  // Above 650 K the first parameter is redrawn in [-0.995, -0.8); a class-14
  // giant at 700 K is one.
  for (uint64_t seed = 1; seed <= 20; ++seed) {
    const GiantRenderBlock& g = Giant(14, 700.0, seed).giantBlock;
    EXPECT_GE(g.Param(0), -0.995);
    EXPECT_LT(g.Param(0), -0.8);
  }
}

TEST_F(PlanetRenderValuesTest, ParamThreeNeverAboveParamFourAtOrBelow650K) {
  for (int32_t planetClass = 8; planetClass <= 18; ++planetClass) {
    for (double t : {40.0, 150.0, 250.0, 290.0, 450.0, 640.0}) {
      for (uint64_t seed = 1; seed <= 12; ++seed) {
        const PlanetRenderValues v = Giant(planetClass, t, seed * 1000003);
        if (v.giantBlock.BandTemperature(0) > 650.0f) continue;
        EXPECT_LE(v.giantBlock.Param(3), v.giantBlock.Param(4)) << planetClass << " at " << t;
      }
    }
  }
}

// Authored bands take the colours as they are, and the uniform draws start
// with the parameters; procedural bands take two draws each first.
TEST_F(PlanetRenderValuesTest, AuthoredBandsAreNotJittered) {
  const uint64_t seed = 0xA5A5F00D12345678ull;
  const PlanetRenderValues authored = Giant(9, 60.0, seed, true);
  const PlanetRenderValues procedural = Giant(9, 60.0, seed, false);
  const GiantRenderBlock& a = authored.giantBlock;
  for (int band = 0; band < 7; ++band) {
    uint32_t packed = 0;
    float value = 0;
    colours.BandColourAt(9, 2, seed, a.BandTemperature(band), &packed, &value);
    EXPECT_EQ(a.BandColour(band).value[0], static_cast<float>((packed >> 16) & 0xFFu) * 0.003921569f) << band;
    EXPECT_EQ(a.BandColour(band).value[1], static_cast<float>((packed >> 8) & 0xFFu) * 0.003921569f) << band;
    EXPECT_EQ(a.BandColour(band).value[2], static_cast<float>(packed & 0xFFu) * 0.003921569f) << band;
    EXPECT_EQ(a.BandColour(band).value[3], 1.0);
  }
  EXPECT_NE(procedural.giantBlock.BandColour(0).value[0], a.BandColour(0).value[0]);

  // Regime B: param3 = clamp(0.5 U - 1) and param4 = clamp(2 U - 1) from the
  // uniform generator's first two draws when authored, its 15th and 16th
  // otherwise (the two then ordered).
  MersenneTwister mt;
  mt.SeedPair(static_cast<uint32_t>(seed), static_cast<uint32_t>(seed >> 32));
  double u[16];
  for (double& x : u) x = mt.NextUnitDouble();
  auto check = [](const GiantRenderBlock& g, double u3, double u4) {
    const double p3 = std::max(-1.0, 0.5 * u3 - 1.0);
    const double p4 = std::min(1.0, std::max(-1.0, 2.0 * u4 - 1.0));
    EXPECT_EQ(g.Param(3), std::min(p3, p4));
    EXPECT_EQ(g.Param(4), std::max(p3, p4));
  };
  check(a, u[0], u[1]);
  check(procedural.giantBlock, u[14], u[15]);

  // Mean colour of bands 0 to 2 (by 0.333333333) and the base chroma of
  // band 0.
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(a.meanColour.value[k],
                (a.BandColour(0).value[k] + a.BandColour(1).value[k] + a.BandColour(2).value[k]) / 3.0, 2e-9);
  }
  const RenderSlot& c0 = a.BandColour(0);
  EXPECT_DOUBLE_EQ(a.baseChroma.value[0] + a.baseChroma.value[1] + a.baseChroma.value[2], 4.0 / 255.0);
  EXPECT_DOUBLE_EQ(a.baseChroma.value[3], 4.0 / 255.0 / (c0.value[0] + c0.value[1] + c0.value[2]));
}

TEST_F(PlanetRenderValuesTest, GiantPathLeavesTheSurfaceFieldsAlone) {
  const PlanetRenderValues v = Giant(10, 150.0, 5);
  const PlanetRenderValues fresh;
  EXPECT_EQ(v.surfaceFilled, 0);
  EXPECT_EQ(v.atmosphereFilled, 0);
  EXPECT_TRUE(SameVector(v.surfaceTone, -1, -1, -1, -1));
  EXPECT_TRUE(SameVector(v.meltLevel, -1, -1, -1, -1));
  EXPECT_EQ(v.atmosphereClass, 21);
  EXPECT_EQ(v.topSurfaceMaterial, 13);
  EXPECT_EQ(std::memcmp(&v.liquidLevel, &fresh.liquidLevel, sizeof fresh.liquidLevel), 0);
  // Equal inputs give equal values.
  const PlanetRenderValues again = Giant(10, 150.0, 5);
  EXPECT_EQ(std::memcmp(&v.giantBlock, &again.giantBlock, sizeof v.giantBlock), 0);
}

class TerrestrialRenderValues : public PlanetRenderValuesTest {
 protected:
  TerrestrialRenderValues() {
    record.planetClass = 5;
    record.atmosphereClass = 6;
    record.atmosphereThickness = 2;
    BodyAtmosphere& a = record.atmosphere;
    a.surfaceTemperature = W(288.0);
    a.equilibriumTemperature = W(255.0);
    a.surfacePressure = W(101325.0);
    a.oceanMeasure = W(0.5);
  }
  PlanetRenderValues Run(uint64_t seed = 11, double slot2 = 288.0) const {
    PlanetRenderValues out;
    colours.ComputeRenderValues(&out, slot2, record, 5500.0, seed, false, &atmosphere);
    return out;
  }
  PlanetClassRecord record;
};

TEST_F(TerrestrialRenderValues, NoSurfaceMaterial) {
  struct Case {
    int32_t thickness;
    float lo, hi;  // liquid level range: 2 U - 1
  } cases[] = {{0, -1.0f, -1.0f}, {1, -1.0f, -0.4f}, {2, -0.6f, 0.4f}, {3, -0.4f, 1.0f}, {4, -1.0f, -1.0f}};
  for (const Case& c : cases) {
    record.atmosphereThickness = c.thickness;
    const PlanetRenderValues v = Run();
    EXPECT_TRUE(SameVector(v.surfaceTone, 0, 0, 0, 0));
    EXPECT_TRUE(SameVector(v.surfaceTone2, 0, 0, 0, 0));
    EXPECT_TRUE(SameVector(v.meltLevel, -1, -1, -1, -1));
    EXPECT_EQ(v.topSurfaceMaterial, 13);
    EXPECT_EQ(v.atmosphereThickness, c.thickness);
    EXPECT_EQ(v.liquidLevel.y, 0.0f);
    EXPECT_GE(v.liquidLevel.x, c.lo) << c.thickness;
    EXPECT_LE(v.liquidLevel.x, c.hi) << c.thickness;
    if (c.thickness == 0) {
      EXPECT_TRUE(SameVector(v.liquidLevel, -1, 0, 0, 0));
    }
    EXPECT_EQ(v.surfaceFilled, 1);
    EXPECT_EQ(v.atmosphereFilled, 1);
    EXPECT_EQ(v.giantFilled, 0);
  }
}

TEST_F(TerrestrialRenderValues, ClassAndAtmosphereColours) {
  struct Case {
    int32_t planetClass;
    float red;  // the fake's default colour is 0.1 red, class colours 0.5
  } cases[] = {{0, 0.1f}, {1, 0.5f}, {5, 0.5f}, {7, 0.5f}};
  for (const Case& c : cases) {
    record.planetClass = c.planetClass;
    const PlanetRenderValues v = Run();
    EXPECT_EQ(v.atmosphereColour.x, c.red) << c.planetClass;
    EXPECT_EQ(v.atmosphereClass, 6);
    EXPECT_TRUE(SameVector(v.classTone, 0.125f * static_cast<float>(c.planetClass + 1), 0, 0, 0));
  }
  // The ocean measure: clamp(1.4 x measure - 1).
  record.atmosphere.oceanMeasure = W(2.0);
  EXPECT_TRUE(SameVector(Run().oceanLevel, 1, -1, -1, -1));
  record.atmosphere.oceanMeasure = W(0.5);
  EXPECT_NEAR(Run().oceanLevel.x, -0.3f, 1e-6);
}

// A water surface at 288 K and 1 atm: liquid and melt levels from water's
// melting and boiling points.
TEST_F(TerrestrialRenderValues, LiquidAndMeltLevelsOfTheTopMaterial) {
  record.atmosphere.materials[eMaterials_Water].surface = W(3.0);
  record.atmosphere.materials[eMaterials_Silicates].surface = W(1.0);
  WideFloat meltW, boilW;
  MaterialPhaseTemperatures(MaterialTable[eMaterials_Water], record.atmosphere.surfacePressure, &meltW, &boilW);
  const double tm = ToDouble(meltW), tb = ToDouble(boilW);
  ASSERT_LT(tm, 288.0);
  ASSERT_GT(tb, 288.0);

  const PlanetRenderValues v = Run();
  EXPECT_EQ(v.topSurfaceMaterial, eMaterials_Water);
  EXPECT_TRUE(SameVector(v.surfaceTone, 1.0f, 0, 0, 0));
  EXPECT_TRUE(SameVector(v.surfaceTone2, 100.0f, 0, 0, 0));
  // Water counts (0.7692308 x its share); silicates at 288 K are not
  // liquid; two ranked materials.
  const double mid = (tm + tb) / 2.0;
  const double o = std::min(1.0, (mid - 288.0) / (mid - tm));
  EXPECT_NEAR(v.liquidLevel.x, 2.0 * (o * 0.7692308) / 2.0 - 1.0, 1e-5);
  // Melt level from (Tm - Teq) / (Ts - Teq).
  EXPECT_NEAR(v.meltLevel.x, 2.0 * std::clamp((tm - 255.0) / 33.0, 0.0, 1.0) - 1.0, 1e-5);
  EXPECT_EQ(v.meltLevel.y, 0.0f);

  // Surface and equilibrium temperature equal: the melt level comes from
  // slot 2 between the melting and boiling points.
  record.atmosphere.equilibriumTemperature = W(288.0);
  const double slot2 = 300.0;
  EXPECT_NEAR(Run(11, slot2).meltLevel.x, 2.0 * (1.0 - (slot2 - tm) / (tb - tm)) - 1.0, 1e-5);
}

// The cloud colour of a class at a temperature: the mean of the gradients
// whose key range holds it.
TEST(PlanetColourGradientsCloud, MeanOfSelectedGradientsAndNothingSelected) {
  PlanetColourGradients gradients;
  // Band 2 alone holds 212 K (base ranges 210 to 270).
  float value = 0.0f;
  EXPECT_EQ(gradients.CloudColour(8, 212.0, &value), gradients.Lookup(8, 2, 212.0f) | 0xFF000000u);
  EXPECT_EQ(value, 51.111f);

  // Band 1 widened to 300 K overlaps bands 2 (210 to 270) and 3 (270 to 370)
  // at 250 K with band 2: both are averaged byte by byte.
  gradients.AddStop(19, 1, 300.0f, PackColourARGB(1.0f, 1.0f, 1.0f));
  gradients.RebuildRanges();
  value = 0.0f;
  const uint32_t mixed = gradients.CloudColour(8, 250.0, &value);
  const uint32_t c1 = gradients.Lookup(8, 1, 250.0f), c2 = gradients.Lookup(8, 2, 250.0f);
  for (int shift : {16, 8, 0}) {
    const float mean =
        (static_cast<float>((c1 >> shift) & 0xFFu) / 255.0f + static_cast<float>((c2 >> shift) & 0xFFu) / 255.0f) *
        0.5f * 255.0f;
    EXPECT_EQ((mixed >> shift) & 0xFFu, static_cast<uint32_t>(mean)) << shift;
  }
  EXPECT_EQ(mixed >> 24, 0xFFu);
  EXPECT_FLOAT_EQ(value, (17.031f + 51.111f) / 2.0f);

  // Below every gradient and at or above every last key nothing is
  // selected: transparent black, the value untouched.
  for (double t : {-5.0, 10000.0, 25000.0}) {
    value = 7.0f;
    EXPECT_EQ(gradients.CloudColour(8, t, &value), 0u) << t;
    EXPECT_EQ(value, 7.0f);
  }
}

}  // namespace planet_render_values_test
