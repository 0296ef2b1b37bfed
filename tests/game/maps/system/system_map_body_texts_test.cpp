// The rows of stars, planets, belts and rings by survey level: orbit and
// rotation blocks (a body that does not turn has no period row), the
// atmosphere and mass proportions of terrestrial and giant classes, the
// composition threshold, ring rows with the system's resource level, the
// catalogue names and the planet's popup title.
#include "game/maps/system/system_map_body_texts.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "galaxy/generator/constants.h"
#include "galaxy/generator/mass_type.h"
#include "galaxy/generator/material_table.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/generatordata/system_meta_data_interface.h"
#include "galaxy/systems/body_kinds.h"
#include "system_map_fixture.h"

namespace system_map_body_texts_test {

using system_map_test::LineList;
namespace sm = system_map;

// Metadata held in a plain map: a system without a record yields null, which the resource rows
// treat as a case of its own. The identifier and index calls do nothing.
class FakeMetaData final : public ISystemMetaData {
 public:
  bool IsReady() const override { return true; }
  const SystemMetaData* FindMetaData(uint64_t address) const override {
    const auto found = records.find(address);
    // Points into the map. The pointer survives later inserts, since std::map keeps its entries in
    // place.
    return found != records.end() ? &found->second : nullptr;
  }
  bool HasDescription(const oStringA&) const override { return false; }
  uint64_t PeekNextIdentifier() const override { return 0; }
  uint32_t PeekNextIndex() const override { return 0; }
  void AdvanceIdentifier() override {}
  void AdvanceIndex() override {}
  uint64_t TakeIdentifier() override { return 0; }
  uint32_t TakeIndex() override { return 0; }

  void SetResourceLevel(uint64_t address, uint8_t level) {
    // Indexing creates the record on first use, so a test can call this repeatedly to change the
    // level of the same system.
    records[address].address = address;
    records[address].resourceLevel = level;
  }
  std::map<uint64_t, SystemMetaData> records;
};

constexpr uint64_t kSystem = 0x1234;
// Metres in one astronomical unit, so that an axis of 1.5 x kAu prints as 1.500000.
constexpr double kAu = 149598000000.0;

// A period of 10 days, 1.5 AU, e 0.25, 30 degrees inclination, periapsis
// at 90 degrees.
Orbit TenDayOrbit() {
  Orbit orbit;
  orbit.period = 10.0 * 86400.0;
  orbit.semiMajorAxis = 1.5 * kAu;
  orbit.eccentricity = 0.25;
  orbit.angles[0] = 0.5235987755982988;
  orbit.angles[1] = 1.5707963267948966;
  return orbit;
}

class BodyTextsTest : public system_map_test::SystemMapRowsTest {
 protected:
  // Sets up one fully described planet, one ring and the facts about their system. Tests change
  // these members in place, and each test gets a fresh fixture, so changes carry over between the
  // cases of one test but not between tests.
  BodyTextsTest() : planet_(nullptr, nullptr, nullptr), ring_(kBodyRing, nullptr, nullptr, nullptr, 7e7, 1.4e8, 1e4) {
    // An Earthlike, terraformable world: twice the Earth's mass in two mass
    // types, one atmosphere, 288 K, a day of 0.997270 days.
    planet_.name = "Earth";
    planet_.radius = 6371000.0;
    // Total mass is the sum over the mass types: two entries of one Earth mass each print as
    // 2.000000.
    planet_.massComposition[eMassTypes_Rock] = EarthMass;
    planet_.massComposition[eMassTypes_Metal] = EarthMass;
    PlanetClassRecord& record = planet_.classRecord;
    record.planetClass = 0;
    record.atmosphereClass = 1;
    record.volcanismClass = 6;
    record.atmosphere.state = 1;
    record.atmosphere.surfaceTemperature = WideFloat::FromInt(288);
    // In pascals: 101325 is one standard atmosphere, shown as 1.000000.
    record.atmosphere.surfacePressure = WideFloat::FromInt(101325);
    // Amounts are relative, not percentages. Here they add up to 1000, so 780 reads as 78.0 %.
    SetGases(
        {{eMaterials_Nitrogen, 780}, {eMaterials_Oxygen, 210}, {eMaterials_Argon, 9}, {eMaterials_CarbonDioxide, 1}});
    record.gasFraction = WideFloat::FromRatioExp(0, 0, 1);
    record.iceFraction = WideFloat::FromRatioExp(0, 5, 10000);  // 0.05 %: below 0.06
    record.rockFraction = WideFloat::FromRatioExp(0, 675, 1000);
    record.metalFraction = WideFloat::FromRatioExp(0, 3240, 10000);
    planet_.SetOrbit(TenDayOrbit());
    // Radians per second: 2 pi / 7.2921159e-05 is about 86164 s, and divided by 86400 that is
    // 0.997270 days.
    planet_.spin.rotationRate = 7.2921159e-05;
    // In radians; 0.4090928 x 180 / pi gives the 23.439291 degrees of the tilt row.
    planet_.spin.tilt = 0.4090928;

    ring_.name = "Earth A Ring";
    ring_.classBlock[0] = 0;  // icy
    // The masses are 3 and 2 times 10^12 kg, together 5 x 10^12 kg or 5000 megatonnes, the value
    // the ring's mass row shows.
    ring_.mass[eMassTypes_Ice] = WideFloat::FromInt(3, 12);
    ring_.mass[eMassTypes_Rock] = WideFloat::FromInt(2, 12);
    Orbit ringOrbit;
    ringOrbit.semiMajorAxis = 0.75 * kAu;
    ring_.SetOrbit(ringOrbit);

    facts_.address = kSystem;
    facts_.hasRequest = true;
    facts_.ageMillionYears = 4600;
    // Only a pointer is stored. The metadata is a member of the same fixture, declared before the
    // facts, so it is destroyed after them.
    facts_.metaData = &metaData_;
  }

  // Clears the gas of every material before setting the given ones. Without that, gases of an
  // earlier case would stay in the total and shift all the shares.
  void SetGases(std::initializer_list<std::pair<int32_t, int32_t>> amounts) {
    for (MaterialAmounts& material : planet_.classRecord.atmosphere.materials) material.gas = WideFloat();
    for (const auto& [material, amount] : amounts) {
      planet_.classRecord.atmosphere.materials[material].gas = WideFloat::FromInt(amount);
    }
  }

  PlanetBody planet_;
  RingBody ring_;
  FakeMetaData metaData_;
  sm::SystemMapFacts facts_;
};

// The number given to Levels is a bit mask: bit 0 is level 0, bit 1 level 1, bit 2 level 2. So 3
// means levels 0 and 1, and 2 means level 1 alone. Period and axis hang on level 0, the three
// angle rows on level 1. None() is not the same as Levels(0): without a record the orbit rows all
// appear, while an empty record hides them.
TEST_F(BodyTextsTest, OrbitRowsFollowTheRecordsLevels) {
  const char* const period = "info $GALAXY_MAP_INFO_Period; | $TIME_DAYS:#value=10.000000;";
  const char* const axis = "info $GALAXY_MAP_INFO_SemiMajorAxis; | $ASTRO_DISTANCE:#value=1.500000;";
  const char* const eccentricity = "info $GALAXY_MAP_INFO_Eccentricity; | $ECCENTRICITY:#value=0.250000;";
  const char* const inclination = "info $GALAXY_MAP_INFO_Inclination; | $DEGREES:#value=30.000000;";
  const char* const periapsis = "info $GALAXY_MAP_INFO_Periapsis; | $DEGREES:#value=90.000000;";
  struct Case {
    const char* name;
    sm::SurveyLevels record;
    LineList expected;
  };
  const Case cases[] = {
      {"no record: all", sm::SurveyLevels::None(), {period, axis, eccentricity, inclination, periapsis}},
      {"levels 0 and 1", sm::SurveyLevels::Levels(3), {period, axis, eccentricity, inclination, periapsis}},
      {"level 0 only", sm::SurveyLevels::Levels(1), {period, axis}},
      {"level 1 only", sm::SurveyLevels::Levels(2), {eccentricity, inclination, periapsis}},
      {"an empty record", sm::SurveyLevels::Levels(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sm::AddOrbitRows(Fresh(), TenDayOrbit(), sm::OrbitUnits::kAstronomical, c.record);
    EXPECT_EQ(Taken(), c.expected);
  }
  Orbit geostationary = TenDayOrbit();
  // The unit is the caller's choice. 42164000 m reads as 42164 km, where in astronomical units it
  // would be about 0.00028.
  geostationary.semiMajorAxis = 42164000.0;
  sm::AddOrbitRows(Fresh(), geostationary, sm::OrbitUnits::kKilometres, sm::SurveyLevels::Levels(1));
  EXPECT_EQ(Taken(),
            (LineList{period, "info $GALAXY_MAP_INFO_SemiMajorAxis; | $KILOMETERS_DISTANCE:#value=42164.000000;"}));
}

TEST_F(BodyTextsTest, RotationShowsThePeriodInDaysUnlessTheBodyDoesNotTurn) {
  const char* const tilt = "info $GALAXY_MAP_INFO_AxialTilt; | $DEGREES:#value=23.439291;";
  struct Case {
    const char* name;
    double speed;
    bool locked;
    LineList expected;
  };
  // The note on tidal locking is part of the period row, so a body that is locked but has no spin
  // loses the note together with the row. Negative zero compares equal to zero and takes the same
  // path; dividing by it would give a negative infinity.
  const Case cases[] = {
      {"a sidereal day",
       7.2921159e-05,
       false,
       {"info $GALAXY_MAP_INFO_RotationalPeriod; | $TIME_DAYS:#value=0.997270;", tilt}},
      {"tidally locked",
       7.2921159e-05,
       true,
       {"info $GALAXY_MAP_INFO_RotationalPeriod; | $TIME_DAYS:#value=0.997270; ($GALAXY_MAP_INFO_TidallyLocked;) ",
        tilt}},
      // 2 pi / 0 is no period: the row is left out rather than "inf".
      {"no spin", 0.0, true, {tilt}},
      {"no spin, negative zero", -0.0, false, {tilt}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spin spin;
    spin.rotationRate = c.speed;
    spin.tilt = 0.4090928;
    sm::AddRotationRows(Fresh(), spin, c.locked);
    EXPECT_EQ(Taken(), c.expected);
  }
}

TEST_F(BodyTextsTest, AtmosphereRowsByClassAndComposition) {
  const char* const earthType =
      "info $GALAXY_MAP_INFO_AtmosphereType; | $GALAXY_MAP_ATMOSPHERECLASS_eAtmosphereClass_EarthLike;";
  struct Case {
    const char* name;
    int32_t planetClass;
    int32_t atmosphereClass;
    // The lists only refer to their arrays. Those stay alive here because the cases are aggregates
    // initialised in place; moving them into a std::vector would leave the copied lists dangling.
    std::initializer_list<std::pair<int32_t, int32_t>> gases;
    LineList expected;
  };
  // Shares are taken of the sum of all gases: 1998 of 2000 is 99.9 %, and 1 of 2000 is 0.05 %, too
  // little to list. Planet class 3 with atmosphere class 0 shows no composition although nitrogen
  // is set, so there the atmosphere class decides. Class 9 ignores that field, and with no gas it
  // yields no row at all.
  const Case cases[] = {
      // The three largest, largest first; carbon dioxide is the fourth.
      {"terrestrial with air",
       0,
       1,
       {{eMaterials_Nitrogen, 780}, {eMaterials_Oxygen, 210}, {eMaterials_Argon, 9}, {eMaterials_CarbonDioxide, 1}},
       {earthType,
        "info $GALAXY_MAP_INFO_AtmosphericComposition; | 78.0% $GALAXY_MAP_ATMOSPHERE_Material_Nitrogen; "
        "<br>21.0% $GALAXY_MAP_ATMOSPHERE_Material_Oxygen; <br>0.9% $GALAXY_MAP_ATMOSPHERE_Material_Argon; "}},
      // 0.05 % is not above 0.06: left out, and no break before nothing.
      {"gases of 0.05 %",
       0,
       1,
       {{eMaterials_Nitrogen, 1998}, {eMaterials_Argon, 1}, {eMaterials_Neon, 1}},
       {earthType, "info $GALAXY_MAP_INFO_AtmosphericComposition; | 99.9% $GALAXY_MAP_ATMOSPHERE_Material_Nitrogen; "}},
      {"terrestrial without atmosphere",
       3,
       0,
       {{eMaterials_Nitrogen, 1}},
       {"info $GALAXY_MAP_INFO_AtmosphereType; | $GALAXY_MAP_ATMOSPHERECLASS_eAtmosphereClass_None;"}},
      // A giant (class 9) has no type row but its composition.
      {"class 9",
       9,
       0,
       {{eMaterials_Hydrogen, 75}, {eMaterials_Helium, 25}},
       {"info $GALAXY_MAP_INFO_AtmosphericComposition; | 75.0% $GALAXY_MAP_ATMOSPHERE_Material_Hydrogen; "
        "<br>25.0% $GALAXY_MAP_ATMOSPHERE_Material_Helium; "}},
      {"class 9 without gas", 9, 0, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    planet_.classRecord.planetClass = c.planetClass;
    planet_.classRecord.atmosphereClass = c.atmosphereClass;
    // Run for each case, even for an empty list, which then clears the planet's gases.
    SetGases(c.gases);
    sm::AddAtmosphereRows(Fresh(), planet_.classRecord);
    EXPECT_EQ(Taken(), c.expected);
  }
}

// The fixture's ice share is 0.0005, or 0.05 %, and falls under the threshold; rock and metal
// follow in order of size, with a break only between entries.
TEST_F(BodyTextsTest, MassProportionsLeaveOutGasAndTinyShares) {
  sm::AddMassProportionRows(Fresh(), planet_.classRecord);
  EXPECT_EQ(Taken(),
            LineList{"info $GALAXY_MAP_INFO_MassProportions; | 67.5% $GALAXY_MAP_INFO_MassType_eMassTypes_Rock; "
                     "<br>32.4% $GALAXY_MAP_INFO_MassType_eMassTypes_Metal; "});
  // 6 / 10000 is 0.06 %, just enough to be listed, and one decimal rounds it up to 0.1 %.
  planet_.classRecord.iceFraction = WideFloat::FromRatioExp(0, 6, 10000);
  planet_.classRecord.rockFraction = WideFloat();
  planet_.classRecord.metalFraction = WideFloat();
  sm::AddMassProportionRows(Fresh(), planet_.classRecord);
  EXPECT_EQ(Taken(),
            LineList{"info $GALAXY_MAP_INFO_MassProportions; | 0.1% $GALAXY_MAP_INFO_MassType_eMassTypes_Ice; "});
  // With no share left the row still appears, label and empty value. That differs from the
  // composition row of a class 9 world, which disappears when there is no gas.
  planet_.classRecord.iceFraction = WideFloat();
  sm::AddMassProportionRows(Fresh(), planet_.classRecord);
  EXPECT_EQ(Taken(), LineList{"info $GALAXY_MAP_INFO_MassProportions; | "});
  // Class 9 gets no mass proportions row, not even an empty one.
  planet_.classRecord.planetClass = 9;
  sm::AddMassProportionRows(Fresh(), planet_.classRecord);
  EXPECT_EQ(Taken(), LineList{});
}

// Builds the complete list of rows in display order, then the shorter lists that a single level
// unlocks. The shared pieces are named once so that the lists cannot drift apart in wording.
TEST_F(BodyTextsTest, PlanetRowsUnlockByLevel) {
  const std::vector<const RingBody*> rings = {&ring_};
  // 60 falls in the band for major resources, hence the first of the ring rows.
  metaData_.SetResourceLevel(kSystem, 60);
  const char* const classRow = "text $GALAXY_MAP_PLANETCLASS_Terrestrial_EarthLike;";
  const char* const mass = "info $GALAXY_MAP_INFO_MassType_Earth; | $EARTH_MASSES:#value=2.000000;";
  const char* const radius = "info $GALAXY_MAP_INFO_Radius; | $KILOMETERS_DISTANCE:#value=6371.000000;";
  const char* const period = "info $GALAXY_MAP_INFO_Period; | $TIME_DAYS:#value=10.000000;";
  const char* const axis = "info $GALAXY_MAP_INFO_SemiMajorAxis; | $ASTRO_DISTANCE:#value=1.500000;";
  const LineList angles = {"info $GALAXY_MAP_INFO_Eccentricity; | $ECCENTRICITY:#value=0.250000;",
                           "info $GALAXY_MAP_INFO_Inclination; | $DEGREES:#value=30.000000;",
                           "info $GALAXY_MAP_INFO_Periapsis; | $DEGREES:#value=90.000000;"};
  const LineList rotation = {"info $GALAXY_MAP_INFO_RotationalPeriod; | $TIME_DAYS:#value=0.997270;",
                             "info $GALAXY_MAP_INFO_AxialTilt; | $DEGREES:#value=23.439291;"};
  // The ring rows that level 0 alone unlocks. The type and mass rows are kept out of this list
  // because they need more than level 0.
  const LineList ringRows = {"text $GALAXY_MAP_INFO_MajorResources;", "header Earth A Ring (5)",
                             "info $GALAXY_MAP_INFO_SemiMajorAxis; | $ASTRO_DISTANCE:#value=0.750000;",
                             "info $GALAXY_MAP_INFO_InnerRadius; | $KILOMETERS_DISTANCE:#value=70000.000000;",
                             "info $GALAXY_MAP_INFO_OuterRadius; | $KILOMETERS_DISTANCE:#value=140000.000000;"};

  LineList all = {classRow,
                  "text $GALAXY_MAP_TERRAFORMABLE;",
                  mass,
                  radius,
                  "info $GALAXY_MAP_INFO_SurfaceTemp; | $PLANET_SURFACE_TEMP:#value=288.000000;",
                  "info $GALAXY_MAP_INFO_SurfacePressure; | $PRESSURE:#value=1.000000;",
                  "info $GALAXY_MAP_INFO_Volcanism; | $GALAXY_MAP_VOLCANISM_CLASS_eVolcanismClass_SilicateMagma;",
                  "info $GALAXY_MAP_INFO_AtmosphereType; | $GALAXY_MAP_ATMOSPHERECLASS_eAtmosphereClass_EarthLike;",
                  "info $GALAXY_MAP_INFO_AtmosphericComposition; | 78.0% $GALAXY_MAP_ATMOSPHERE_Material_Nitrogen; "
                  "<br>21.0% $GALAXY_MAP_ATMOSPHERE_Material_Oxygen; <br>0.9% $GALAXY_MAP_ATMOSPHERE_Material_Argon; ",
                  "info $GALAXY_MAP_INFO_MassProportions; | 67.5% $GALAXY_MAP_INFO_MassType_eMassTypes_Rock; "
                  "<br>32.4% $GALAXY_MAP_INFO_MassType_eMassTypes_Metal; ",
                  period,
                  axis};
  all.insert(all.end(), angles.begin(), angles.end());
  all.insert(all.end(), rotation.begin(), rotation.end());
  // The ring rows are split after the resource line and the header, as the full list places type
  // and mass between the header and the ring's axis.
  all.insert(all.end(), ringRows.begin(), ringRows.begin() + 2);
  all.push_back("info $GALAXY_MAP_INFO_RingType; | $GALAXY_MAP_RINGTYPE_eRingClass_Icy;");
  all.push_back("info $GALAXY_MAP_INFO_Mass; | $MASS_MEGATONNES:#value=5000.000000;");
  all.insert(all.end(), ringRows.begin() + 2, ringRows.end());

  // Level 1 gives the class but not the terraforming text, which is missing here and appears once
  // level 2 is added.
  LineList levelOne = {classRow};
  levelOne.insert(levelOne.end(), angles.begin(), angles.end());
  levelOne.insert(levelOne.end(), rotation.begin(), rotation.end());

  // Without level 1 there is no class row, so the list starts directly with the mass.
  LineList levelZero = {mass, radius, period, axis};
  levelZero.insert(levelZero.end(), ringRows.begin(), ringRows.end());

  struct Case {
    const char* name;
    sm::SurveyLevels record;
    LineList expected;
  };
  const Case cases[] = {
      {"every level", sm::SurveyLevels::All(), all},
      // Class, orbit angles and rotation; no mass, radius, period or rings.
      {"level 1 only", sm::SurveyLevels::Levels(2), levelOne},
      {"level 0 only", sm::SurveyLevels::Levels(1), levelZero},
      {"an empty record", sm::SurveyLevels::Levels(0), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sm::AddPlanetRows(Fresh(), planet_, c.record, rings, facts_);
    EXPECT_EQ(Taken(), c.expected);
  }
}

// Levels(6) is levels 1 and 2. The class row comes first, so the second line shows whether a
// terraforming text was added or the surface temperature moved up into its place. States 0 and 4,
// on either side of the known 1 to 3, add nothing.
TEST_F(BodyTextsTest, TerraformingStatesAndAClassNineWorld) {
  struct Case {
    uint32_t state;
    const char* expected;
  };
  const Case cases[] = {{1, "text $GALAXY_MAP_TERRAFORMABLE;"},
                        {2, "text $GALAXY_MAP_TERRAFORMING;"},
                        {3, "text $GALAXY_MAP_TERRAFORMED;"},
                        {0, nullptr},
                        {4, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    planet_.classRecord.atmosphere.state = c.state;
    sm::AddPlanetRows(Fresh(), planet_, sm::SurveyLevels::Levels(6), {}, facts_);
    const LineList lines = Taken();
    // Stops the test before the index below could run past the end of a short list.
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], c.expected != nullptr ? c.expected
                                              : "info $GALAXY_MAP_INFO_SurfaceTemp; | "
                                                "$PLANET_SURFACE_TEMP:#value=288.000000;");
  }
  // A gas giant: temperature and composition only among the surface rows.
  planet_.classRecord.planetClass = 9;
  // The loop leaves state 4 behind; it is reset so that the giant starts from a plain state.
  planet_.classRecord.atmosphere.state = 0;
  SetGases({{eMaterials_Hydrogen, 3}, {eMaterials_Helium, 1}});
  // Levels(4) is level 2 alone, so class, angles and rotation are absent. Pressure, volcanism,
  // atmosphere type and mass proportions drop out because of the class. The gases 3 and 1 make
  // 75.0 % and 25.0 %.
  sm::AddPlanetRows(Fresh(), planet_, sm::SurveyLevels::Levels(4), {}, facts_);
  EXPECT_EQ(Taken(), (LineList{"info $GALAXY_MAP_INFO_SurfaceTemp; | $PLANET_SURFACE_TEMP:#value=288.000000;",
                               "info $GALAXY_MAP_INFO_AtmosphericComposition; | 75.0% "
                               "$GALAXY_MAP_ATMOSPHERE_Material_Hydrogen; <br>25.0% "
                               "$GALAXY_MAP_ATMOSPHERE_Material_Helium; "}));
}

TEST_F(BodyTextsTest, RingRowsNeedLevelZeroAndAListedRing) {
  const std::vector<const RingBody*> rings = {&ring_};
  // No metadata record for the system: pristine.
  sm::AddRingRows(Fresh(), sm::SurveyLevels::Levels(1), rings, facts_);
  // Reading the rows does not empty the list, since the next line reads them again; it is Fresh()
  // that starts a new one for each call.
  ASSERT_FALSE(Taken().empty());
  EXPECT_EQ(Taken()[0], "text $GALAXY_MAP_INFO_PristineResources;");
  // Levels 1 and 2 without level 0: a listed ring still gives no rows.
  sm::AddRingRows(Fresh(), sm::SurveyLevels::Levels(6), rings, facts_);
  EXPECT_EQ(Taken(), LineList{});
  sm::AddRingRows(Fresh(), sm::SurveyLevels::All(), {}, facts_);
  EXPECT_EQ(Taken(), LineList{});
  // A missing record hides the ring rows, whereas AddOrbitRows shows everything in that case. The
  // two readings of None() must not be merged.
  sm::AddRingRows(Fresh(), sm::SurveyLevels::None(), rings, facts_);
  EXPECT_EQ(Taken(), LineList{});
}

// Belts take no survey levels: all rows appear, the whole orbit included. The axis comes from the
// orbit, 1.5 AU, and not from the belt's inner and outer radii.
TEST_F(BodyTextsTest, BeltRowsShowResourcesTypeMoonMassesAndTheWholeOrbit) {
  RingBody belt(kBodyBelt, nullptr, nullptr, nullptr, 3e11, 4.5e11, 1e6);
  belt.classBlock[0] = 1;
  belt.mass[eMassTypes_Rock] = MoonMass;
  belt.mass[eMassTypes_Metal] = MoonMass;
  belt.SetOrbit(TenDayOrbit());
  const LineList rest = {"info $GALAXY_MAP_INFO_RingType; | $GALAXY_MAP_RINGTYPE_eRingClass_Rocky;",
                         "info $GALAXY_MAP_INFO_MassType_Moon; | $MOON_MASSES:#value=2.000000;",
                         "info $GALAXY_MAP_INFO_Period; | $TIME_DAYS:#value=10.000000;",
                         "info $GALAXY_MAP_INFO_SemiMajorAxis; | $ASTRO_DISTANCE:#value=1.500000;",
                         "info $GALAXY_MAP_INFO_Eccentricity; | $ECCENTRICITY:#value=0.250000;",
                         "info $GALAXY_MAP_INFO_Inclination; | $DEGREES:#value=30.000000;",
                         "info $GALAXY_MAP_INFO_Periapsis; | $DEGREES:#value=90.000000;"};
  // The system has no metadata record yet, and for a belt that means no resource row. Rings in the
  // same situation are called pristine.
  sm::AddBeltRows(Fresh(), belt, facts_);
  EXPECT_EQ(Taken(), rest);
  struct Case {
    uint8_t level;
    const char* text;
  };
  // The bands as far as they are pinned: pristine up to 25, major from 26, low still at 175,
  // depleted from 176. The level of 110 lies in the common band, whose exact ends are not fixed
  // here.
  const Case cases[] = {{25, "text $GALAXY_MAP_INFO_PristineResources;"},
                        {26, "text $GALAXY_MAP_INFO_MajorResources;"},
                        {110, "text $GALAXY_MAP_INFO_CommonResources;"},
                        {175, "text $GALAXY_MAP_INFO_LowResources;"},
                        {176, "text $GALAXY_MAP_INFO_DepletedResources;"}};
  for (const Case& c : cases) {
    // Without the cast the stream would print the uint8_t as a character instead of a number.
    SCOPED_TRACE(static_cast<int>(c.level));
    metaData_.SetResourceLevel(kSystem, c.level);
    sm::AddBeltRows(Fresh(), belt, facts_);
    LineList expected = {c.text};
    expected.insert(expected.end(), rest.begin(), rest.end());
    EXPECT_EQ(Taken(), expected);
  }
}

TEST_F(BodyTextsTest, StarRowsAndTheCatalogue) {
  StarBody star(nullptr, nullptr, nullptr);
  star.classText = "G";
  // The mass is already in solar units and is shown unchanged, while the radius on the next line
  // is in metres and is divided by 6.955e8 to give 2.
  star.mass = 1.5f;
  star.radius = 6.955e8f * 2.0f;
  star.temperature = 5778.0f;
  star.SetOrbit(TenDayOrbit());
  // The Hipparcos number stays unset, so the expected catalogue has just two rows under its title.
  facts_.catalogue.gliese = "Gl 559A";
  facts_.catalogue.henryDraper = 128620;
  const LineList catalogue = {"title $GALAXY_MAP_INFO_Catalogue;", "info $GALAXY_MAP_INFO_Gliese; | Gl 559A",
                              "info $GALAXY_MAP_INFO_HD; | $UNIT:#value=128620;"};
  LineList root = {"text $GALAXY_MAP_STARCLASS_G;", "info $GALAXY_MAP_INFO_Age; | $TIME_MILLIONS_OF_YEARS:#value=4600;",
                   "info $GALAXY_MAP_INFO_MassType_Solar; | $EARTH_MASSES:#value=1.500000;",
                   "info $GALAXY_MAP_INFO_RadiusType_Solar; | $EARTH_MASSES:#value=2.000000;",
                   "info $GALAXY_MAP_INFO_SurfaceTemp; | $TEMP:#value=5778.000000;"};
  root.insert(root.end(), catalogue.begin(), catalogue.end());
  // The false marks the star as no companion: even with every level set its period and axis are
  // left out, although an orbit is set.
  sm::AddStarRows(Fresh(), star, sm::SurveyLevels::All(), false, facts_);
  EXPECT_EQ(Taken(), root);

  // A companion with level 0 only: no temperature, its period and axis.
  LineList companion = {root[0],
                        root[1],
                        root[2],
                        root[3],
                        "info $GALAXY_MAP_INFO_Period; | $TIME_DAYS:#value=10.000000;",
                        "info $GALAXY_MAP_INFO_SemiMajorAxis; | $ASTRO_DISTANCE:#value=1.500000;"};
  companion.insert(companion.end(), catalogue.begin(), catalogue.end());
  // Level 0 unlocks mass, radius, period and axis. The temperature needs a higher level, and the
  // orbit's angles stay hidden too.
  sm::AddStarRows(Fresh(), star, sm::SurveyLevels::Levels(1), true, facts_);
  EXPECT_EQ(Taken(), companion);

  // Without a system request: age 0 and no catalogue.
  facts_.hasRequest = false;
  // The facts still hold the age of 4600 and the catalogue names, so the flag alone switches them
  // off. Class and age remain with an empty record, since they need no level.
  sm::AddStarRows(Fresh(), star, sm::SurveyLevels::Levels(0), false, facts_);
  EXPECT_EQ(Taken(), (LineList{root[0], "info $GALAXY_MAP_INFO_Age; | $TIME_MILLIONS_OF_YEARS:#value=0;"}));
}

TEST_F(BodyTextsTest, CatalogueRowsNeedSomeName) {
  struct Case {
    const char* name;
    sm::SystemCatalogue names;
    LineList expected;
  };
  // A null name and a number of 0 mean that the catalogue does not list the system. The title
  // appears as soon as one entry exists, and the rows keep the order Gliese, Hipparcos, HD.
  const Case cases[] = {
      {"none", {}, {}},
      {"Hipparcos only",
       {nullptr, 71683, 0},
       {"title $GALAXY_MAP_INFO_Catalogue;", "info $GALAXY_MAP_INFO_Hip; | $UNIT:#value=71683;"}},
      {"all three",
       {"Gl 559A", 71683, 128620},
       {"title $GALAXY_MAP_INFO_Catalogue;", "info $GALAXY_MAP_INFO_Gliese; | Gl 559A",
        "info $GALAXY_MAP_INFO_Hip; | $UNIT:#value=71683;", "info $GALAXY_MAP_INFO_HD; | $UNIT:#value=128620;"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    facts_.catalogue = c.names;
    sm::AddCatalogueRows(Fresh(), facts_);
    EXPECT_EQ(Taken(), c.expected);
  }
}

// Level 1 is the condition for any title; level 2 only adds the atmosphere lines below it.
// Levels(5), which is levels 0 and 2, therefore appends nothing. Class 18 is the last that has a
// row, and 19 gets the error key rather than an empty title.
TEST_F(BodyTextsTest, PlanetTitleNeedsLevelOneAndNamesTheAtmosphereAtLevelTwo) {
  struct Case {
    const char* name;
    sm::SurveyLevels record;
    int32_t planetClass;
    int32_t atmosphereClass;
    const char* expected;
  };
  // The title key is made of the class row's type key, not its English name.
  const Case cases[] = {
      {"level 1", sm::SurveyLevels::Levels(2), 0, 1, "$GALAXY_MAP_PLANETTITLE_Terrestrial_EarthLike;"},
      {"levels 1 and 2", sm::SurveyLevels::Levels(6), 0, 1,
       "$GALAXY_MAP_PLANETTITLE_Terrestrial_EarthLike;<BR>$GALAXY_MAP_INFO_AtmosphereType; "
       "$GALAXY_MAP_ATMOSPHERECLASS_eAtmosphereClass_EarthLike;"},
      {"levels 1 and 2 without atmosphere", sm::SurveyLevels::Levels(6), 0, 0,
       "$GALAXY_MAP_PLANETTITLE_Terrestrial_EarthLike;"},
      {"the last class row", sm::SurveyLevels::Levels(2), 18, 0, "$GALAXY_MAP_PLANETTITLE_Jovian_Helium;"},
      {"a class no row holds", sm::SurveyLevels::Levels(2), 19, 0, "$GALAXY_MAP_PLANETTITLE_Error;"},
      {"level 2 without level 1", sm::SurveyLevels::Levels(5), 0, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    planet_.classRecord.planetClass = c.planetClass;
    planet_.classRecord.atmosphereClass = c.atmosphereClass;
    // Starts with some text to show that the function appends: the "x" has to survive, and it is
    // all that remains when no title is due.
    oStringA title("x");
    sm::AppendPlanetTitle(title, planet_, c.record);
    EXPECT_EQ(std::string(title.Text()), std::string("x") + c.expected);
  }
}

}  // namespace system_map_body_texts_test
