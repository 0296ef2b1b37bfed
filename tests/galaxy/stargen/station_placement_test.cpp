// The population step (authored stations placed on the best sites, their
// economies, limits and entries) and the jurisdictions (names, station
// records, station bodies on orbits drawn from the sites' zones).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "galaxy/generatordata/station_names_interface.h"
#include "galaxy/generatordata/station_quant_table.h"
#include "galaxy/generatordata/station_quant_table_interface.h"
#include "galaxy/generatordata/system_meta_data.h"
#include "galaxy/stargen/body_data.h"
#include "galaxy/stargen/gen_node.h"
#include "galaxy/stargen/station_orbit.h"
#include "galaxy/stargen/system_generator.h"
#include "src/core/serialisation/random.h"

namespace station_placement_test {

double D(const WideFloat& x) { return WideFloatToDouble(x); }
WideFloat W(double x) { return WideFloat::FromDouble(x, 0); }

// Economy ids passed to Meta. Ids 0 and 1 as the primary economy count as having none, as the
// first test checks, so the other tests use these two or plain 2.
constexpr uint32_t kAgri = 3, kIndustrial = 4;

// Every entry answers every government and economy; a faction list only for
// `faction`.
class FakeQuantTable : public IStationQuantTable {
 public:
  bool IsReady() const override { return true; }
  const StationQuantEntry* EntryByName(const oStringA&) const override { return nullptr; }
  // Searches only the general list. A type that stands in the faction list alone, such as 21
  // below, cannot be resolved by its id here.
  const StationQuantEntry* EntryById(uint32_t id) const override {
    for (const StationQuantEntry& e : entries) {
      if (e.id == id) return &e;
    }
    return nullptr;
  }
  // Notes the economy before filling the list, so an empty `economies` proves that the general
  // list was never asked for. The list receives pointers into `entries`, which therefore must not
  // be changed while a caller still uses them.
  void EntriesFor(uint32_t, uint32_t economy, uint64_t, bool, List* out) const override {
    economies.push_back(economy);
    for (const StationQuantEntry& e : entries) out->push_back(&e);
  }
  void FactionEntriesFor(uint64_t f, uint32_t, uint32_t, uint64_t, bool, List* out) const override {
    if (f != faction) return;
    for (const StationQuantEntry& e : factionEntries) out->push_back(&e);
  }
  const StationQuantEntry* RandomEntry(MersenneTwister&) const override { return nullptr; }

  // The population ceiling is the largest 64-bit value, so no entry is ruled out by it. Equal
  // weights give entries equal chances; a weight of 0 makes an entry impossible to pick. The name
  // "type 5" for id 5 is what the jurisdiction tests look for in the station's texts.
  static StationQuantEntry Entry(uint32_t id, uint32_t kind, float weight = 1.0f) {
    StationQuantEntry e;
    e.id = id;
    e.kind = kind;
    e.weight = weight;
    e.name = oStringA::FromFormat("type %u", id);
    e.maxPopulation = ~uint64_t{0};
    return e;
  }

  std::vector<StationQuantEntry> entries;
  std::vector<StationQuantEntry> factionEntries;
  // Differs from the 12 that Meta writes, so the faction list stays empty unless a test sets the
  // record's faction to this value.
  uint64_t faction = 77;
  mutable std::vector<uint32_t> economies;
};

// Names from the seed; a name in use gets a mark until it is free.
class FakeNames : public IStationNames {
 public:
  // Only reads `used`: the caller has to add each returned name, or the next site gets the same
  // one. With `sameName`, three sites in a row get Port, Port' and Port''. The loop ends because
  // `used` is finite and each round makes the name longer.
  oStringA UniqueName(uint64_t seed, uint32_t first, uint32_t second, uint64_t, uint64_t, bool,
                      const oHashSet<oStringA>& used, bool* gaveUp) const override {
    *gaveUp = false;
    std::string name =
        sameName ? "Port" : "Port " + std::to_string(seed) + "/" + std::to_string(first) + "/" + std::to_string(second);
    while (used.Find(oStringA(name.c_str())) != nullptr) name += "'";
    return oStringA(name.c_str());
  }
  oStringA BuildName(MersenneTwister&, uint32_t, uint32_t, uint64_t, uint64_t, bool) const override {
    return oStringA();
  }
  bool IsReady() const override { return true; }
  bool sameName = false;
};

class Lump : public CometData {
 public:
  Lump() : CometData(nullptr) { composition.mass[eMassTypes_Rock] = W(1e24); }
};

class StationPlacementTest : public ::testing::Test {
 protected:
  // The tests call the population and jurisdiction steps directly, without Evolve, so the random
  // generator is created here. It gets no seed of its own, and the tests therefore do not rely on
  // which of several possible entries is drawn.
  StationPlacementTest() : state(nullptr, SystemRequestRef(), nullptr, 2, 0, 0) {
    state.services.stationQuant = &table;
    state.services.stationNames = &names;
    state.random.reset(new MersenneTwister);
    host = generator_pools::Make<BodyNode>(state, generator_pools::Make<Lump>());
    // Above 1,000,000 people the first station must be of kind 6.
    table.entries = {FakeQuantTable::Entry(5, 6), FakeQuantTable::Entry(9, 2)};
  }
  // Runs before the members are destroyed, so the station bodies hung below the host go while the
  // generation state, whose records they point to, is still alive.
  ~StationPlacementTest() override { delete host; }

  // A site refers to the body's data, not to its node; new orbits must still end up below `host`.
  // Both zone bounds fit into 32 bits, so an orbit radius takes a single draw. The default -1
  // marks a site that does not qualify; the tests pass 0 for one that does, with at most one share
  // in the list.
  SiteRecord Site(double c0, double c1, double c2, double c3, int32_t qualifying = -1) {
    SiteRecord s;
    s.body = host->data;
    s.innerRadius = W(1e8);
    s.outerRadius = W(3e8);
    s.categoryWeights[0] = W(c0);
    s.categoryWeights[1] = W(c1);
    s.categoryWeights[2] = W(c2);
    s.categoryWeights[3] = W(c3);
    s.qualifyingIndex = qualifying;
    return s;
  }
  // The number of entries also caps how many sites can be kept. Each entry has its own id and
  // index, and most other fields differ from each other, so a check can tell which entry and which
  // field a value came from.
  static SystemMetaData Meta(uint32_t primary, uint32_t secondary, uint64_t population, size_t entries) {
    SystemMetaData m;
    m.primaryEconomy = primary;
    m.secondaryEconomy = secondary;
    m.population = population;
    m.faction = 12;
    m.government = 6;
    for (size_t i = 0; i < entries; ++i) {
      SystemStationEntry e;
      e.index = static_cast<uint32_t>(100 + i);
      e.id = 5000 + i;
      e.value = 7;
      e.value16 = 8;
      e.byte24 = 24;
      e.primaryEconomy = 3;
      e.secondaryEconomy = 4;
      e.byte27 = 27;
      m.stations.push_back(e);
    }
    return m;
  }

  // The state holds plain pointers to both fakes. They are declared before it so that they are
  // destroyed after it.
  FakeQuantTable table;
  FakeNames names;
  SystemGenerator state;
  BodyNode* host = nullptr;
};

TEST_F(StationPlacementTest, WithoutARecordPopulationOrEconomyNoSiteIsKept) {
  // One reason per case: no population, primary economy 1, primary economy 0. In the last two Agri
  // is only the secondary economy, which is not enough to keep the site.
  const SystemMetaData cases[] = {Meta(kAgri, 1, 0, 3), Meta(1, kAgri, 1000, 3), Meta(0, kAgri, 1000, 3)};
  for (const SystemMetaData& m : cases) {
    state.sites = {Site(0, 0, 0, 0, 0)};
    state.DistributePopulation(&m);
    EXPECT_TRUE(state.sites.empty());
  }
  state.sites = {Site(0, 0, 0, 0, 0)};
  state.DistributePopulation(nullptr);
  EXPECT_TRUE(state.sites.empty());
}

TEST_F(StationPlacementTest, QualifyingSitesScoreBySharesAndEconomies) {
  const struct {
    const char* what;
    uint32_t primary, secondary;
    std::vector<uint16_t> shares;
    double settled, terraforming;  // the weighted terms of categories 1 and 2
    uint32_t economy;
  } cases[] = {
      // No share list with an Agri economy: u = 1, t2 = 25 (x w1 = 2).
      {"no shares, Agri", kAgri, 0, {}, 50, 0, kAgri},
      // Without Agri: u = 0, t3 = 10 (x w0 = 2 + 1/2).
      {"no shares, no Agri", kIndustrial, 2, {}, 0, 25, kIndustrial},
      {"share below 0.75", kAgri, kIndustrial, {49151}, 0, 20, kIndustrial},
      {"share 1", kAgri, kIndustrial, {65535}, 62.5, 0, kAgri},
  };
  for (const auto& c : cases) {
    SystemMetaData m = Meta(c.primary, c.secondary, 1000000000, 3);
    m.shares = c.shares;
    state.sites = {Site(0, 0, 0, 0, 0)};
    state.DistributePopulation(&m);
    ASSERT_EQ(state.sites.size(), 1u) << c.what;
    const SiteRecord& s = state.sites[0];
    EXPECT_NEAR(D(s.categoryWeights[1]), c.settled, 1e-4) << c.what;
    EXPECT_NEAR(D(s.categoryWeights[2]), c.terraforming, 1e-4) << c.what;
    // The site starts with four zero weights, so categories 0 and 3 add nothing and the total is
    // the sum of these two terms.
    EXPECT_NEAR(D(s.shareWeight), c.settled + c.terraforming, 1e-4) << c.what;
    EXPECT_EQ(s.economy, c.economy) << c.what;
  }
}

TEST_F(StationPlacementTest, ASlightlyLargerShareStartsTheSettledTerm) {
  SystemMetaData m = Meta(kAgri, kIndustrial, 1000000000, 3);
  // 49152 / 65535 is 0.750011, one step above the share in the previous test that still gave 0 and
  // 20. The change is tiny, so only its direction is checked.
  m.shares = {49152};  // just above 0.75: h small, t3 just under 10
  state.sites = {Site(0, 0, 0, 0, 0)};
  state.DistributePopulation(&m);
  ASSERT_EQ(state.sites.size(), 1u);
  EXPECT_GT(D(state.sites[0].categoryWeights[1]), 0.0);
  EXPECT_LT(D(state.sites[0].categoryWeights[2]), 20.0);
}

TEST_F(StationPlacementTest, PlacedSitesTakeTheRecordsStationEntriesInOrderUntilTheyRunOut) {
  const SystemMetaData m = Meta(kAgri, kIndustrial, 3000000000ull, 2);
  // Three sites compete for two entries. The one with weight 5 comes first in the list but scores
  // lowest, so it is dropped, and the list is left in order of placement.
  state.sites = {Site(0, 0, 0, 5), Site(0, 0, 0, 9), Site(0, 0, 0, 7)};
  state.DistributePopulation(&m);
  ASSERT_EQ(state.sites.size(), 2u);
  // Best first: the weights 9 and 7 (x w2 = 1).
  EXPECT_EQ(D(state.sites[0].shareWeight), 9.0);
  EXPECT_EQ(D(state.sites[1].shareWeight), 7.0);
  for (size_t i = 0; i < 2; ++i) {
    const SiteRecord& s = state.sites[i];
    EXPECT_EQ(s.stationId, 5000 + i);
    EXPECT_EQ(s.stationIndex, 100 + i);
    EXPECT_EQ(s.stationValue, 7u);
    EXPECT_EQ(s.stationValue64, 8u);
    EXPECT_EQ(s.stationBytes[0], 24);
    EXPECT_EQ(s.stationBytes[3], 27);
    EXPECT_EQ(s.factionId, 12u);
    EXPECT_EQ(s.government, 6u);
    EXPECT_EQ(s.seedId, i);  // the system address (0) counted up
    EXPECT_TRUE(s.stationType == 5 || s.stationType == 9);
    EXPECT_GT(s.population, 0u);
  }
}

TEST_F(StationPlacementTest, LimitsComeFromTheRemainingPopulation) {
  // Nine entries and five sites are more than any case can use, so the population alone sets the
  // limit. 250000 still allows two stations; one person more allows three, as the next test uses.
  const struct {
    uint64_t population;
    size_t placed;
  } cases[] = {{5000, 1}, {250000, 2}, {1000001, 3}};
  table.entries = {FakeQuantTable::Entry(5, 1), FakeQuantTable::Entry(6, 6)};
  for (const auto& c : cases) {
    const SystemMetaData m = Meta(kAgri, kIndustrial, c.population, 9);
    state.sites.assign(5, Site(0, 0, 0, 3));
    state.DistributePopulation(&m);
    EXPECT_EQ(state.sites.size(), c.placed) << c.population;
  }
  // Above 1,000,000 a kind-6 station comes first, and one is the most.
  ASSERT_EQ(state.sites.size(), 3u);
  EXPECT_EQ(state.sites[0].stationType, 6);
  EXPECT_EQ(state.sites[1].stationType, 5);
  EXPECT_EQ(state.sites[2].stationType, 5);
}

TEST_F(StationPlacementTest, StationsAlreadyInTheTreeCountAsPlaced) {
  // It is only listed in `state.stations` and hangs below no node, so deleting the host does not
  // reach it and the test frees it. Three allowed minus one present leaves two sites.
  StationData* present = generator_pools::Make<StationData>(nullptr);
  state.stations = {present};
  const SystemMetaData m = Meta(kAgri, kIndustrial, 250001, 9);  // three stations at most
  state.sites.assign(5, Site(0, 0, 0, 3));
  state.DistributePopulation(&m);
  EXPECT_EQ(state.sites.size(), 2u);
  delete present;
}

TEST_F(StationPlacementTest, EntriesComeFromTheFactionListWhenItHasAny) {
  SystemMetaData m = Meta(kAgri, kIndustrial, 3000000000ull, 2);
  m.faction = table.faction;
  // Kind 6, because this population is above 1,000,000 and the first station must be of that kind.
  table.factionEntries = {FakeQuantTable::Entry(21, 6)};
  state.sites = {Site(0, 0, 0, 5)};
  state.DistributePopulation(&m);
  ASSERT_EQ(state.sites.size(), 1u);
  EXPECT_EQ(state.sites[0].stationType, 21);
  EXPECT_TRUE(table.economies.empty());

  // A faction list that yields no pick does not fall back.
  table.factionEntries = {FakeQuantTable::Entry(21, 6, 0.0f)};
  state.sites = {Site(0, 0, 0, 5)};
  state.DistributePopulation(&m);
  // The general list still holds type 5 of kind 6, which would have been picked if the step had
  // fallen back to it.
  EXPECT_TRUE(state.sites.empty());
}

TEST_F(StationPlacementTest, AllZeroTotalsStillGiveTheFirstSiteAChance) {
  const SystemMetaData m = Meta(kAgri, kIndustrial, 3000000000ull, 2);
  state.sites = {Site(0, 0, 0, 0), Site(0, 0, 0, 0)};
  state.DistributePopulation(&m);
  ASSERT_EQ(state.sites.size(), 1u);
  // Every category is raised from 0 to 1, so the total is 4. The second site is not kept, although
  // a second entry is free.
  EXPECT_EQ(D(state.sites[0].shareWeight), 4.0);
  for (const WideFloat& t : state.sites[0].categoryWeights) EXPECT_EQ(D(t), 1.0);
}

TEST_F(StationPlacementTest, RestrictedEntriesTakePartOnlyBelowLevelSixty) {
  StationQuantEntry restricted = FakeQuantTable::Entry(31, 2);
  restricted.restrictedForPicker = 1;
  table.entries = {restricted};
  const struct {
    uint8_t level;
    size_t kept;
  } cases[] = {{59, 1}, {60, 0}, {200, 0}};
  for (const auto& c : cases) {
    // The population stays below 1,000,000 on purpose: above it this kind-2 entry would be refused
    // as first station whatever the level, and the test would not show the level's effect.
    SystemMetaData m = Meta(kAgri, kIndustrial, 900000, 2);
    m.placementLevel = c.level;
    state.sites = {Site(0, 0, 0, 5)};
    state.DistributePopulation(&m);
    EXPECT_EQ(state.sites.size(), c.kept) << int{c.level};
  }
}

TEST_F(StationPlacementTest, NothingToPickRemovesTheSite) {
  table.entries.clear();
  const SystemMetaData m = Meta(kAgri, kIndustrial, 3000000000ull, 2);
  state.sites = {Site(0, 0, 0, 5)};
  state.DistributePopulation(&m);
  EXPECT_TRUE(state.sites.empty());
}

// --- Jurisdictions ----------------------------------------------------------------------

TEST_F(StationPlacementTest, AuthoredBlocksNameTheFirstSitesAndTheRestAreProcedural) {
  // Three entries for five sites: the first three take the records' ids 5000 to 5002, the last two
  // fall back to their own seed ids 903 and 904. The population step is not run, so the loop fills
  // in the fields it would have set.
  const SystemMetaData m = Meta(kAgri, kIndustrial, 1000, 3);
  state.sites.clear();
  for (int i = 0; i < 5; ++i) {
    SiteRecord s = Site(0, 0, 0, 1);
    s.seedId = 900 + static_cast<uint64_t>(i);
    s.stationType = 5;
    s.population = 10 + static_cast<uint64_t>(i);
    s.economy = kAgri;
    state.sites.push_back(s);
  }
  state.AssignJurisdiction(&m);
  ASSERT_EQ(state.jurisdictions.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    const JurisdictionRecord& j = state.jurisdictions[i];
    ASSERT_NE(j.holder, nullptr);
    const AuthoredStationRecord& r = j.holder->station;
    EXPECT_STREQ(j.jurisdictionName.Text(), "Jurisdiction");
    EXPECT_STREQ(r.name, j.stationName.Text());
    EXPECT_EQ(r.influenceRadius, 1000000.0f);
    EXPECT_EQ(r.size, 1000.0f);
    EXPECT_EQ(r.rotation[0], 0.8f);
    EXPECT_STREQ(r.texts[0], "type 5");
    if (i < 3) {
      EXPECT_EQ(r.id, 5000 + i) << i;
      EXPECT_EQ(r.information[25], 3) << i;  // the block's economy
    } else {
      EXPECT_EQ(r.id, 900 + i) << i;
      EXPECT_EQ(r.information[0], 0xFF) << i;  // the blank block
    }
  }
  // Every site got a station on a new orbit around its body.
  ASSERT_EQ(host->satellites.count, 5u);
  for (uint32_t i = 0; i < 5; ++i) {
    const OrbitNode* orbit = static_cast<const OrbitNode*>(host->satellites[i]);
    ASSERT_EQ(orbit->kind, kNodeOrbit);
    const BodyNode* body = static_cast<const BodyNode*>(orbit->payload);
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->parent, orbit);
    ASSERT_EQ(body->data->kind, kBodyDataStation);
    const StationData* station = static_cast<const StationData*>(body->data);
    // The body points at the record inside the jurisdiction's holder rather than at a copy, so the
    // holder must live as long as the body.
    EXPECT_EQ(station->station, &state.jurisdictions[i].holder->station);
    EXPECT_EQ(station->slot, 5);
    EXPECT_EQ(station->population, 10 + i);
    // The radius is seeded with the site's seed id, even for the first three sites whose station
    // id comes from a record. Mantissa and exponent are compared exactly, since the same seed and
    // zone must give the same radius.
    const WideFloat r = StationOrbitRadius(900 + i, W(1e8), W(3e8));
    EXPECT_EQ(orbit->elements.semiMajorAxis.mantissa, r.mantissa);
    EXPECT_EQ(orbit->elements.semiMajorAxis.exponent, r.exponent);
    EXPECT_GE(D(r), 1e8 - 1);
    EXPECT_LT(D(r), 3e8);
  }
}

TEST_F(StationPlacementTest, NamesAreUniqueAcrossTheSystemsSites) {
  names.sameName = true;
  state.sites = {Site(0, 0, 0, 1), Site(0, 0, 0, 1), Site(0, 0, 0, 1)};
  // Without a record there are no authored blocks, yet every site is still named. The names differ
  // only if the set of used names is carried from site to site.
  state.AssignJurisdiction(nullptr);
  ASSERT_EQ(state.jurisdictions.size(), 3u);
  EXPECT_STREQ(state.jurisdictions[0].stationName.Text(), "Port");
  EXPECT_STREQ(state.jurisdictions[1].stationName.Text(), "Port'");
  EXPECT_STREQ(state.jurisdictions[2].stationName.Text(), "Port''");
}

TEST_F(StationPlacementTest, ASiteWithoutTypeGetsANameButNoBodyAndASiteWithoutBodyIsSkipped) {
  SiteRecord none = Site(0, 0, 0, 1);
  none.stationType = -1;
  SiteRecord bodiless = Site(0, 0, 0, 1);
  bodiless.body = nullptr;
  bodiless.stationType = 5;
  SiteRecord typed = Site(0, 0, 0, 1);
  typed.stationType = 9;
  // The site without a body comes first, so positions shift: jurisdiction 0 belongs to `none` and
  // jurisdiction 1 to `typed`. Only `typed` adds an orbit to the host.
  state.sites = {bodiless, none, typed};
  const SystemMetaData m = Meta(kAgri, kIndustrial, 1000, 1);
  state.AssignJurisdiction(&m);
  ASSERT_EQ(state.jurisdictions.size(), 2u);
  EXPECT_FALSE(state.jurisdictions[0].stationName.IsEmpty());
  // The skipped site did not use the authored block: the first named site did.
  EXPECT_EQ(state.jurisdictions[0].holder->station.id, 5000u);
  EXPECT_STREQ(state.jurisdictions[0].holder->station.texts[0], "");
  EXPECT_STREQ(state.jurisdictions[1].holder->station.texts[0], "type 9");
  ASSERT_EQ(host->satellites.count, 1u);
}

}  // namespace station_placement_test
