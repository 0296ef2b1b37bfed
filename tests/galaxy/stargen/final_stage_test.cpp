// The final stage: the survey's orbit zones (edges, satellites, heat),
// scores and sites, the copy of its totals into the star system, and the
// fill-up of the site list from the orbit zones.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/final_stage.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/system_generator.h"
#include "galaxy/systems/star_system.h"
#include "src/core/serialisation/random.h"

namespace final_stage_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// The constants are written out in SI units, so the expected values come from the physics and not
// from the generator's own constants.
constexpr double kSolarMass = 1.988919616e30;
constexpr double kG = 6.67398e-11;
constexpr double kSigma = 5.6704e-8;

// A body with a chosen mass, radius and luminosity and no score of its own.
class Lump : public CometData {
 public:
  // The mass is all rock, and the luminosity is given directly, so a test can heat a zone without
  // changing the mass that sets its edges.
  Lump(double massKg, double radiusM, double watts) : CometData(nullptr), luminosity(W(watts)) {
    composition.mass[eMassTypes_Rock] = W(massKg);
    radius = W(radiusM);
  }
  WideFloat GetLuminosity() const override { return luminosity; }
  // Returns the chosen radius instead of deriving one from the composition; the density is
  // reported as zero.
  void GetDensityAndRadius(WideFloat* density, WideFloat* outRadius) override {
    *density = WideFloatZero;
    *outRadius = radius;
  }
  WideFloat luminosity;
};

// The temperature the survey reads at r from a source of L watts.
double Temperature(double watts, double r) { return std::pow(watts / (16.0 * M_PI * kSigma * r * r), 0.25); }

class FinalStageTest : public ::testing::Test {
 protected:
  FinalStageTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {}
  // Deletes whichever tree was surveyed last. A test that deletes its tree earlier must set the
  // pointer to null, or the tree would be deleted twice.
  ~FinalStageTest() override { delete tree; }

  BodyNode* Lumpy(double massKg, double radiusM = 7e8, double watts = 0.0) {
    return generator_pools::Make<BodyNode>(state, generator_pools::Make<Lump>(massKg, radiusM, watts));
  }
  OrbitNode* Orbit(PrimaryNode* around, GenNode* payload, double a, double e = 0.0) {
    OrbitElements elements;
    elements.semiMajorAxis = W(a);
    elements.eccentricity = W(e);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(elements);
    orbit->payload = payload;
    // An orbit without a payload is allowed; otherwise the payload is linked back to its orbit
    // before the append.
    if (payload != nullptr) payload->parent = orbit;
    EXPECT_TRUE(around->AppendSatellite(orbit));
    return orbit;
  }
  BodyNode* Planet(int32_t planetClass, double rockKg = 6e24) {
    PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
    data->composition.mass[eMassTypes_Rock] = W(rockKg);
    // The class is written straight into the record, so a test picks it freely instead of finding
    // a mass and a temperature that lead to it.
    data->classRecord.planetClass = planetClass;
    return generator_pools::Make<BodyNode>(state, data);
  }
  // Takes over the tree for deletion and clears the totals, but not the state's zones and sites or
  // the qualifying list. Those keep growing, so a test that surveys several trees clears what it
  // checks.
  void Survey(GenNode* root) {
    tree = root;
    totals.Clear();
    state.SurveyBodyTree(totals, &qualifying, root, nullptr);
  }

  SystemGenerator state;
  SurveyTotals totals;
  std::vector<PlanetData*> qualifying;
  GenNode* tree = nullptr;
};

TEST_F(FinalStageTest, ASunLikeStarAloneHasTheZoneOfThirtyKilometresASecond) {
  Survey(Lumpy(kSolarMass));
  ASSERT_EQ(state.zones.size(), 1u);
  // The radius where the circular speed is 30 km/s is G M / v^2, with v^2 = 9e8. The outer edge,
  // at four times that radius, is where the speed has halved to 15 km/s.
  const double inner = kG * kSolarMass / 9e8;  // about 1.47e11 m
  EXPECT_NEAR(D(state.zones[0].innerRadius), inner, inner * 1e-5);
  EXPECT_NEAR(D(state.zones[0].outerRadius), 4 * inner, inner * 4e-5);
  EXPECT_EQ(totals.nodeCount, 1u);
  // A lump scores nothing: no site.
  EXPECT_TRUE(state.sites.empty());
}

TEST_F(FinalStageTest, SatellitesPushTheInnerEdgeOutAndPullTheOuterEdgeIn) {
  const double inner = kG * kSolarMass / 9e8;
  const struct {
    double a, e;
    double inner, outer;
  } cases[] = {
      // Inside the middle: the inner edge moves to 1.5874 x the apoapsis.
      {2e11, 0.1, 1.5874 * 2.2e11, 4 * 1.5874 * 2.2e11},
      // Outside: the outer edge comes in to 0.62996 x the periapsis.
      {5e11, 0.1, inner, 0.62996 * 4.5e11},
  };
  for (const auto& c : cases) {
    state.zones.clear();
    BodyNode* star = Lumpy(kSolarMass);
    Orbit(star, Lumpy(1e20, 1e5), c.a, c.e);
    Survey(star);
    ASSERT_FALSE(state.zones.empty()) << c.a;
    // Satellites are surveyed before their primary, so the star's zone is the last in the list
    // even if the satellite has added one.
    const OrbitZone& zone = state.zones.back();
    EXPECT_EQ(zone.node, star);
    EXPECT_NEAR(D(zone.innerRadius), c.inner, c.inner * 1e-4) << c.a;
    EXPECT_NEAR(D(zone.outerRadius), c.outer, c.outer * 1e-4) << c.a;
    delete tree;
    tree = nullptr;
  }
}

TEST_F(FinalStageTest, HotZonesAreNarrowedOrEmptied) {
  const double inner = kG * kSolarMass / 9e8;
  const double outer = 4 * inner;
  // 100 suns: about 885 K at the inner edge, 443 K at the outer one.
  const double narrowed = 3.828e28;
  ASSERT_GT(Temperature(narrowed, inner), 800.0);
  ASSERT_LT(Temperature(narrowed, outer), 800.0);
  Survey(Lumpy(kSolarMass, 7e8, narrowed));
  ASSERT_EQ(state.zones.size(), 1u);
  // The new inner edge is the old outer edge times the square root of 443/800, about 0.744, which
  // gives 4.4e11 m. The outer edge is then set to four times the new inner one, beyond where it
  // was.
  const double newInner = outer * std::sqrt(Temperature(narrowed, outer) / 800.0);
  EXPECT_NEAR(D(state.zones[0].innerRadius), newInner, newInner * 1e-4);
  EXPECT_NEAR(D(state.zones[0].outerRadius), 4 * newInner, newInner * 4e-4);
  // Survey replaces the tree pointer without deleting the old tree, so this must happen before the
  // next survey.
  delete tree;
  tree = nullptr;

  // 10,000 suns: the outer edge is above 800 K too; no zone.
  state.zones.clear();
  // A hundred times the power raises the temperature by the fourth root of 100, about 3.16, so the
  // outer edge goes from 443 K to about 1400 K.
  ASSERT_GE(Temperature(3.828e30, outer), 800.0);
  Survey(Lumpy(kSolarMass, 7e8, 3.828e30));
  // The emptied zone (0 to 0) is not listed.
  EXPECT_TRUE(state.zones.empty());
}

TEST_F(FinalStageTest, DiscClassesAddToTheSecondWeight) {
  const struct {
    uint32_t discClass;
    double added;
  } cases[] = {{1, 1.0}, {2, 1.0}, {3, 5.0}, {4, 0.0}, {0, 0.0}};
  // The lump adds nothing itself, so the sum is the disc's share alone. Classes 4 and 0 score
  // nothing, yet their disc is still counted as a node.
  for (const auto& c : cases) {
    BodyNode* star = Lumpy(kSolarMass);
    DiscNode* disc = generator_pools::Make<DiscNode>(nullptr);
    disc->innerRadius = W(1e12);
    disc->outerRadius = W(2e12);
    disc->classBlock[0] = c.discClass;
    ASSERT_TRUE(star->AppendSatellite(disc));
    Survey(star);
    EXPECT_EQ(D(totals.sums[1]), c.added) << c.discClass;
    EXPECT_EQ(D(disc->score.values[4]), c.added) << c.discClass;
    EXPECT_EQ(totals.nodeCount, 2u);
    delete tree;
    tree = nullptr;
  }
}

// The first weight is stored in values[5] and the second in values[4]. Classes 3 and 4 also put
// the planet's density into values[6], which then becomes the site's share weight.
TEST_F(FinalStageTest, PlanetClassesSetTheWeightsOfTheirSites) {
  const struct {
    int32_t planetClass;
    double first, second;
    bool density;
  } cases[] = {
      {0, 25, 0, false}, {1, 25, 0, false}, {2, 35, 0, false}, {3, 0, 10, true},  {4, 0, 5, true},
      {7, 0, 0, false},  {12, 0, 1, false}, {13, 0, 5, false}, {18, 0, 0, false},
  };
  for (const auto& c : cases) {
    // Sites and zones pile up across surveys, and the checks below read the first entry of both
    // lists.
    state.sites.clear();
    state.zones.clear();
    BodyNode* star = Lumpy(kSolarMass);
    BodyNode* planet = Planet(c.planetClass);
    Orbit(star, planet, 3e12);
    Survey(star);
    const BodyScore& s = planet->score;
    EXPECT_EQ(D(s.values[5]), c.first) << c.planetClass;
    EXPECT_EQ(D(s.values[4]), c.second) << c.planetClass;
    WideFloat density, radius;
    planet->data->GetDensityAndRadius(&density, &radius);
    EXPECT_EQ(D(s.values[6]), c.density ? D(density) : 0.0) << c.planetClass;
    // A planet without a solid surface never qualifies.
    EXPECT_TRUE(qualifying.empty());
    // One positive weight is enough for a site: class 12, with 0 and 1, gets one, while classes 7
    // and 18, with two zeros, get none.
    const bool site = c.first > 0 || c.second > 0;
    ASSERT_EQ(state.sites.size(), site ? 1u : 0u) << c.planetClass;
    if (site) {
      const SiteRecord& r = state.sites[0];
      EXPECT_EQ(r.body, planet->data);
      EXPECT_EQ(D(r.categoryWeights[0]), c.first);
      EXPECT_EQ(D(r.categoryWeights[3]), c.second);
      EXPECT_EQ(D(r.shareWeight), D(s.values[6]));
      EXPECT_EQ(r.qualifyingIndex, -1);
      EXPECT_EQ(r.stationType, -1);
      // The planet's own zone.
      EXPECT_EQ(state.zones.front().node, planet);
      EXPECT_EQ(D(r.innerRadius), D(state.zones.front().innerRadius));
    }
    // The moon-first order: the planet is scored before its star.
    EXPECT_EQ(totals.nodeCount, 3u);
    delete tree;
    tree = nullptr;
  }
}

TEST_F(FinalStageTest, StarClassesGiveTheFirstWeight) {
  const struct {
    uint16_t kind;
    double first;
  } cases[] = {{24, 0}, {25, 15}, {39, 15}, {40, 25}, {43, 25}, {20, 0}};
  // The rows sit on both sides of the steps: 24 gives 0 and 25 gives 15, 39 still gives 15 and 40
  // gives 25.
  for (const auto& c : cases) {
    state.sites.clear();
    SectorStar record{};
    record.classFlags = c.kind;
    record.mass = 256;
    record.radius = 32768;
    StarBodyData* data = generator_pools::Make<StarBodyData>(record, oStringA());
    data->composition.mass[eMassTypes_Gas] = W(kSolarMass);
    Survey(generator_pools::Make<BodyNode>(state, data));
    EXPECT_EQ(D(tree->score.values[5]), c.first) << c.kind;
    EXPECT_EQ(state.sites.size(), c.first > 0 ? 1u : 0u) << c.kind;
    delete tree;
    tree = nullptr;
  }
}

TEST_F(FinalStageTest, AStationBlocksItsParentsZoneAndIsListed) {
  BodyNode* star = Lumpy(kSolarMass);
  BodyNode* planet = Planet(0);
  Orbit(star, planet, 3e12);
  StationData* station = generator_pools::Make<StationData>(nullptr);
  // The station orbits the planet, not the star, so the planet is the one that loses its zone.
  Orbit(planet, generator_pools::Make<BodyNode>(state, station), 1e8);
  Survey(star);
  ASSERT_EQ(state.stations.size(), 1u);
  EXPECT_EQ(state.stations[0], station);
  EXPECT_EQ(station->listed, 1);
  // The planet lost its zone and its site; the star keeps its own.
  for (const OrbitZone& z : state.zones) EXPECT_NE(z.node, planet);
  // A class 0 planet would otherwise give a site with a first weight of 25, so the empty list is
  // the station's doing.
  EXPECT_TRUE(state.sites.empty());
  EXPECT_EQ(state.zones.size(), 1u);
}

TEST_F(FinalStageTest, TotalsListPositiveValuesAndSumTheLastFourFields) {
  SurveyTotals t;
  t.Clear();
  // The first field decides whether a row is listed: 0.5 is, while 0 and -1 are not, even though
  // the second row has values in the next two fields. The last three columns add up in any case,
  // to 3+1+0 = 4, 4+1+0 = 5 and 5+1+10 = 16.
  const double rows[3][7] = {{0.5, 1, 2, 0, 3, 4, 5}, {0, 1, 2, 0, 1, 1, 1}, {-1, 0, 0, 0, 0, 0, 10}};
  for (const auto& row : rows) {
    BodyScore s;
    for (int i = 0; i < 7; ++i) s.values[i] = W(row[i]);
    AddScore(&t, s);
  }
  ASSERT_EQ(t.scoreEntries.size(), 1u);
  EXPECT_EQ(D(t.scoreEntries[0].value), 0.5);
  EXPECT_EQ(D(t.scoreEntries[0].settlementGrade), 1.0);
  EXPECT_EQ(D(t.scoreEntries[0].capacity), 2.0);
  EXPECT_NEAR(D(t.sums[1]), 4.0, 1e-5);
  EXPECT_NEAR(D(t.sums[2]), 5.0, 1e-5);
  EXPECT_NEAR(D(t.sums[3]), 16.0, 1e-5);
  EXPECT_EQ(t.nodeCount, 3u);
}

TEST_F(FinalStageTest, TheStageCopiesTheSurveyIntoTheSystemAndEmptiesItsNamedEntries) {
  StarSystem system(nullptr, SystemRequestRef(), 0);
  system.MutableSurvey().namedEntries.push_back(systems::NamedEntry{});
  // Stale values are planted on purpose: a stage that added to the old survey would end with 102
  // nodes instead of 3.
  system.MutableSurvey().nodeCount = 99;
  SystemGenerator gen(nullptr, SystemRequestRef(), &system, 2, 0, 0);
  BodyNode* star = Lumpy(kSolarMass);
  Orbit(star, Planet(2), 3e12);
  gen.root = star;
  gen.FinalStage();
  EXPECT_TRUE(system.Survey().namedEntries.empty());
  EXPECT_EQ(system.Survey().nodeCount, 3u);
  // The class 2 planet's first weight of 35 arrives in the third sum.
  EXPECT_EQ(D(system.Survey().sums[2]), 35.0);
  // Without metadata nothing is distributed: no site is kept.
  EXPECT_TRUE(gen.sites.empty());
  EXPECT_TRUE(gen.jurisdictions.empty());
}

// --- The site list's fill-up --------------------------------------------------------

SystemMetaData Wanting(size_t sites, uint64_t population = 1000) {
  SystemMetaData m;
  m.population = population;
  // The number of wanted sites is the length of the station list; the entries themselves stay at
  // their defaults.
  m.stations.resize(sites);
  return m;
}

TEST_F(FinalStageTest, FillUpCyclesThroughTheZones) {
  BodyNode* a = Lumpy(1e24);
  BodyNode* b = Lumpy(1e24);
  tree = a;
  // Two zones for five wanted sites force the fill-up to start over: a, b, a, b, a.
  state.zones = {OrbitZone{a, W(1e7), W(4e7)}, OrbitZone{b, W(2e7), W(8e7)}};
  const SystemMetaData m = Wanting(5);
  state.FillSiteList(&m);
  ASSERT_EQ(state.sites.size(), 5u);
  const BodyData* expected[5] = {a->data, b->data, a->data, b->data, a->data};
  for (size_t i = 0; i < 5; ++i) {
    const SiteRecord& s = state.sites[i];
    EXPECT_EQ(s.body, expected[i]) << i;
    EXPECT_EQ(D(s.innerRadius), i % 2 == 0 ? 1e7 : 2e7);
    EXPECT_EQ(D(s.categoryWeights[0]), 0.0);
    // A filled-up site carries fixed weights, 1 in the last category and a share of 10000, instead
    // of any score from its body.
    EXPECT_EQ(D(s.categoryWeights[3]), 1.0);
    EXPECT_EQ(D(s.shareWeight), 10000.0);
    EXPECT_EQ(s.qualifyingIndex, -1);
    EXPECT_EQ(s.stationType, -1);
  }
  // The fixture's tree pointer covers a alone, and b is not attached to it, so b is deleted here.
  delete b;
}

TEST_F(FinalStageTest, FillUpAddsNothingWhenNothingIsWantedOrTheZonesEnd) {
  BodyNode* a = Lumpy(1e24);
  tree = a;
  const struct {
    const char* what;
    size_t existing, wanted;
    uint64_t population;
    bool reversedZone;
    size_t after;
  } cases[] = {
      {"enough sites", 3, 3, 1000, false, 3},
      {"more than wanted", 4, 3, 1000, false, 4},
      {"no settlement", 0, 3, 0, false, 0},
      // 260 sites: the low byte (4) is below 5, but the full count is not.
      {"full count compared", 260, 5, 1000, false, 260},
      {"zone without width", 0, 3, 1000, true, 0},
      {"emptied zone", 0, 3, 1000, true, 0},
  };
  for (const auto& c : cases) {
    state.sites.assign(c.existing, SiteRecord{});
    // The flag makes the outer edge equal to the inner one, 4e7, so the zone has no width;
    // otherwise it runs from 4e7 to 8e7.
    state.zones = {OrbitZone{a, W(4e7), c.reversedZone ? W(4e7) : W(8e7)}};
    if (std::string(c.what) == "emptied zone") state.zones = {OrbitZone{a, WideFloatZero, WideFloatZero}};
    const SystemMetaData m = Wanting(c.wanted, c.population);
    state.FillSiteList(&m);
    EXPECT_EQ(state.sites.size(), c.after) << c.what;
  }
  state.sites.clear();
  // Null metadata means that nothing is wanted; the zone left over from the last case must not be
  // used.
  state.FillSiteList(nullptr);
  EXPECT_TRUE(state.sites.empty());
  // With three sites wanted and no zone to cycle through, the fill-up has to end instead of going
  // round for ever.
  state.zones.clear();
  const SystemMetaData m = Wanting(3);
  state.FillSiteList(&m);
  EXPECT_TRUE(state.sites.empty());
}

}  // namespace final_stage_test
