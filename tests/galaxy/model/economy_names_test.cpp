/*
 * Checks that economy and government codes convert to names, localisation keys and back. A code is
 * the position of its name in the table, so the order of the arrays below is part of what is
 * tested: inserting a name in the middle would renumber those after it. Unknown codes and unknown
 * names both have defined answers.
 */
#include "galaxy/model/economy_names.h"

#include <gtest/gtest.h>

#include "src/core/containers/named_value_table.h"

namespace economy_names_test {

TEST(EconomyNamesTest, NamesOfEveryCode) {
  const char* const economies[] = {
      "Undefined", "None",      "Extraction",   "Agri",      "Industrial",   "Service",      "HighTech",    "Refinery",
      "Military",  "Corporate", "Governmental", "Financial", "Terraforming", "Construction", "Educational", "Research",
      "Monastic",  "Health",    "Penal",        "Retail",    "Tourism",      "Hospitality"};
  const char* const governments[] = {"Undefined", "None",        "Anarchy",   "Colony",      "Democracy",
                                     "Imperial",  "Corporate",   "Communism", "Feudal",      "Dictatorship",
                                     "Theocracy", "Cooperative", "Patronage", "Confederacy", "PrisonColony"};
  ASSERT_EQ(EconomyTypeTable().Count(), 22u);
  ASSERT_EQ(GovernmentTypeTable().Count(), 15u);
  for (int32_t i = 0; i < 22; ++i) {
    EXPECT_STREQ(GetEconomyName(i).Text(), economies[i]);
    EXPECT_EQ(EconomyFromName(oStringA(economies[i])), i);
  }
  for (int32_t i = 0; i < 15; ++i) {
    EXPECT_STREQ(GetGovernmentName(i).Text(), governments[i]);
    EXPECT_STREQ(GetGovernmentNameText(i), governments[i]);
    EXPECT_EQ(GovernmentFromName(oStringA(governments[i])), i);
  }
}

TEST(EconomyNamesTest, LocalisationKeys) {
  EXPECT_STREQ(EconomyLocKey(3).Text(), "$Economy_Agri;");
  EXPECT_STREQ(GovernmentLocKey(14).Text(), "$Government_PrisonColony;");
  // A code outside the table, negative or too large, gives this text instead of failing, and the
  // localisation key is built around it like any other name.
  EXPECT_STREQ(GetEconomyName(40).Text(), "UNKNOWN_VALUE");
  EXPECT_STREQ(EconomyLocKey(40).Text(), "$Economy_UNKNOWN_VALUE;");
  EXPECT_STREQ(GetGovernmentName(-1).Text(), "UNKNOWN_VALUE");
  EXPECT_STREQ(GetGovernmentNameText(15), "UNKNOWN_VALUE");
  EXPECT_STREQ(GovernmentLocKey(15).Text(), "$Government_UNKNOWN_VALUE;");
}

TEST(EconomyNamesTest, LookupByNameIgnoresCase) {
  EXPECT_EQ(EconomyFromName(oStringA("hightech")), 6);
  EXPECT_EQ(EconomyFromName(oStringA("HIGHTECH")), 6);
  EXPECT_EQ(GovernmentFromName(oStringA("prisoncolony")), 14);
  // A name that is not found returns the table's count, 15 or 22, not -1 or the 0 of "Undefined".
  // Compare with the count before using the result as an index.
  EXPECT_EQ(GovernmentFromName(oStringA("Galactic Empire")), 15);
  // The whole name has to match: "Agricultural" is not found although "Agri" is code 3.
  EXPECT_EQ(EconomyFromName(oStringA("Agricultural")), 22);
  // The null and the empty string are looked up as "": not found.
  EXPECT_EQ(EconomyFromName(oStringA()), 22);
  EXPECT_EQ(GovernmentFromName(oStringA("")), 15);
}

}  // namespace economy_names_test
