/*
 * Checks how a temperature becomes a planet colour, first through gradient stops and then through
 * colour swatches. The gradient tests look up colours by class code, band and temperature,
 * including a band given a third stop. The swatch test writes a small pack in memory, loads it and
 * reads a collection from it before asking for colours. Further tests cover the level of city
 * lights and the text files of the gradient dump.
 */
#include "galaxy/generatordata/planet_colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>

#include "galaxy/generatordata/planet_class_table.h"
#include "pack_fixture.h"
#include "temp_folder.h"
#include "tools/standin_generator_data/record_writers.h"

namespace planet_colours_test {

// Takes channels from 0 to 255 and packs them through floats with full alpha, so expected values
// get the same rounding as PackColourARGB.
uint32_t Rgb(int r, int g, int b) {
  return PackColourARGB(static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f);
}

TEST(PlanetColourGradients, TwoStopBandsGiveTheirEndsEitherSideOfTheMiddle) {
  const PlanetColourGradients gradients;
  EXPECT_TRUE(gradients.IsBuilt());
  // With two stops the colours are not mixed: 300 returns the first stop unchanged and 330 the
  // second.
  EXPECT_EQ(gradients.Lookup(8, 3, 300.0f), Rgb(110, 82, 87));
  EXPECT_EQ(gradients.Lookup(8, 3, 330.0f), Rgb(190, 195, 232));
  EXPECT_EQ(gradients.Lookup(12, 3, 300.0f), Rgb(41, 28, 24)) << "group 12 has its own band 3";
  EXPECT_EQ(Rgb(110, 82, 87) >> 24, 0xFFu);
}

TEST(PlanetColourGradients, ClassesElevenAndTwelveHaveTheirOwnRanges) {
  const PlanetColourGradients gradients;
  struct Case {
    int32_t classCode, band;
    float lo, hi;
  };
  const Case cases[] = {{11, 1, 115, 250}, {8, 1, 114, 210},     {12, 1, 114, 210},
                        {18, 1, 114, 210}, {16, 7, 1400, 10000}, {11, 2, 250, 270}};
  for (const Case& c : cases) {
    const PlanetColourGradients::Range* range = gradients.BandRange(c.classCode, c.band);
    // BandRange returns null for a class code it has no range for, as 7 shows below, so the
    // pointer is checked before it is read.
    ASSERT_NE(range, nullptr);
    EXPECT_EQ(range->first, c.lo) << c.classCode;
    EXPECT_EQ(range->second, c.hi) << c.classCode;
  }
  EXPECT_EQ(gradients.BandRange(7, 1), nullptr);
  EXPECT_EQ(gradients.BandValue(3), 18.01528f);
  EXPECT_EQ(gradients.SecondRanges().size(), 6u);
}

TEST(PlanetColourGradients, ThreeStopWalk) {
  PlanetColourGradients gradients;
  // Base band 0 holds 0 K and 114 K; a third stop at 200 K widens its range.
  gradients.AddStop(19, 0, 200.0f, Rgb(200, 0, 0));
  // The stop list has changed, so the ranges are computed again before any lookup. Band 0 then
  // runs from 0 to 200 instead of 0 to 114.
  gradients.RebuildRanges();
  const float u = (130.0f - 114.0f) / (200.0f - 114.0f);
  // Works in floats without rounding to whole channel values, which is why the expected colour
  // goes through PackARGB and not Rgb. At 130 K u is 16 / 86, about 0.186.
  auto mix = [u](int a, int b) {
    return static_cast<float>(a) / 255.0f * (1 - u) + static_cast<float>(b) / 255.0f * u;
  };
  struct Case {
    float t;
    uint32_t colour;
  };
  // The estimates match t / 200 * 3 cut to an integer: 60 gives 0.9 and so 0, 100 gives 1.5 and
  // 130 gives 1.95, both 1, and 150 gives 2.25 and so 2. Only estimate 1 needs a look at the stops
  // around it.
  const Case cases[] = {
      {60.0f, Rgb(222, 221, 206)},                                     // estimate 0: the first stop
      {100.0f, Rgb(222, 221, 206)},                                    // estimate 1 lies above t: down to 0
      {130.0f, PackARGB(mix(43, 200), mix(43, 0), mix(57, 0), 1.0f)},  // estimate 1 brackets t
      {150.0f, Rgb(200, 0, 0)},                                        // estimate 2: the last stop
      {500.0f, Rgb(200, 0, 0)},
      {NAN, Rgb(222, 221, 206)},
  };
  for (const Case& c : cases) EXPECT_EQ(gradients.Lookup(8, 0, c.t), c.colour) << c.t;
  EXPECT_EQ(gradients.Lookup(12, 0, 150.0f), Rgb(43, 43, 57)) << "group 12 keeps its own two stops";
  // 0 also has zero alpha, so it cannot be mistaken for a colour made by Rgb.
  EXPECT_EQ(gradients.Lookup(8, 9, 150.0f), 0u) << "a band without stops";
}

TEST(PlanetColours, LightsLevel) {
  struct Case {
    uint64_t population;
    float radius;
    float first;
  };
  // The first output is 2f - 1, limited to -1 to 1. At 6000000000 people, doubling the radius cuts
  // f from 1 to 0.25 and gives -0.5. A zero radius with one inhabitant ends at the upper limit.
  const Case cases[] = {{0, 1.0f, -1.0f},
                        {6000000000ull, 1.0f, 1.0f},  // sqrt(1.0000000) = 1
                        {1500000000ull, 1.0f, 0.0f},  // f = 0.5
                        {6000000000ull, 2.0f, -0.5f},
                        {~uint64_t{0}, 1.0f, -1.0f},  // negative as a signed value
                        {1, 0.0f, 1.0f}};
  for (const Case& c : cases) {
    float out[4] = {};
    PlanetColours::LightsLevel(c.population, c.radius, out);
    EXPECT_NEAR(out[0], c.first, 1e-5f) << c.population;
    EXPECT_EQ(out[1] + out[2] + out[3], 6.0f);
  }
}

TEST(PlanetColours, SwatchQueriesAndBandColours) {
  RecordPackWriter pack;
  standin::SwatchSource swatch;
  swatch.kind = 0;
  swatch.lower = 0.0f;
  swatch.upper = 5000.0f;
  swatch.width = 2;
  // Both pixels of the single row are equal, so the expected colour does not depend on which
  // column the seed selects.
  swatch.rows = {{{{10, 20, 30}}, {{10, 20, 30}}}};
  standin::AddColourSwatchCollection(pack, "Colours", {swatch});
  LoadedPackedFile file;
  LoadPack(pack, &file);
  ColourSwatchCollection collection;
  ASSERT_TRUE(collection.ReadFrom(file, "Colours", nullptr));

  PlanetColours unbound;
  // Without a collection the lookup still returns a colour, with green at full strength.
  EXPECT_EQ(unbound.ColourSeeded(100.0f, 0, 5).g, 1.0f);
  const PlanetColours colours(&collection);
  EXPECT_EQ(colours.ColourSeeded(100.0f, 0, 5).r, 10.0f / 255.0f);
  uint32_t packed = 0;
  float value = 0;
  // 212 K lies in band 2 only for the base ranges (210 to 270).
  colours.BandColourAt(8, 0, 5, 212.0f, &packed, &value);
  EXPECT_EQ(packed, PackColourARGB(10.0f / 255.0f, 20.0f / 255.0f, 30.0f / 255.0f));
  // The swatch has the same colour throughout, so the value is what tells which band was chosen.
  EXPECT_EQ(value, 51.111f);
  // 114 K lies in band 1 (114 to 210) only: band 0 ends there.
  colours.BandColourAt(8, 0, 5, 114.0f, &packed, &value);
  EXPECT_EQ(value, 17.031f);
  // Above every range: the last band.
  colours.BandColourAt(8, 0, 5, 20000.0f, &packed, &value);
  EXPECT_EQ(value, 122.06f);
}

TEST(PlanetColours, GradientDumpWritesRangesAndFourHundredSamples) {
  StartClassTables();
  test_support::TempFolder folder("planet_colours_");
  ASSERT_TRUE(folder.Made());
  const PlanetColours colours;
  ASSERT_TRUE(colours.DumpGradients(folder.Path().c_str()));
  std::ifstream range(folder.Path() + "/JovianClassification_AmmoniaLife_Ammonia_range.txtCol");
  const std::string text((std::istreambuf_iterator<char>(range)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "115.0\t250.0");
  std::ifstream samples(folder.Path() + "/JovianClassification_SudarskyClassV_SilicateIron_colours.ColourGradiant");
  const std::string all((std::istreambuf_iterator<char>(samples)), std::istreambuf_iterator<char>());
  // Three channels, each followed by a comma, for 400 samples make 1200.
  EXPECT_EQ(std::count(all.begin(), all.end(), ','), 1200);
  // One channel such as "0.6314, " takes 8 characters, so the last sample fills the final 24.
  EXPECT_EQ(all.rfind("0.6314, 0.5882, 0.5804, "), all.size() - 24) << "the last samples are the last stop's colour";
  EXPECT_EQ(all.find("0.3216, 0.0471, 0.1255, "), 0u);
  StopClassTables();
}

}  // namespace planet_colours_test
