// Settlement shares and station economies: the economy choice's scores,
// bonus, ties and shares, the population share and its adjustment, and the
// stations' shares of a system's settlement.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/settlement.h"
#include "galaxy/stargen/site_record.h"
#include "galaxy/stargen/system_generator.h"

namespace settlement_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
// Weights and scores are WideFloat in the code under test, so the tables below hold plain doubles
// and convert at the call.
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// Economy codes as they appear in the system record and in the results. A result of 1 in the tests
// below stands where no economy was chosen.
constexpr uint32_t kAgri = 3, kIndustrial = 4, kTourism = 20, kExtraction = 2, kRefinery = 7;

SystemMetaData Meta(uint32_t primary, uint32_t secondary, uint64_t population = 0) {
  SystemMetaData m;
  m.primaryEconomy = primary;
  m.secondaryEconomy = secondary;
  m.population = population;
  return m;
}

// The four weights are what the economies are scored against. The share weight counts only for the
// population, so the tests of the choice alone leave it at zero.
SiteRecord Site(double c0, double c1, double c2, double c3, double share = 0) {
  SiteRecord s;
  s.categoryWeights[0] = W(c0);
  s.categoryWeights[1] = W(c1);
  s.categoryWeights[2] = W(c2);
  s.categoryWeights[3] = W(c3);
  s.shareWeight = W(share);
  return s;
}

// An economy's score is its rate times the category weight, and the primary's is also multiplied
// by the bonus. The first row gives 100 x 2 x 4 = 800 against 0. The winner's percentage is cut,
// not rounded: 5 / (5 + 4) = 55.6 becomes 55. In the row the secondary wins, Tourism's 100 stands
// against 5 x 0.01 / 2 x 2 = 0.05; so small a rest is dropped, leaving share 100 and second
// economy 1.
TEST(ChooseEconomy, ScoresTiesAndShares) {
  struct Case {
    const char* what;
    uint32_t primary, secondary;
    SiteRecord site;
    double bonus;
    uint32_t economy, secondaryEconomy;
    int share;
    double bonusAfter;
  } cases[] = {
      {"only category 1: Agri 100 x w x 4 against 0", kAgri, kIndustrial, Site(0, 2, 0, 0), 4, kAgri, 1, 100, 2},
      {"all categories zero", kAgri, kIndustrial, Site(0, 0, 0, 0), 4, 1, 1, 0, 4},
      // Category 3 alone: Extraction 5 x 1, Refinery 4 x 1; bonus 1 keeps it.
      {"primary ahead, shares split", kExtraction, kRefinery, Site(0, 0, 0, 1), 1, kExtraction, kRefinery, 55, 1},
      {"equal scores: the primary wins", kIndustrial, 6, Site(0, 0, 0, 1), 1, kIndustrial, 6, 50, 1},
      {"the secondary wins, the bonus stays", kExtraction, kTourism, Site(1, 0, 0, 0.01), 2, kTourism, 1, 100, 2},
      // Ranked: category 3 (w 1) first: Industrial 3; category 1 (w 0.02)
      // second at 1/2: Agri 100 x 0.02 / 2 = 1. Share 3 / 4 (60 unranked).
      {"rank halves the second category", kIndustrial, kAgri, Site(0, 0.02, 0, 1), 1, kIndustrial, kAgri, 75, 1},
  };
  for (const Case& c : cases) {
    SystemMetaData meta = Meta(c.primary, c.secondary);
    // The bonus is read and written through the pointer, so each row needs a fresh one. It halves
    // when the primary wins, 4 to 2 in the first row, and stays when nothing scores or the
    // secondary wins.
    WideFloat bonus = W(c.bonus);
    const EconomyChoice choice = ChooseEconomy(meta, c.site, &bonus, W(-1), WideFloatZero, 0, 0, 1);
    EXPECT_EQ(choice.economy, c.economy) << c.what;
    EXPECT_EQ(choice.secondaryEconomy, c.secondaryEconomy) << c.what;
    EXPECT_EQ(choice.share, c.share) << c.what;
    EXPECT_NEAR(D(bonus), c.bonusAfter, 1e-6) << c.what;
    EXPECT_EQ(choice.population, 0u) << "no total weight: no population";
  }
}

TEST(ChooseEconomy, BonusHalvesDownToOne) {
  SystemMetaData meta = Meta(kAgri, kIndustrial);
  WideFloat bonus = W(3);
  // One bonus carried through three calls: 3 becomes 1.5, then 0.75 is raised to the floor of 1,
  // where it stays.
  for (double expected : {1.5, 1.0, 1.0}) {
    ChooseEconomy(meta, Site(0, 1, 0, 0), &bonus, W(-1), WideFloatZero, 0, 0, 1);
    EXPECT_NEAR(D(bonus), expected, 1e-6);
  }
}

// The base population is the site's share weight over the total weight: 1 / 4 x 1000 = 250. The
// adjustment by g and h applies only if the share weight equals the reference, and fractions are
// cut, so 156.25 gives 156.
TEST(ChooseEconomy, PopulationShareAndAdjustment) {
  SystemMetaData meta = Meta(kAgri, kIndustrial);
  struct Case {
    double share, reference;
    uint8_t g, h;
    uint64_t population;
  } cases[] = {
      {1, 5, 0, 1, 250},  // 1/4 of 1000, reference differs: no adjustment
      {1, 1, 2, 1, 125},  // h < g: divided by g
      {1, 1, 1, 2, 156},  // x (1 - 3/8) = 156.25
      {1, 1, 0, 1, 250},  // g = 0: unchanged
  };
  for (const Case& c : cases) {
    WideFloat bonus = W(1);
    const SiteRecord site = Site(0, 1, 0, 0, c.share);
    const EconomyChoice choice = ChooseEconomy(meta, site, &bonus, W(c.reference), W(4), 1000, c.g, c.h);
    EXPECT_EQ(choice.population, c.population) << int(c.g) << "/" << int(c.h);
  }
}

class ShareSettlementTest : public ::testing::Test {
 protected:
  ShareSettlementTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {}

  // A station on an orbit around `primary`.
  StationData* StationAround(PrimaryNode* primary) {
    StationData* data = generator_pools::Make<StationData>(nullptr);
    // Marker values that no expected choice contains, so a station whose economy was left alone
    // can be told from one that was given a result.
    data->information.economy = 77;
    data->information.secondaryEconomy = 78;
    data->information.economyShare = 79;
    BodyNode* body = generator_pools::Make<BodyNode>(state, data);
    OrbitElements e;
    e.semiMajorAxis = W(1e7);
    OrbitNode* orbit = generator_pools::Make<OrbitNode>(e);
    orbit->payload = body;
    body->parent = orbit;
    // The primary takes the orbit, and with it the station, so stations are not put into owned and
    // go when their primary is deleted.
    EXPECT_TRUE(primary->AppendSatellite(orbit));
    return data;
  }
  BodyNode* Planet(double firstWeight, double secondWeight) {
    PlanetData* data = generator_pools::Make<PlanetData>(nullptr);
    BodyNode* planet = generator_pools::Make<BodyNode>(state, data);
    // The first weight ends up in economy category 0 and the second in category 3, as the
    // expectations in the tests show.
    planet->score.values[5] = W(firstWeight);
    planet->score.values[4] = W(secondWeight);
    owned.push_back(planet);
    return planet;
  }
  ~ShareSettlementTest() override {
    // Only the top nodes are listed here. They are deleted in the destructor body, before the
    // member state they were made with is destroyed.
    for (GenNode* n : owned) delete n;
  }

  SystemGenerator state;
  std::vector<GenNode*> owned;
};

TEST_F(ShareSettlementTest, EqualSharesAndEconomiesFromTheBody) {
  BodyNode* tourist = Planet(3, 0);  // category 0 (Tourism 100) and 1/2 for category 3
  BodyNode* mine = Planet(0, 2);
  OrbitElements pair;
  BinaryNode* binary = generator_pools::Make<BinaryNode>(state, pair);
  owned.push_back(binary);
  StationData* stations[3] = {StationAround(tourist), StationAround(mine), StationAround(binary)};
  const SystemMetaData meta = Meta(kTourism, kExtraction, 900);
  // Starts above zero to show that the settled population is added to the total: 5 + 3 x 100 =
  // 305.
  uint64_t total = 5;
  ShareSettlement(&meta, stations, 3, &total);
  EXPECT_EQ(total, 305u);
  // A third of the system's 900 is divided evenly among the three stations: 900 / 3 / 3 = 100. The
  // station around the binary gets its part as well, although its economy is not chosen.
  for (StationData* s : stations) EXPECT_EQ(s->population, 100u);
  // Tourism 100 x 3 x 4 against Extraction 5 x 1/2 x 1/2.
  EXPECT_EQ(stations[0]->information.economy, kTourism);
  EXPECT_EQ(stations[0]->information.secondaryEconomy, 1);
  // 1200 against 1.25 is 99.9%, which counts as the whole, so no second economy is named.
  EXPECT_EQ(stations[0]->information.economyShare, 100);
  // Category 3 only: Extraction 5 x 2 beats Tourism's 0.
  EXPECT_EQ(stations[1]->information.economy, kExtraction);
  EXPECT_EQ(stations[1]->information.economyShare, 100);
  // Around a binary pair: economy bytes untouched.
  EXPECT_EQ(stations[2]->information.economy, 77);
  EXPECT_EQ(stations[2]->information.secondaryEconomy, 78);
  EXPECT_EQ(stations[2]->information.economyShare, 79);
}

TEST_F(ShareSettlementTest, NoScoreFallsBackToThePrimaryEconomy) {
  BodyNode* bare = Planet(0, 0);
  StationData* stations[1] = {StationAround(bare)};
  // Agri and Monastic score nothing in categories 0 and 3, the only ones a
  // planet without authored record weighs.
  const SystemMetaData meta = Meta(kAgri, 16, 30);
  uint64_t total = 0;
  // ChooseEconomy alone answers economy 1 with share 0 when nothing scores. For a station that is
  // replaced by the system's primary economy at 100. The population is unaffected: 30 / 3 = 10 for
  // the single station.
  ShareSettlement(&meta, stations, 1, &total);
  EXPECT_EQ(stations[0]->population, 10u);
  EXPECT_EQ(stations[0]->information.economy, kAgri);
  EXPECT_EQ(stations[0]->information.secondaryEconomy, 1);
  EXPECT_EQ(stations[0]->information.economyShare, 100);
}

TEST_F(ShareSettlementTest, NothingWithoutRecordOrStations) {
  BodyNode* p = Planet(1, 1);
  StationData* stations[1] = {StationAround(p)};
  uint64_t total = 0;
  // Without a system record the call returns with both the total and the station's population
  // untouched; with a record but a count of 0, the total stays as it was too.
  ShareSettlement(nullptr, stations, 1, &total);
  EXPECT_EQ(total, 0u);
  EXPECT_EQ(stations[0]->population, 0u);
  const SystemMetaData meta = Meta(kAgri, kAgri, 900);
  ShareSettlement(&meta, stations, 0, &total);
  EXPECT_EQ(total, 0u);
}

}  // namespace settlement_test
