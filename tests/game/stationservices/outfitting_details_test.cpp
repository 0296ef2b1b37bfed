// The outfitting field types: label keys at both ends of the table and
// past it, the comparison states of both kinds of type and of the ship
// summary's kinds, the band and class texts.
#include "game/stationservices/outfitting_details.h"

#include <gtest/gtest.h>

#include <string>

namespace outfitting_details_test {
namespace {

using namespace OutfittingFields;

TEST(OutfittingFieldKeys, EveryIdHasItsKeyAndOthersAreUnknown) {
  const struct {
    uint32_t id;
    const char* key;
  } cases[] = {{0, "$OutfittingFieldType_Size;"},
               {26, "$OutfittingFieldType_ScannerTimeToScan;"},
               {30, "$OutfittingFieldType_AFMRepairCapacity;"},
               {44, "$OutfittingFieldType_WeaponMode;"},
               {45, "MAX FIELD"},
               {46, "UNKNOWN FIELD"},
               {0xFFFFFFFFu, "UNKNOWN FIELD"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(std::string(Key(c.id)), c.key);
  }
}

TEST(OutfittingFieldCompare, StatesByKindOfType) {
  const struct {
    uint32_t type;
    float value, other;
    int32_t state;
  } cases[] = {
      {4, 5.0f, 4.0f, 1},  {4, 3.0f, 4.0f, -1}, {4, 4.0f, 4.0f, 0},   // power capacity: higher is better
      {2, 3.0f, 4.0f, 2},  {2, 5.0f, 4.0f, -2}, {37, 1.0f, 1.0f, 0},  // mass, thermal load: lower is better
      {26, 2.0f, 3.0f, 2}, {5, 2.0f, 1.0f, -2}, {6, 0.5f, 0.6f, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_EQ(CompareState(c.type, c.value, c.other), c.state);
  }
  // The summary: a stronger power plant (kind 2) is better, a heavier ship
  // (kind 7) worse; an identical candidate changes nothing.
  EXPECT_EQ(SummaryBenefit(2, 20.0f, 15.0f), 1);
  EXPECT_EQ(SummaryBenefit(7, 120.0f, 100.0f), -2);
  EXPECT_EQ(SummaryBenefit(0, 1.0f, 2.0f), 2);
  EXPECT_EQ(SummaryBenefit(12, 7.5f, 8.0f), -1);
  for (uint32_t kind = 0; kind < kSummaryKinds; ++kind) EXPECT_EQ(SummaryBenefit(kind, 3.0f, 3.0f), 0);
}

TEST(OutfittingFieldTexts, BandsAndClasses) {
  const struct {
    float value;
    const char* text;
  } bands[] = {{100.0f, "$OutfittingBand_0;"},
               {0.0f, "$OutfittingBand_5;"},
               {35.0f, "$OutfittingBand_3;"},
               {-10.0f, "$OutfittingBand_5;"},
               {250.0f, "$OutfittingBand_0;"}};
  for (const auto& c : bands) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(std::string(BandText(c.value, 100.0f, 5).Text()), c.text);
  }
  // No top value or no bands: band 0 rather than a division by zero.
  EXPECT_EQ(std::string(BandText(3.0f, 0.0f, 5).Text()), "$OutfittingBand_0;");
  EXPECT_EQ(std::string(BandText(3.0f, 10.0f, 0).Text()), "$OutfittingBand_0;");
  EXPECT_EQ(std::string(ClassText(2).Text()), "$OutfittingBand_6;");
  EXPECT_EQ(std::string(ClassText(0).Text()), "$OutfittingBand_8;");
  EXPECT_EQ(std::string(ClassText(8).Text()), "$OutfittingBand_0;");
  EXPECT_TRUE(ClassText(9).IsEmpty());
}

// A module's part in the ship summary: its draw in the ship's draw and,
// unless it is a hardpoint (drawing only while deployed), in the always
// drawn figure; its mass in both masses; capacities in their figures and
// the laden mass; an engine's mass limit. Taking it away undoes it.
TEST(ShipLoadoutSummary, EachModuleAddsItsOwnFigures) {
  using namespace LoadoutCategory;
  const auto module = [](uint64_t category, float mass, bool draws) {
    LoadoutModule m;
    m.present = true;
    m.category = category;
    m.mass = mass;
    m.hasPowerDraw = draws;
    m.powerDraw = draws ? 2.0f : 0.0f;
    m.powerOutput = 9.0f;
    m.cargoCapacity = 8.0f;
    m.fuelCapacity = 4.0f;
    m.engineMassLimit = 300.0f;
    return m;
  };
  const struct {
    const char* name;
    LoadoutModule module;
    bool mountPowered;
    // kind 0, 1, 2, 4, 6, 7, 8, 9
    float figures[8];
  } cases[] = {
      {"plant", module(Bit(kGenerator), 5.0f, false), false, {0, 0, 9, 0, 0, 5, 5, 0}},
      {"engine", module(Bit(kMainEngine), 3.0f, true), false, {2, 2, 0, 0, 0, 3, 3, 300}},
      {"weapon", module(Bit(6), 1.0f, true), false, {0, 2, 0, 0, 0, 1, 1, 0}},
      {"powered mount", module(Bit(6), 1.0f, true), true, {2, 2, 0, 0, 0, 1, 1, 0}},
      {"rack", module(Bit(kCargoRack), 1.0f, false), false, {0, 0, 0, 8, 0, 1, 9, 0}},
      {"tank", module(Bit(kFuelTank), 1.0f, false), false, {0, 0, 0, 0, 4, 1, 5, 0}},
      {"empty slot", LoadoutModule(), false, {0, 0, 0, 0, 0, 0, 0, 0}},
  };
  const uint32_t kinds[8] = {0, 1, 2, 4, 6, 7, 8, 9};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ShipLoadoutSummary s;
    s.Contribute(c.module, c.mountPowered, 1.0f);
    for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(s.figures[kinds[i]], c.figures[i]) << "kind " << kinds[i];
    s.Contribute(c.module, c.mountPowered, -1.0f);
    for (float f : s.figures) EXPECT_EQ(f, 0.0f);
  }
}

}  // namespace
}  // namespace outfitting_details_test
