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

}  // namespace
}  // namespace outfitting_details_test
