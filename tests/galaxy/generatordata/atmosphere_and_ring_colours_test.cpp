/*
 * Builds small record packs with a writer, loads each one and reads it back through the class
 * under test, so a check covers the path from written record to getter. The first test covers
 * colours, their fallback and the fixed tables; the second covers which palette lists are
 * accepted.
 */
#include <gtest/gtest.h>

#include "galaxy/generatordata/atmosphere_colours.h"
#include "galaxy/generatordata/ring_colour_palettes.h"
#include "pack_fixture.h"
#include "tools/standin_generator_data/record_writers.h"

namespace atmosphere_and_ring_colours_test {

TEST(AtmosphereColours, ColoursScaleBytesAndTablesHoldTheirDefaults) {
  RecordPackWriter pack;
  standin::AddAtmosphereColours(pack, "AtmosphereColours", {{255, 0, 51}, {0, 255, 102}});
  LoadedPackedFile file;
  LoadPack(pack, &file);
  AtmosphereColours colours;
  oStringA error;
  ASSERT_TRUE(colours.ReadFrom(file, "AtmosphereColours", &error)) << error.Text();
  ASSERT_EQ(colours.ColourCount(), 2u);
  const Colour4 first = colours.ClassColour(0);
  // Compared exactly, so the reader has to multiply by this same float constant; dividing by 255
  // could differ in the last bit.
  EXPECT_EQ(first.r, 255 * 0.003921569f);
  EXPECT_EQ(first.b, 51 * 0.003921569f);
  EXPECT_EQ(first.a, 1.0f);
  const Colour4 fallback = colours.ClassColour(2);
  EXPECT_EQ(fallback.g, 45.0f / 255.0f) << "beyond the list: the default colour";
  struct Case {
    uint32_t index;
    float first, cloud;
  };
  // Both material tables agree at these indices. Index 12 still holds a value in them, while 13
  // gives zero in all three tables.
  for (const Case c :
       {Case{0, 0.5f, 0.1f}, Case{4, 0.4f, 0.3f}, Case{7, 0.3f, 0.35f}, Case{12, 0.5f, 0.0f}, Case{13, 0.0f, 0.0f}}) {
    EXPECT_EQ(colours.FirstMaterialValue(c.index), c.first) << c.index;
    EXPECT_EQ(colours.SecondMaterialValue(c.index), c.first) << c.index;
    EXPECT_EQ(colours.CloudValue(c.index), c.cloud) << c.index;
  }
  colours.ClearColours();
  EXPECT_EQ(colours.ColourCount(), 0u);
}

TEST(RingColourPalettes, FourNonEmptyPalettes) {
  struct Case {
    const char* what;
    std::vector<std::vector<std::array<uint8_t, 3>>> palettes;
    bool ok;
  };
  const Case cases[] = {
      {"four palettes", {{{1, 2, 3}}, {{4, 5, 6}, {7, 8, 9}}, {{10, 11, 12}}, {{13, 14, 15}}}, true},
      {"an empty palette", {{{1, 2, 3}}, {}, {{10, 11, 12}}, {{13, 14, 15}}}, false},
      {"three palettes", {{{1, 2, 3}}, {{4, 5, 6}}, {{10, 11, 12}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordPackWriter pack;
    standin::AddRingPalettes(pack, "RingPalettes", c.palettes);
    LoadedPackedFile file;
    LoadPack(pack, &file);
    RingColourPalettes palettes;
    oStringA error;
    EXPECT_EQ(palettes.ReadFrom(file, "RingPalettes", &error), c.ok) << error.Text();
    // Starts at 99 so that a failed read has to write the zero checked below.
    uint32_t count = 99;
    const uint8_t* palette = palettes.Palette(1, &count);
    if (c.ok) {
      ASSERT_EQ(count, 2u);
      // Palettes are flat bytes, three to a colour, so byte 3 opens the second colour {7, 8, 9}.
      EXPECT_EQ(palette[3], 7);
    } else {
      EXPECT_EQ(palette, nullptr);
      EXPECT_EQ(count, 0u);
    }
    // Valid indices are 0 to 3; 4 gives null even after a successful read.
    EXPECT_EQ(palettes.Palette(4, &count), nullptr);
  }
}

}  // namespace atmosphere_and_ring_colours_test
