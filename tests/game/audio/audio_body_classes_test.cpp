// Audio body classes: planets by their classification codes (atmosphere
// rows before volcanism rows before class rows), rings, the fixed names,
// and the table's life with the audio module.
#include <gtest/gtest.h>

#include <string>

#include "game/audio/audio_body_classes.h"
#include "game/audio/audio_module.h"

namespace {

// The arguments come in the order in which the rows take precedence in the cases, not in the order
// of the key's fields. The two extra codes default to 0, and one case sets them.
PlanetAudioKey Planet(uint8_t classCode, uint8_t atmosphere, uint8_t volcanism, uint8_t a = 0, uint8_t b = 0) {
  PlanetAudioKey key;
  key.classCode = classCode;
  key.codeA = a;
  key.atmosphere = atmosphere;
  key.codeB = b;
  key.volcanism = volcanism;
  return key;
}

TEST(AudioBodyClasses, PlanetsTakeTheMostSpecificMatchingRow) {
  // Lookups need the table, so this test builds it itself and frees it at the end.
  BuildPlanetAudioClassTable();
  // Class 4 shows the precedence: with atmosphere 2 the volcanism code 3 is ignored, without an
  // atmosphere it decides, and with neither the class alone does. Codes 2 and 19 match no row and
  // give the fallback name.
  const struct {
    PlanetAudioKey key;
    const char* name;
  } cases[] = {
      {Planet(4, 2, 3), "TerrestrialRockyWithRichAtmosphere"},
      {Planet(4, 0, 3), "TerrestrialVolcanic"},
      {Planet(4, 0, 0), "TerrestrialHeavyMetal"},
      {Planet(5, 1, 0), "TerrestrialRockyWithThinAtmosphere"},
      {Planet(5, 3, 3), "TerrestrialVenusian"},
      {Planet(6, 0, 3), "TerrestrialLowTemperatureVolcanic"},
      {Planet(7, 2, 1), "TerrestrialRockyIceWorld"},
      {Planet(3, 2, 3, 9, 9), "TerrestrialMetalRich"},
      {Planet(11, 0, 0), "JovianAmmoniaLife"},
      {Planet(18, 1, 3), "JovianHellium"},
      {Planet(2, 0, 0), "InvalidPlanetClass"},
      {Planet(19, 0, 0), "InvalidPlanetClass"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(FindPlanetAudioClass(c.key), c.name);
  }
  // Rows with a given atmosphere all come before the first without one.
  const auto& entries = GetPlanetAudioClassTable()->Entries();
  ASSERT_EQ(entries.size(), 29u);
  bool seenAnyAtmosphere = false;
  for (const auto& e : entries) {
    if (e.key.atmosphere == kPlanetAnyAtmosphere) seenAnyAtmosphere = true;
    // A row for any atmosphere placed earlier would catch the planets meant for the more specific
    // row after it.
    if (e.key.atmosphere != kPlanetAnyAtmosphere) {
      EXPECT_FALSE(seenAnyAtmosphere) << e.name;
    }
  }
  FreePlanetAudioClassTable();
  // After the table is freed a lookup still answers, with the fallback name, for a key that
  // matched before.
  EXPECT_STREQ(FindPlanetAudioClass(Planet(4, 2, 3)), "InvalidPlanetClass");
}

TEST(AudioBodyClasses, RingsStarsStationsAndTheNameList) {
  // Codes 2 and 3 share one name, and 4 is past the last ring class.
  const char* rings[] = {"RingIcy", "RingRocky", "RingMetalic", "RingMetalic", "InvalidRingClass"};
  for (uint32_t code = 0; code < 5; ++code) EXPECT_STREQ(RingAudioClassName(code), rings[code]);
  EXPECT_STREQ(StarGenericClassName(), "StarGeneric");
  EXPECT_STREQ(StationClassName(), "StationTavrek");
  // Stops at a null entry before the string comparisons below read the list by index.
  for (const char* name : kAudioBodyClassNames) ASSERT_NE(name, nullptr);
  EXPECT_STREQ(kAudioBodyClassNames[0], "PlanetoidalHeavyMetal");
  EXPECT_STREQ(kAudioBodyClassNames[34], "InvalidPlanetClass");
  EXPECT_STREQ(kAudioBodyClassNames[43], "InvalidAsteroidalClass");
  EXPECT_STREQ(kAudioBodyClassNames[51], "BlackHole");
}

TEST(AudioBodyClasses, TheTableLivesWhileTheAudioModuleIsRegistered) {
  // Other tests of the process may hold the module already.
  const bool held = AudioModuleUseCount() != 0;
  EXPECT_EQ(GetPlanetAudioClassTable() != nullptr, held);
  RegisterAudioModule();
  // The second registration only adds a use, so it takes two releases to undo.
  RegisterAudioModule();
  ASSERT_NE(GetPlanetAudioClassTable(), nullptr);
  EXPECT_STREQ(FindPlanetAudioClass(Planet(15, 0, 0)), "JovianHugeGasGiant");
  UnregisterAudioModule();
  EXPECT_NE(GetPlanetAudioClassTable(), nullptr);
  UnregisterAudioModule();
  // Back to the state found at the beginning: the table is gone unless another user still holds
  // the module.
  EXPECT_EQ(GetPlanetAudioClassTable() != nullptr, held);
}

}  // namespace
