/*
 * Pins how a 64-bit module category mask and a weapon mode number turn into text, and which masks
 * match a fixed set. Tables pair inputs with expected results and lean on the edges: an empty
 * mask, a bit without a name, bits above the named ones and mode numbers just out of range. The
 * functions are called directly, so no fixture is needed.
 */
#include "game/items/module_category.h"

#include <gtest/gtest.h>

#include <string>

// The nameless bit 13 still takes its place between the separators, so bits 12 to 14 give two bars
// in a row. In the last case 0x10 is bit 4, Armour; bit 32 adds Refinery and bit 40 is dropped.
TEST(ModuleCategory, TextListsTheSetNamedBitsInIncreasingOrder) {
  struct Case {
    uint64_t mask;
    const char* text;
  } cases[] = {
      {0, "None"},
      {0x3, "Drive|Thruster"},
      {uint64_t{1} << 13, ""},  // counted, names nothing
      {(uint64_t{1} << 12) | (uint64_t{1} << 13) | (uint64_t{1} << 14), "HeatRadiator||LandingPad"},
      {uint64_t{1} << 35, "DestroyedCapShipModule"},
      {uint64_t{1} << 36, "None"},  // above the named bits
      {0xFFFFFFF000000000ull, "None"},
      {(uint64_t{1} << 32) | (uint64_t{1} << 40) | 0x10, "Armour|Refinery"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(std::string(ModuleCategory::ToText(c.mask).Text()), c.text);
  }
}

TEST(ModuleCategory, EveryNamedBitHasItsOwnName) {
  EXPECT_STREQ(ModuleCategory::BitName(0), "Drive");
  EXPECT_STREQ(ModuleCategory::BitName(19), "PowerDistributorModule");
  EXPECT_STREQ(ModuleCategory::BitName(30), "ExplorationScannerType");
  EXPECT_STREQ(ModuleCategory::BitName(36), "");
}

TEST(ModuleCategory, MatchesSetTestsOnlyTheLowWordAgainstTheFixedSet) {
  struct Case {
    uint64_t mask;
    bool matches;
  } cases[] = {
      {uint64_t{1} << 0, false},   // Drive
      {uint64_t{1} << 32, false},  // Refinery: a high bit is never tested
      {uint64_t{1} << 6, true},    // Hardpoint
      {uint64_t{1} << 13, true},   // the unnamed bit is in the set
      {uint64_t{1} << 31, true},   // FuelScoop
      {uint64_t{1} << 30, false}, {0xA5EEE3E800000000ull, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mask);
    EXPECT_EQ(ModuleCategory::MatchesSet(c.mask), c.matches);
  }
}

// Out of range gives an empty string and not null, which EXPECT_STREQ would tell apart.
TEST(WeaponModeName, NamesTheFiveModesAndNothingElse) {
  const char* names[] = {"ForwardFire", "Gimbal", "TargetOnly", "FireAtWill", "NoMode"};
  for (int mode = 0; mode < 5; ++mode) EXPECT_STREQ(WeaponModeName(mode), names[mode]);
  EXPECT_STREQ(WeaponModeName(-1), "");
  EXPECT_STREQ(WeaponModeName(5), "");
}
