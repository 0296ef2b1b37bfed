/*
 * Checks the texts built for planets and markets, and the lookup keys beside them. Planet cases
 * are rows of small integer codes that Planet::Record turns into a PlanetClassRecord, which the
 * atmosphere, type, volcanism and whole-planet functions then describe. Market cases combine
 * wealth, population, economy, owner and government, with each part and its separator present only
 * when it applies. The planet tests need the class tables started first, which their fixture does;
 * the market and name tests run without it.
 */
#include "galaxy/generatordata/body_descriptions.h"

#include <gtest/gtest.h>

#include <string>

#include "galaxy/generatordata/planet_class_table.h"
#include "galaxy/generatordata/system_meta_data.h"

namespace body_descriptions_test {

// Uses the stored length instead of searching for a terminator, so a wrong Length() shows up as a
// mismatch.
std::string S(const oStringA& s) { return std::string(s.Text(), static_cast<size_t>(s.Length())); }

struct Planet {
  int32_t planetClass;
  int32_t kelvin;
  // 1, 2 and 3 read as Terraformable, Terraforming and Terraformed; 0 and 4 add no word.
  uint32_t terraforming;
  // 0 is no atmosphere, 1 thin, 2 normal and without a word, 3 thick.
  int32_t thickness;
  int32_t atmosphereClass;
  // 0 is none, 1 minor, 2 present but without a strength word, 3 major.
  int32_t volcanism;
  int32_t volcanismClass;
  bool locked;

  PlanetClassRecord Record() const {
    // Both locals end with this call, so the record has to take what it needs from them while it
    // is being constructed.
    GeologyState geology{};
    BodyAtmosphere atmosphere{};
    atmosphere.surfaceTemperature = WideFloat::FromInt(kelvin);
    atmosphere.state = terraforming;
    return PlanetClassRecord(planetClass, WideFloatZero, WideFloatZero, WideFloatOne, WideFloatZero, &geology,
                             &atmosphere, thickness, atmosphereClass, volcanism, volcanismClass, locked);
  }
};

// The tables are started once before the first test of the suite and stopped after the last one,
// so the tests share them and must not alter them.
class BodyDescriptions : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartClassTables(); }
  static void TearDownTestSuite() { StopClassTables(); }
};

// The words come in the order hot, thickness, class. Hot needs more than 500 K. If no word at all
// results, the text is null; if a prefix exists but the class has no word, the blank on either
// side of the gap stays, as in "hot  atmosphere". Thickness 0 and the giant classes tested, 12 and
// 18, suppress the text whatever the temperature.
TEST_F(BodyDescriptions, AtmosphereTexts) {
  struct Case {
    const char* name;
    Planet planet;
    const char* expected;  // null: the null string
  } cases[] = {
      {"hot thick carbon dioxide", {5, 700, 0, 3, 6, 0, 0, false}, "hot thick carbon dioxide atmosphere"},
      {"exactly 500 K is not hot", {5, 500, 0, 3, 6, 0, 0, false}, "thick carbon dioxide atmosphere"},
      {"normal thickness has no word", {5, 300, 0, 2, 8, 0, 0, false}, "nitrogen atmosphere"},
      {"earth-like class has no word", {3, 300, 0, 2, 1, 0, 0, false}, nullptr},
      {"hot with no word keeps two blanks", {3, 600, 0, 2, 1, 0, 0, false}, "hot  atmosphere"},
      {"thin with no word", {3, 300, 0, 1, 1, 0, 0, false}, "thin  atmosphere"},
      {"no atmosphere drops the prefix", {5, 900, 0, 0, 6, 0, 0, false}, nullptr},
      {"giants get none", {12, 300, 0, 3, 14, 0, 0, false}, nullptr},
      {"last giant class", {18, 300, 0, 3, 14, 0, 0, false}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const oStringA text = DescribeAtmosphere(c.planet.Record());
    if (c.expected == nullptr) {
      // Only the length is checked, so a null string and an empty one both pass.
      EXPECT_EQ(text.Length(), 0);
    } else {
      EXPECT_EQ(S(text), c.expected);
    }
  }
}

// The lock prefix comes first, then the terraforming word, then the class name. "with" appears
// when an atmosphere or volcanism text follows, and "and" only between the two. Volcanism 2 with
// class 0 has neither strength nor kind, so its text is empty and "with" is dropped too, while
// volcanism 1 still yields "minor  volcanism".
TEST_F(BodyDescriptions, PlanetTexts) {
  struct Case {
    const char* name;
    Planet planet;
    const char* type;
    const char* volcanism;
    const char* whole;
  } cases[] = {
      {"worked example",
       {5, 300, 0, 1, 6, 3, 6, false},
       "Rocky body",
       "major rocky magma volcanism",
       "Rocky body with thin carbon dioxide atmosphere and major rocky magma volcanism"},
      {"locked terraformable earthlike",
       {0, 290, 1, 1, 3, 1, 1, true},
       "Tidally locked Terraformable Earthlike body",
       "minor water magma volcanism",
       "Tidally locked Terraformable Earthlike body with thin oxygen atmosphere and minor water magma volcanism"},
      {"volcanism only",
       {5, 300, 2, 0, 0, 2, 6, false},
       "Terraforming Rocky body",
       "rocky magma volcanism",
       "Terraforming Rocky body with rocky magma volcanism"},
      {"minor with no words keeps two blanks",
       {6, 100, 3, 0, 0, 1, 0, false},
       "Terraformed Icy body",
       "minor  volcanism",
       "Terraformed Icy body with minor  volcanism"},
      {"normal strength without words", {6, 100, 0, 0, 0, 2, 0, false}, "Icy body", "", "Icy body"},
      {"undecided state has no word", {7, 100, 4, 0, 0, 0, 0, false}, "Rocky ice body", "", "Rocky ice body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PlanetClassRecord record = c.planet.Record();
    EXPECT_EQ(S(DescribePlanetType(record)), c.type);
    EXPECT_EQ(S(DescribeVolcanism(record)), c.volcanism);
    EXPECT_EQ(S(DescribePlanet(record)), c.whole);
  }
  // A giant with a thick atmosphere and major volcanism is its class name
  // alone.
  const PlanetClassRecord giant = Planet{12, 100, 0, 3, 14, 3, 6, true}.Record();
  // Volcanism 3 with class 6 reads "major rocky magma volcanism" on a rocky body; the giant class
  // alone silences it. The lock prefix survives.
  EXPECT_EQ(DescribeVolcanism(giant).Length(), 0);
  EXPECT_EQ(S(DescribePlanet(giant)), std::string("Tidally locked ") + PlanetClassTable[12].name);
}

// The names cover 0 to 20. The largest unsigned value, which is what -1 becomes when converted,
// must also give the error text and not index the table.
TEST(AtmosphereClassNameTest, NamesAndTheErrorText) {
  EXPECT_EQ(S(AtmosphereClassName(0)), "eAtmosphereClass_None");
  EXPECT_EQ(S(AtmosphereClassName(3)), "eAtmosphereClass_Oxygen");
  EXPECT_EQ(S(AtmosphereClassName(20)), "eAtmosphereClass_MetallicVapour");
  EXPECT_EQ(S(AtmosphereClassName(21)), "ERRORTYPE");
  EXPECT_EQ(S(AtmosphereClassName(0xFFFFFFFFu)), "ERRORTYPE");
  const oStringA name = PeriodicTableInterfaceName();
  // 14 counts the characters without a terminator.
  EXPECT_EQ(name.Length(), 14);
  EXPECT_EQ(S(name), "IPeriodicTable");
}

TEST(MarketDescriptionTest, StationMarkets) {
  // Each entry is a market id, a primary and a secondary economy. Code 1 means none: as primary it
  // empties the whole text, as secondary it is left out. Code 0 is not none, but has its own
  // Undefined key.
  const MarketEntry entries[] = {{11, 3, 4}, {22, 1, 4}, {33, 5, 1}, {44, 0, 0}};
  struct Case {
    const char* name;
    // 1 and 2 give Poor and 6 and 7 Wealthy, while 3 and 5 add no word.
    int32_t wealth;
    // Used only when the population argument is kUnknownPopulation, and then a third of it in
    // whole numbers: 749999 / 3 = 249999, still Small.
    uint64_t recordPopulation;
    uint32_t government;
    uint64_t population;
    uint64_t market;
    const char* owner;
    const char* expected;
  } cases[] = {
      {"worked example", 7, 0, 4, 3000000, 11, "",
       "$MARKET_WEALTH_Wealthy;, $MARKET_POPULATION_Large; population $Economy_Agri; and $Economy_Industrial; "
       "economy ($Government_Democracy;)"},
      {"no primary: no economy step", 4, 0, 1, 10000000, 22, "", ""},
      {"owner and government", 2, 0, 4, 50000, 33, "Owners",
       "$MARKET_WEALTH_Poor;, $MARKET_POPULATION_Small; population $Economy_Service; economy (Owners, "
       "$Government_Democracy;)"},
      {"owner without government", 3, 0, 1, 49999, 33, "Owners",
       "$MARKET_POPULATION_Tiny; population $Economy_Service; economy (Owners)"},
      {"undefined codes have keys", 5, 0, 0, 100000000, 44, "",
       "$MARKET_POPULATION_VeryLarge; population $Economy_Undefined; and $Economy_Undefined; economy "
       "($Government_Undefined;)"},
      {"unknown population takes a third", 6, 300000000000u, 1, kUnknownPopulation, 33, "",
       "$MARKET_WEALTH_Wealthy;, Unspeakably Huge population $Economy_Service; economy"},
      {"a third, truncated", 5, 749999, 1, kUnknownPopulation, 33, "",
       "$MARKET_POPULATION_Small; population $Economy_Service; economy"},
      {"huge", 5, 0, 1, 99999999999u, 33, "", "$MARKET_POPULATION_Huge; population $Economy_Service; economy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The 4 after the government is the number of entries and must match the array above.
    MarketSourceRecord source{c.wealth, c.recordPopulation, c.government, 4, entries};
    EXPECT_EQ(S(DescribeStationMarket(&source, oStringA(c.owner), c.population, c.market)), c.expected);
  }
  MarketSourceRecord source{7, 0, 4, 4, entries};
  // A market id that is not among the entries, or no source at all, gives an empty text.
  EXPECT_EQ(DescribeStationMarket(&source, oStringA(), 1000, 99).Length(), 0);
  EXPECT_EQ(DescribeStationMarket(nullptr, oStringA(), 1000, 11).Length(), 0);
}

// Here economy and government come from the system, and the market record supplies only the
// wealth. Ten million adds no population word, so the text goes from wealth straight to the
// economy.
TEST(MarketDescriptionTest, SystemMarkets) {
  SystemMetaData system;
  system.government = 4;
  system.primaryEconomy = 3;
  system.secondaryEconomy = 1;
  MarketSourceRecord wealth{1, 0, 0, 0, nullptr};
  EXPECT_EQ(S(DescribeSystemMarket(oStringA(), 10000000, &wealth, &system)),
            "$MARKET_WEALTH_Poor;, $Economy_Agri; economy ($Government_Democracy;)");
  // Without a wealth record there is no wealth word; the unknown population
  // is used as passed.
  EXPECT_EQ(S(DescribeSystemMarket(oStringA(), kUnknownPopulation, nullptr, &system)),
            "Unspeakably Huge population $Economy_Agri; economy ($Government_Democracy;)");
  // Without a system the codes are 0.
  EXPECT_EQ(S(DescribeSystemMarket(oStringA("Owner"), 100000000000u, nullptr, nullptr)),
            "Unspeakably Huge population $Economy_Undefined; and $Economy_Undefined; economy (Owner, "
            "$Government_Undefined;)");
}

// Each bound belongs to the richer side: 25 is still Pristine and 26 is Major. Levels past the
// last bound, 176 to 255, are Depleted.
TEST(ResourceLevelKeyTest, FirstBoundNotBelowTheLevel) {
  struct Case {
    uint8_t level;
    const char* key;
  } cases[] = {{0, "GALAXY_MAP_INFO_PristineResources"},  {25, "GALAXY_MAP_INFO_PristineResources"},
               {26, "GALAXY_MAP_INFO_MajorResources"},    {60, "GALAXY_MAP_INFO_MajorResources"},
               {61, "GALAXY_MAP_INFO_CommonResources"},   {110, "GALAXY_MAP_INFO_CommonResources"},
               {175, "GALAXY_MAP_INFO_LowResources"},     {176, "GALAXY_MAP_INFO_DepletedResources"},
               {255, "GALAXY_MAP_INFO_DepletedResources"}};
  for (const Case& c : cases) {
    SystemMetaData record;
    record.resourceLevel = c.level;
    // The cast makes a failure print the level as a number and not as a character.
    EXPECT_STREQ(ResourceLevelKey(record), c.key) << int(c.level);
  }
}

}  // namespace body_descriptions_test
